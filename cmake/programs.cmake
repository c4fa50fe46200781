# zoltsql_program(KIND name SOURCES a.cpp ... [LIBS x ...] [DEFINES D ...])
#
# One program of this tree that is not shipped, built with the flags of
# zoltsql_sources and able to include the test folders by name ("fake/...",
# "robust/...").  KIND says what it is:
#
#   TEST   a GoogleTest program; ctest finds its cases, labelled with its
#          name (tests/CMakeLists.txt includes GoogleTest)
#   FUZZ   a libFuzzer target, instrumented and sanitized, in fuzz/ of the
#          build folder (clang only)
#   BENCH  a benchmark command, in bench/ of the build folder
#
# LIBS are linked privately; a program that calls internal functions links
# zoltsql_headless or zoltsql_fake_core and the driver manager it runs over.
set(ZOLTSQL_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)

function(zoltsql_program kind name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zoltsql_program(${kind} ${name}): unknown arguments ${P_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ${P_DEFINES})
  target_link_libraries(${name} PRIVATE zoltsql_sources ${P_LIBS})
  if(kind STREQUAL "TEST")
    # Where the two driver managers differ, a test expects what each was
    # measured to do: ZOLTSQL_TESTS_IODBC tells it which one it runs over.
    if(ZOLTSQL_ODBC STREQUAL "iodbc")
      target_compile_definitions(${name} PRIVATE ZOLTSQL_TESTS_IODBC)
    endif()
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
  elseif(kind STREQUAL "FUZZ")
    target_compile_options(${name} PRIVATE ${ZOLTSQL_FUZZ_FLAGS})
    target_link_options(${name} PRIVATE ${ZOLTSQL_FUZZ_FLAGS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  elseif(kind STREQUAL "BENCH")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  else()
    message(FATAL_ERROR "zoltsql_program(${kind} ${name}): the kind is TEST, FUZZ or BENCH")
  endif()
endfunction()
