// Windowing operations where there is no window system: no cursor to change,
// no window to own a dialog, and so no dialog.  A driver manager asked to
// complete a login here would try to open its dialog anyway (iODBC loads a
// GTK one, and a process without a display ends inside SQLDriverConnect), so
// an incomplete login is refused instead.
#include "datasource/window.h"

void wait_cursor_show() {}
void wait_cursor_restore() {}
SQLHWND dialog_owner() { return nullptr; }
SQLUSMALLINT dialog_completion() { return SQL_DRIVER_NOPROMPT; }
