# Install rules.  Linux: the library with its SONAME link, the header, a CMake
# package (zoltsql::zoltsql), zoltsql.pc, the man pages (gzip-compressed) and
# the license; the shell installs itself (tools/).  Each file belongs to one
# of three components, which become the Debian packages (cmake/package.cmake):
# Runtime (the versioned library), Development (header, .so link, CMake
# package, zoltsql.pc, zoltsql(3)) and Shell (the shell and zoltsql(1)).
#
# Windows: a distribution folder, flat as a host that keeps its DLLs beside
# its program wants it: the DLL, both import libraries, the module
# definition, the header and a text on linking, with a CMake package in
# cmake/ and an example host in example/.
include(CMakePackageConfigHelpers)

if(WIN32)
  install(TARGETS zoltsql RUNTIME DESTINATION . ARCHIVE DESTINATION . PUBLIC_HEADER DESTINATION .)
  install(FILES ${ZOLTSQL_MSVC_IMPLIB} DESTINATION .)
  if(ZOLTSQL_WIN_ARCH STREQUAL win32)
    install(FILES ${PROJECT_SOURCE_DIR}/windows/zoltsql-x86-import.def DESTINATION . RENAME zoltsql.def)
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/windows/zoltsql-x64.def DESTINATION . RENAME zoltsql.def)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/windows/LINKING.txt.in ${CMAKE_CURRENT_BINARY_DIR}/LINKING.txt @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LINKING.txt DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  # The CMake package (cmake/), and an example host to start from: the
  # README's C example with its build files for CMake, MinGW and MSVC.
  configure_file(${PROJECT_SOURCE_DIR}/windows/zoltsqlConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake @ONLY)
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
    DESTINATION cmake)
  install(FILES ${PROJECT_SOURCE_DIR}/tests/install/example.c DESTINATION example RENAME host.c)
  # The command scripts with the line ends cmd.exe expects.
  foreach(script build-mingw.cmd build-msvc.cmd)
    configure_file(${PROJECT_SOURCE_DIR}/windows/example/${script} ${CMAKE_CURRENT_BINARY_DIR}/example/${script}
      @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/windows/example/CMakeLists.txt
                ${CMAKE_CURRENT_BINARY_DIR}/example/build-mingw.cmd
                ${CMAKE_CURRENT_BINARY_DIR}/example/build-msvc.cmd
    DESTINATION example)
  return()
endif()

set(ZOLTSQL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zoltsql)
install(TARGETS zoltsql EXPORT zoltsqlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
install(EXPORT zoltsqlTargets NAMESPACE zoltsql:: DESTINATION ${ZOLTSQL_CMAKE_DIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zoltsqlConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake INSTALL_DESTINATION ${ZOLTSQL_CMAKE_DIR})
# 0.x releases may change the interface from one minor version to the next.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
  DESTINATION ${ZOLTSQL_CMAKE_DIR} COMPONENT Development)

# zoltsql.pc finds its prefix from its own place, so that it also works from
# an unpacked package or a moved prefix.
set(ZOLTSQL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH zoltsql_pc_to_prefix /prefix/${ZOLTSQL_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" zoltsql_pc_to_prefix "${zoltsql_pc_to_prefix}")
set(ZOLTSQL_PC_PREFIX "\${pcfiledir}/${zoltsql_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zoltsql.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.pc DESTINATION ${ZOLTSQL_PC_DIR} COMPONENT Development)

# zoltsql_gzip(OUT IN): the file OUT is IN compressed as distributions want
# it, with best compression and no name or time stamp, so that two builds
# give the same bytes; OUT joins the list that target zoltsql_doc builds.
find_program(ZOLTSQL_GZIP gzip REQUIRED)
set(zoltsql_gzipped)
function(zoltsql_gzip out in)
  add_custom_command(OUTPUT ${out}
    COMMAND ${ZOLTSQL_GZIP} -9nc ${in} > ${out}
    DEPENDS ${in} VERBATIM)
  set(zoltsql_gzipped ${zoltsql_gzipped} ${out} PARENT_SCOPE)
endfunction()
set(zoltsql_doc_out ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${zoltsql_doc_out})
zoltsql_gzip(${zoltsql_doc_out}/zoltsql.1.gz ${PROJECT_SOURCE_DIR}/doc/zoltsql.1)
zoltsql_gzip(${zoltsql_doc_out}/zoltsql.3.gz ${PROJECT_SOURCE_DIR}/doc/zoltsql.3)
install(FILES ${zoltsql_doc_out}/zoltsql.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Shell)
install(FILES ${zoltsql_doc_out}/zoltsql.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)

# The Debian version and package names (cmake/package.cmake).
set(ZOLTSQL_DEBIAN_REVISION 1)
set(ZOLTSQL_DEBIAN_VERSION ${PROJECT_VERSION}-${ZOLTSQL_DEBIAN_REVISION})
set(ZOLTSQL_DEBIAN_SOURCE zoltsql)
set(ZOLTSQL_DEBIAN_RUNTIME_PACKAGE libzoltsql${PROJECT_VERSION_MAJOR})
set(ZOLTSQL_DEBIAN_DEVELOPMENT_PACKAGE libzoltsql-dev)
set(ZOLTSQL_DEBIAN_SHELL_PACKAGE zoltsql)

if(NOT ZOLTSQL_DEBIAN_PACKAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)
  add_custom_target(zoltsql_doc ALL DEPENDS ${zoltsql_gzipped})
  return()
endif()

# The Debian packages (preset package): each package's folder under
# /usr/share/doc holds the machine-readable copyright, its changelog.Debian.gz
# and the upstream changelog.gz; the shell's also the README.  Each package
# carries its lintian overrides, each with its reason.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${zoltsql_doc_out}/changelog.Debian @ONLY)
zoltsql_gzip(${zoltsql_doc_out}/changelog.Debian.gz ${zoltsql_doc_out}/changelog.Debian)
zoltsql_gzip(${zoltsql_doc_out}/changelog.gz ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
add_custom_target(zoltsql_doc ALL DEPENDS ${zoltsql_gzipped})
foreach(component Runtime Development Shell)
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZOLTSQL_DEBIAN_${upper}_PACKAGE})
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
                ${zoltsql_doc_out}/changelog.Debian.gz ${zoltsql_doc_out}/changelog.gz
    DESTINATION ${doc_dir} COMPONENT ${component})
  set(ZOLTSQL_DEBIAN_PACKAGE ${ZOLTSQL_DEBIAN_${upper}_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in
    ${zoltsql_doc_out}/lintian/${ZOLTSQL_DEBIAN_PACKAGE} @ONLY)
  install(FILES ${zoltsql_doc_out}/lintian/${ZOLTSQL_DEBIAN_PACKAGE}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ZOLTSQL_DEBIAN_SHELL_PACKAGE} COMPONENT Shell)
