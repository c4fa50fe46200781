// The ODBC headers, as every file of the data source layer includes them:
// on Windows after <windows.h>, whose base types they build on.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
