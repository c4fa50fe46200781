/* A host linked the way an MSVC project links: compiled for the MSVC target
 * (clang --target=...-pc-windows-msvc) and linked by lld-link against the
 * distribution's zoltsql.lib.  It uses no C runtime, so that no MSVC
 * libraries are needed: its entry point calls KERNEL32 directly.  The import
 * library must resolve the header's prototypes (on 32-bit _zoltsqlx@12,
 * _zoltsqlm@4, _zoltsqli@0) to the DLL's undecorated exports.  Exits 0 when the
 * not-connected COMMIT fails with the expected message. */
#include "zoltsql.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void *__stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void *file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);

static unsigned long length(const char *s) {
  unsigned long n = 0;
  while (s[n]) ++n;
  return n;
}

static int same(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static void say(const char *s) {
  unsigned long written;
  WriteFile(GetStdHandle((unsigned long)-11), s, length(s), &written, 0);
}

void __cdecl host_main(void) {
  unsigned char command[9];
  unsigned char *none[1];
  const char *want = "[ZOLT]: Attempt to commit when not connected";
  const char *text;
  int result, ok;
  /* A small character variable holding COMMIT: first 1, end 6, capacity 6. */
  command[0] = 1, command[1] = 6, command[2] = 6;
  command[3] = 'C', command[4] = 'O', command[5] = 'M', command[6] = 'M', command[7] = 'I', command[8] = 'T';
  none[0] = 0;
  result = zoltsqlx(command, none, none);
  text = zoltsqlm(0);
  ok = result == ZOLTSQL_ERROR && text && same(text, want) && zoltsqli() == ZOLTSQL_NO_DATA;
  zoltsqlc();
  say(ok ? "ok   linked by lld-link through zoltsql.lib: message \"" : "FAIL linked by lld-link through zoltsql.lib: message \"");
  say(text ? text : "(null)");
  say("\"\n");
  ExitProcess(ok ? 0 : 1);
}
