// The windowing operations the data source needs: a wait cursor while it
// waits for the data source, the window that owns the driver manager's
// connection dialog, and whether that dialog may be shown at all.  One
// implementation per platform: Win32, a headless one for hosts without a
// window system, and a recording one in the tests.
#pragma once

#include "datasource/odbc_headers.h"

// Shows the wait cursor and remembers the cursor that was showing.  Showings
// do not nest: every showing is taken down before the operation returns.
void wait_cursor_show();
// Puts the remembered cursor back.
void wait_cursor_restore();
// The window that owns the connection dialog, or null when there is none.
SQLHWND dialog_owner();
// How SQLDriverConnect may complete a login that the CONNECT leaves
// incomplete: SQL_DRIVER_COMPLETE_REQUIRED where a dialog can be shown,
// SQL_DRIVER_NOPROMPT where there is no window system to show one.
SQLUSMALLINT dialog_completion();
