# iODBC as the driver manager on Linux (-DZOLTSQL_ODBC=iodbc).  Its headers
# (the folder that holds iODBC's own iodbcext.h, so that unixODBC's sql.h in
# /usr/include is never taken instead) and libiodbc are looked for first
# under ZOLTSQL_IODBC_ROOT, a folder into which the Debian packages
# libiodbc2-dev and libiodbc2 were unpacked (scripts/stage-iodbc.sh does
# that, since libiodbc2-dev cannot be installed beside unixodbc-dev), then on
# the system.
#
# The result is offered as the imported target ODBC::ODBC, the name under
# which FindODBC offers unixODBC, so that every target links its driver
# manager the same way whichever it is.  STRICT_ODBC_TYPES makes iODBC's
# SQLLEN, SQLULEN and SQLSETPOSIROW typedefs rather than macros.
set(ZOLTSQL_IODBC_ROOT "" CACHE PATH "Folder holding the unpacked iODBC packages (usr/include/iodbc, usr/lib/...)")

set(zoltsql_iodbc_include_hints)
set(zoltsql_iodbc_library_hints)
if(ZOLTSQL_IODBC_ROOT)
  list(APPEND zoltsql_iodbc_include_hints ${ZOLTSQL_IODBC_ROOT}/usr/include/iodbc ${ZOLTSQL_IODBC_ROOT}/include/iodbc
       ${ZOLTSQL_IODBC_ROOT}/include)
  list(APPEND zoltsql_iodbc_library_hints ${ZOLTSQL_IODBC_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
       ${ZOLTSQL_IODBC_ROOT}/usr/lib ${ZOLTSQL_IODBC_ROOT}/lib)
endif()
find_path(ZOLTSQL_IODBC_INCLUDE_DIR iodbcext.h
  HINTS ${zoltsql_iodbc_include_hints}
  PATH_SUFFIXES iodbc)
find_library(ZOLTSQL_IODBC_LIBRARY NAMES iodbc
  HINTS ${zoltsql_iodbc_library_hints})
if(NOT ZOLTSQL_IODBC_INCLUDE_DIR OR NOT ZOLTSQL_IODBC_LIBRARY)
  message(FATAL_ERROR "ZOLTSQL_ODBC=iodbc: iODBC's headers or libiodbc not found "
                      "(ZOLTSQL_IODBC_ROOT='${ZOLTSQL_IODBC_ROOT}'); scripts/stage-iodbc.sh unpacks them")
endif()
if(NOT EXISTS ${ZOLTSQL_IODBC_INCLUDE_DIR}/sql.h)
  message(FATAL_ERROR "ZOLTSQL_ODBC=iodbc: no sql.h beside ${ZOLTSQL_IODBC_INCLUDE_DIR}/iodbcext.h")
endif()
message(STATUS "ODBC driver manager: iODBC (${ZOLTSQL_IODBC_LIBRARY}, headers in ${ZOLTSQL_IODBC_INCLUDE_DIR})")

set(ODBC_INCLUDE_DIRS ${ZOLTSQL_IODBC_INCLUDE_DIR})
add_library(ODBC::ODBC UNKNOWN IMPORTED)
set_target_properties(ODBC::ODBC PROPERTIES
  IMPORTED_LOCATION ${ZOLTSQL_IODBC_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ZOLTSQL_IODBC_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS STRICT_ODBC_TYPES)
