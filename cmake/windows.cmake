# zoltsql.dll: exports by their plain names from the module definition, no
# MinGW runtime DLLs, a version resource, and import libraries for both
# linkers a Windows host uses: libzoltsql.dll.a (MinGW) and zoltsql.lib
# (MSVC's link and lld-link).
enable_language(RC)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ZOLTSQL_WIN_ARCH win64)
  set(ZOLTSQL_LINK_DEF ${PROJECT_SOURCE_DIR}/windows/zoltsql-x64.def)
  set(zoltsql_llvm_machine i386:x86-64)
  set(zoltsql_kill_at)
else()
  set(ZOLTSQL_WIN_ARCH win32)
  set(ZOLTSQL_LINK_DEF ${PROJECT_SOURCE_DIR}/zoltsql.def)
  set(zoltsql_llvm_machine i386)
  # The module definition names the stdcall symbols (zoltsqlx@12); the
  # import libraries refer to those and import the plain names.
  set(zoltsql_kill_at -k)
endif()

find_program(ZOLTSQL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

configure_file(${PROJECT_SOURCE_DIR}/windows/zoltsql.rc.in ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.rc @ONLY)
target_sources(zoltsql PRIVATE ${ZOLTSQL_LINK_DEF} ${CMAKE_CURRENT_BINARY_DIR}/zoltsql.rc)
set_target_properties(zoltsql PROPERTIES PREFIX "" OUTPUT_NAME zoltsql)
target_link_options(zoltsql PRIVATE -Wl,--kill-at -static-libgcc -static-libstdc++)
target_link_libraries(zoltsql PRIVATE user32)

# The linker's own import library lost the @N of the stdcall symbols to
# --kill-at; the ones made from the module definition keep them.
set(ZOLTSQL_MSVC_IMPLIB $<TARGET_FILE_DIR:zoltsql>/zoltsql.lib)
add_custom_command(TARGET zoltsql POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} ${zoltsql_kill_at} -d ${ZOLTSQL_LINK_DEF}
          -D $<TARGET_FILE_NAME:zoltsql> -l $<TARGET_LINKER_FILE:zoltsql>
  COMMAND ${ZOLTSQL_LLVM_DLLTOOL} -m ${zoltsql_llvm_machine} ${zoltsql_kill_at} -d ${ZOLTSQL_LINK_DEF}
          -D $<TARGET_FILE_NAME:zoltsql> -l ${ZOLTSQL_MSVC_IMPLIB}
  VERBATIM)
