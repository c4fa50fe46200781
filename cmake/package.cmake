# Packages made by cpack from an installed tree: a Debian package on Linux
# (cpack -G DEB in a build configured for /usr, preset package) and a zip of
# the distribution folder on Windows (cpack -G ZIP in build-win32/-win64).
set(CPACK_PACKAGE_NAME zoltsql)
set(CPACK_PACKAGE_VENDOR "The zoltsql developers")
set(CPACK_PACKAGE_CONTACT "The zoltsql developers <zoltsql@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "A shared library with four entry points (zoltsqlx, zoltsqlm, \
zoltsqlc, zoltsqli) through which the runtime of a host language runs SQL commands against any data source \
of the ODBC driver manager; with the zoltsql shell, the C header, a CMake package and a \
pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The package carries stripped files, as Debian packages do.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME ${ZOLTSQL_WIN_ARCH})
  set(CPACK_PACKAGE_FILE_NAME zoltsql-${PROJECT_VERSION}-${ZOLTSQL_WIN_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/zoltsql")
  # Dependencies from the ELF files' needs (libodbc2, libc6, libedit2 ...),
  # read by dpkg-shlibdeps; a shlibs file and the ldconfig trigger for the
  # library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # A data source needs a driver; the ones the project is tested with.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc, odbc-postgresql, odbc-mariadb")
endif()
include(CPack)
