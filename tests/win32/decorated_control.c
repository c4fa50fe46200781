/* A DLL that breaks both rules of the export check on purpose: its stdcall
 * export keeps its @12 decoration, and it imports the MinGW thread runtime
 * DLL.  The check must reject it. */
#include <pthread.h>

__declspec(dllexport) int __stdcall zoltsqlx(void *a, void *b, void *c) {
  (void)a;
  (void)b;
  (void)c;
  return (int)(pthread_self() != 0);
}
