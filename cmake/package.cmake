# Packages made by cpack from an installed tree: Debian packages on Linux
# (cpack -G DEB in a build configured for /usr, preset package) and a zip of
# the distribution folder on Windows (cpack -G ZIP in build-win32/-win64).
set(CPACK_PACKAGE_NAME zoltsql)
set(CPACK_PACKAGE_VENDOR "The zoltsql developers")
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
  # Three packages, split as a distribution ships a library: libzoltsql0
  # (the versioned library), libzoltsql-dev (what building against it takes)
  # and zoltsql (the shell).
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL Runtime Development)
  if(TARGET zoltsql_shell)
    list(APPEND CPACK_COMPONENTS_ALL Shell)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOLTSQL_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOLTSQL_DEBIAN_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Control files with the modes dpkg gives them (the trigger file 0644).
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Each package's Description below starts with its own summary line; the
  # project's summary would be put before it unless it is CPack's default.
  # CPack starts each further line with a space and turns an empty line into
  # the " ." of a new paragraph.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
  # Depends from the ELF files' needs (libodbc2, libc6, libedit2 ...), read by
  # dpkg-shlibdeps, and a shlibs file for the library; the packages that need
  # libzoltsql0 depend on this very version of it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # The shell's libzoltsql.so.0 is the one in the Runtime package being made
  # beside it (dpkg-shlibdeps runs in each package's folder).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../Runtime${CMAKE_INSTALL_FULL_LIBDIR})

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${ZOLTSQL_DEBIAN_RUNTIME_PACKAGE})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "SQL interface to ODBC data sources for host language runtimes
zoltsql is a shared library with three entry points (zoltsqlx, zoltsqlm,
zoltsqlc) through which the runtime of a host language runs SQL commands
against any data source of the ODBC driver manager, passing its own
variables by pointer.

This package contains the shared library.")
  # A data source needs a driver; the ones the project is tested with.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "libsqliteodbc, odbc-postgresql, odbc-mariadb")
  # The loader's cache is brought up to date by dpkg's ldconfig trigger, not
  # by the postinst and postrm scripts CPack writes for a library in /usr/lib:
  # naming a postinst and a postrm that do not exist keeps CPack from writing
  # its own (cpack warns that it cannot add them), and the package has no
  # maintainer scripts.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postinst
    ${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postrm)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${ZOLTSQL_DEBIAN_DEVELOPMENT_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "SQL interface to ODBC data sources - development files
zoltsql is a shared library through which the runtime of a host language
runs SQL commands against any data source of the ODBC driver manager.

This package contains the C header, the CMake package (zoltsql::zoltsql),
the pkg-config file and the zoltsql(3) manual page.")

  set(CPACK_DEBIAN_SHELL_PACKAGE_NAME ${ZOLTSQL_DEBIAN_SHELL_PACKAGE})
  set(CPACK_DEBIAN_SHELL_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_SHELL_DESCRIPTION "interactive and scriptable shell for the zoltsql library
zoltsql is a shared library through which the runtime of a host language
runs SQL commands against any data source of the ODBC driver manager.

This package contains the zoltsql shell, a host of the library that runs
its commands interactively or from a script.")
endif()
include(CPack)
if(NOT WIN32)
  cpack_add_component(Runtime)
  cpack_add_component(Development DEPENDS Runtime)
  cpack_add_component(Shell DEPENDS Runtime)
endif()
