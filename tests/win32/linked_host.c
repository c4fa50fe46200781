/* A plain C host that links zoltsql.dll through its import library instead
 * of LoadLibrary: the import library must resolve the stdcall prototypes of
 * zoltsql.h (zoltsqlx@12, zoltsqlm@4) to the DLL's undecorated exports.
 * Needs no data source: it checks the local failure of a command that is not
 * connected.  Exits non-zero on failure. */
#include <stdio.h>
#include <string.h>

#include "zoltsql.h"

int main(void) {
  /* A small character variable holding COMMIT: first 1, end 6, capacity 6. */
  unsigned char command[] = {1, 6, 6, 'C', 'O', 'M', 'M', 'I', 'T'};
  unsigned char *none[] = {NULL};
  const char *want = "[ZOLT]: Attempt to commit when not connected";
  int result = zoltsqlx(command, none, none);
  const char *text = zoltsqlm(0);
  int idle = zoltsqli(); /* nothing executing */
  int ok = result == ZOLTSQL_ERROR && text != NULL && strcmp(text, want) == 0 && idle == ZOLTSQL_NO_DATA;
  zoltsqlc();
  printf("%s linked through the import library: result %d, message \"%s\"\n", ok ? "ok  " : "FAIL",
         result, text ? text : "(null)");
  return ok ? 0 : 1;
}
