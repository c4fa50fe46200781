// Counts of the ODBC handles that the library allocates and frees, kept by
// wrappers around the driver manager's functions (see CMakeLists.txt).
#pragma once

namespace soak {

struct handle_counts {
  long allocated;  // handles allocated successfully
  long freed;      // handles released (SQLFreeStmt only with SQL_DROP)
  long live;       // allocated and not yet released
  long unknown;    // releases of a handle that was not live: double or stray frees
};

handle_counts counts();

}  // namespace soak
