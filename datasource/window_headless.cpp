// Windowing operations where there is no window system: no cursor to change
// and no window to own a dialog.
#include "datasource/window.h"

void wait_cursor_show() {}
void wait_cursor_restore() {}
SQLHWND dialog_owner() { return nullptr; }
