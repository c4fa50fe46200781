// Shared by the data source files: the one environment and connection, and
// the diagnostic capture.
#pragma once

#ifdef _WIN32
#include <windows.h>  // the Windows ODBC headers build on its base types
#endif
#include <sql.h>
#include <sqlext.h>

extern SQLHENV environment_handle;
extern SQLHDBC connection_handle;

// Records the diagnostic of the failed call with one SQLError call.
void capture_diagnostic(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);
// The same, but a diagnostic with SQLSTATE IM001 (the driver lacks the
// function) is not kept: the previous record stays.  Returns true for IM001.
bool capture_diagnostic_unless_unsupported(SQLHENV environment, SQLHDBC connection,
                                           SQLHSTMT statement);

// No diagnostic recorded, no local message pending.
void failure_clear();
