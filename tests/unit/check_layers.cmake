# The library's structure, checked from its sources:
#   - every #include "..." of a library file points to its own layer or one
#     beneath it: text/ < hostvar/ < datasource/ < command/ (the public
#     header include/zoltsql.h may be included from every layer);
#   - the ODBC headers are included through datasource/odbc_headers.h only;
#   - every ODBC call goes through the door of datasource/odbc.h: no SQL...(
#     call outside it.
# Run as: cmake -DROOT=<source folder> -P check_layers.cmake
set(layers text hostvar datasource command)
set(failures "")
foreach(rank RANGE 3)
  list(GET layers ${rank} layer)
  file(GLOB files ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(file ${files})
    file(RELATIVE_PATH name ${ROOT} ${file})
    file(STRINGS ${file} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" target "${line}")
      if(target STREQUAL "zoltsql.h")
        continue()
      endif()
      string(REGEX MATCH "^[a-z]+" folder "${target}")
      list(FIND layers "${folder}" target_rank)
      if(target_rank LESS 0)
        list(APPEND failures "${name}: includes ${target}, which belongs to no layer")
      elseif(target_rank GREATER rank)
        list(APPEND failures "${name}: includes ${target}, a header of a higher layer")
      endif()
    endforeach()
    # The ODBC headers come in one way, with what Windows needs before them.
    if(NOT name STREQUAL "datasource/odbc_headers.h")
      file(STRINGS ${file} odbc_includes REGEX "^#include <(sql|sqlext|sqltypes|sqlucode)\\.h>")
      if(odbc_includes)
        list(APPEND failures "${name}: includes the ODBC headers itself, not through datasource/odbc_headers.h")
      endif()
    endif()
    if(NOT name STREQUAL "datasource/odbc.h")
      file(READ ${file} text)
      # Comments may name functions: only code lines count.
      string(REGEX REPLACE "//[^\n]*" "" code "${text}")
      string(REGEX MATCHALL "[^A-Za-z_:]SQL[A-Z][A-Za-z]*[ ]*\\(" calls "${code}")
      foreach(call ${calls})
        string(REGEX MATCH "SQL[A-Za-z]*" function "${call}")
        list(APPEND failures "${name}: calls ${function} outside the door (ODBC_CALL)")
      endforeach()
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " report)
  message(FATAL_ERROR "structure:\n  ${report}")
endif()
message(STATUS "every include points down, every ODBC call goes through the door")
