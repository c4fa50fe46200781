# Install rules.  Linux: the library with its SONAME link, the header, a CMake
# package (zoltsql::zoltsql), zoltsql.pc, the man pages and the license; the
# shell installs itself (tools/).  Windows: a distribution folder, flat as a
# host that keeps its DLLs beside its program wants it: the DLL, both import
# libraries, the module definition, the header and a text on linking.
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
  return()
endif()

set(ZOLTSQL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zoltsql)
install(TARGETS zoltsql EXPORT zoltsqlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zoltsqlTargets NAMESPACE zoltsql:: DESTINATION ${ZOLTSQL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zoltsqlConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake INSTALL_DESTINATION ${ZOLTSQL_CMAKE_DIR})
# 0.x releases may change the interface from one minor version to the next.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/zoltsqlConfigVersion.cmake
  DESTINATION ${ZOLTSQL_CMAKE_DIR})

# zoltsql.pc finds its prefix from its own place, so that it also works from
# an unpacked package or a moved prefix.
set(ZOLTSQL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH zoltsql_pc_to_prefix /prefix/${ZOLTSQL_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" zoltsql_pc_to_prefix "${zoltsql_pc_to_prefix}")
set(ZOLTSQL_PC_PREFIX "\${pcfiledir}/${zoltsql_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zoltsql.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.pc DESTINATION ${ZOLTSQL_PC_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/doc/zoltsql.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/zoltsql.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
