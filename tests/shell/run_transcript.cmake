# Runs one scripted session and compares it with NAME.expected beside it.
#   cmake -DSHELL=path/zoltsql -DSCRIPT=x.zsql -DWORK=folder -P run_transcript.cmake
# The script's first line may be "# args: ..." with the shell's arguments
# (default: --echo); "-f NAME.zsql" follows them, unless the options hold
# "--demo", "-c" or "-f": the script is copied into the work folder and run
# from there, so that messages name it as NAME.zsql.  The work folder's path
# reads as @WORK@ in the script's head and in the transcript, the shell's
# own path as @SHELL@, and elapsed
# times as "Time: @MS@ ms".
# A second line "# env: NAME=VALUE ..." adds to the shell's environment.
# -DDRIVER_MANAGER=iodbc: the shell runs over iODBC, whose lines begin
# "[iODBC][Driver Manager]"; they are compared as the transcripts, written
# over unixODBC, have them.
# Set ZOLTSQL_UPDATE_EXPECTED=1 to write the expected file.
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS ${SHELL})
  message("SKIP: ${SHELL} was not built (libedit missing)")
  return()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
# A data source name for scripts that connect with -d (they set ODBCINI to
# this file with "# env:").
file(WRITE ${WORK}/odbc.ini "[zoltsql_test]\nDriver=SQLite3\nDatabase=t.db\n")

# A ";" in an argument (a connection string) must not split the CMake list.
file(READ ${SCRIPT} head_lines LIMIT 4096)
string(REPLACE ";" "@SEMICOLON@" head_lines "${head_lines}")
string(REPLACE "\n" ";" head_lines "${head_lines}")
list(SUBLIST head_lines 0 2 head_lines)
set(args --echo)
set(environment)
foreach(head IN LISTS head_lines)
  if(head MATCHES "^# args: (.*)$")
    separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
  elseif(head MATCHES "^# env: (.*)$")
    separate_arguments(environment UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(TRANSFORM args REPLACE "[@]WORK[@]" "${WORK}")
list(TRANSFORM args REPLACE "@SEMICOLON@" "\\\\;")
list(TRANSFORM environment REPLACE "[@]WORK[@]" "${WORK}")
list(TRANSFORM environment REPLACE "@SEMICOLON@" "\\\\;")
get_filename_component(script_name ${SCRIPT} NAME)
file(COPY ${SCRIPT} DESTINATION ${WORK})
if(NOT "--demo" IN_LIST args AND NOT "-c" IN_LIST args AND NOT "-f" IN_LIST args)
  list(APPEND args -f ${script_name})
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK}/home XDG_DATA_HOME=${WORK}/data XDG_STATE_HOME=${WORK}/state
          ${environment} ${SHELL} ${args}
  WORKING_DIRECTORY ${WORK}
  OUTPUT_VARIABLE transcript
  ERROR_VARIABLE transcript
  RESULT_VARIABLE status
  TIMEOUT 120)
string(REPLACE "${WORK}" "@WORK@" transcript "${transcript}")
string(REPLACE "${SHELL}" "@SHELL@" transcript "${transcript}")
string(REGEX REPLACE "Time: [0-9]+\\.[0-9]+ ms" "Time: @MS@ ms" transcript "${transcript}")
if(DRIVER_MANAGER STREQUAL "iodbc")
  string(REPLACE "[iODBC][Driver Manager]" "[unixODBC][Driver Manager]" transcript "${transcript}")
endif()
string(APPEND transcript "exit status: ${status}\n")

string(REGEX REPLACE "\\.zsql$" ".expected" expected_file ${SCRIPT})
file(WRITE ${WORK}/actual.txt "${transcript}")
if("$ENV{ZOLTSQL_UPDATE_EXPECTED}" STREQUAL "1")
  file(WRITE ${expected_file} "${transcript}")
  message("wrote ${expected_file}")
  return()
endif()
file(READ ${expected_file} expected)
if(NOT transcript STREQUAL expected)
  execute_process(COMMAND diff -u ${expected_file} ${WORK}/actual.txt)
  message(FATAL_ERROR "transcript differs from ${expected_file} (actual: ${WORK}/actual.txt)")
endif()
