// Windowing operations on Windows: the hourglass while the data source works,
// and the active window as the owner of the driver manager's dialog, which
// asks for whatever the CONNECT left out.
#include <windows.h>

#include "datasource/window.h"

namespace {
HCURSOR saved_mouse_cursor;
}

void wait_cursor_show() { saved_mouse_cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
void wait_cursor_restore() { SetCursor(saved_mouse_cursor); }
SQLHWND dialog_owner() { return reinterpret_cast<SQLHWND>(GetActiveWindow()); }
SQLUSMALLINT dialog_completion() { return SQL_DRIVER_COMPLETE_REQUIRED; }
