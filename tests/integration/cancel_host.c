/* Ctrl-C ends the statement that is running, through zoltsqli called from a
 * thread of the host's own: the SIGINT handler only writes a byte into a
 * pipe, which that thread reads.  zoltsqli is never called in the handler. */
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zoltsql.h>

static int wakeup[2]; /* the handler writes, the canceller reads */

static void on_sigint(int signal_number) {
  char byte = 1;
  (void)signal_number;
  if (write(wakeup[1], &byte, 1) < 0) { /* nothing to do in a handler */ }
}

static void *canceller(void *unused) {
  char byte;
  (void)unused;
  while (read(wakeup[0], &byte, 1) == 1 && byte == 1) zoltsqli(); /* 0: the host is done */
  return NULL;
}

static unsigned char *command(unsigned char *v, const char *text) {
  size_t n = strlen(text);
  v[0] = ZOLTSQL_LARGE_CHAR;
  v[1] = 1, v[2] = 0;
  v[3] = v[5] = (unsigned char)(n & 0xFF);
  v[4] = v[6] = (unsigned char)(n >> 8);
  memcpy(v + 7, text, n);
  return v;
}

int main(int argc, char **argv) {
  unsigned char cmd[7 + 300], *none[] = {NULL};
  char connect[200], done = 0;
  struct sigaction action;
  pthread_t thread;
  int r;

  if (argc != 2 || pipe(wakeup) != 0) return 2;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_sigint;
  action.sa_flags = SA_RESTART; /* the canceller's read goes on after a signal */
  sigaction(SIGINT, &action, NULL);
  pthread_create(&thread, NULL, canceller, NULL);

  snprintf(connect, sizeof connect, "CONNECT STRING=Driver=SQLite3;Database=%s", argv[1]);
  if (zoltsqlx(command(cmd, connect), none, none) != 0) return 2;
  puts("running; Ctrl-C ends the statement");
  fflush(stdout);
  r = zoltsqlx(command(cmd, "SELECT MAX(x) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                            "SELECT x + 1 FROM c WHERE x < 2000000000) SELECT x FROM c)"), none, none);
  printf("=> %d %s\n", r, zoltsqlm(0));

  if (write(wakeup[1], &done, 1) != 1) return 2;
  pthread_join(thread, NULL);
  zoltsqlx(command(cmd, "DISCONNECT"), none, none);
  return r == ZOLTSQL_ERROR ? 0 : 1;
}
