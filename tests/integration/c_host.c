/* A host written in plain C: the public header compiles as C, and the three
 * entry points work from C against a real SQLite file.  Builds its variables
 * by hand, as a host runtime lays them out.  Exits 0 when every check holds,
 * else prints what failed and exits 1.
 *
 *   c_host DATABASE-FILE */
#include <stdio.h>
#include <string.h>

#include "zoltsql.h"

static int failures;

static void check(int ok, const char *what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

/* A large character variable holding text: first 1, end n, capacity n. */
static unsigned char *command(unsigned char *v, const char *text) {
  size_t n = strlen(text);
  v[0] = ZOLTSQL_LARGE_CHAR;
  v[1] = 1, v[2] = 0;
  v[3] = (unsigned char)(n & 0xFF), v[4] = (unsigned char)(n >> 8);
  v[5] = (unsigned char)(n & 0xFF), v[6] = (unsigned char)(n >> 8);
  memcpy(v + 7, text, n);
  return v;
}

int main(int argc, char **argv) {
  unsigned char cmd[7 + 300];
  unsigned char age[6] = {ZOLTSQL_INTEGER, 0, 30, 0, 0, 0};   /* 30 */
  unsigned char name[3 + 8] = {0, 0, 8};                       /* 8 characters, no value */
  unsigned char years[1 + 5] = {ZOLTSQL_NUMERIC + 5, ' ', ' ', '.', '0', '0'};
  unsigned char *none[] = {NULL}, *in[] = {age, NULL}, *out[] = {name, years, NULL};
  char text[200];
  int r;

  if (argc != 2) {
    fprintf(stderr, "usage: %s DATABASE-FILE\n", argv[0]);
    return 2;
  }
  snprintf(text, sizeof text, "CONNECT STRING=Driver=SQLite3;Database=%s", argv[1]);
  r = zoltsqlx(command(cmd, text), none, none);
  check(r == ZOLTSQL_SUCCESS, "CONNECT");
  zoltsqlx(command(cmd, "CREATE TABLE PEOPLE (NAME VARCHAR(8), AGE INTEGER)"), none, none);
  zoltsqlx(command(cmd, "INSERT INTO PEOPLE VALUES ('ANNA', 25), ('BERT', 35), ('CARL', 45)"), none, none);

  r = zoltsqlx(command(cmd, "SELECT NAME, AGE FROM PEOPLE WHERE AGE > :1 ORDER BY AGE USING C1"), in, none);
  check(r == ZOLTSQL_SUCCESS, "SELECT with a marker");
  r = zoltsqlx(command(cmd, "FETCH NEXT USING C1"), none, out);
  check(r == ZOLTSQL_SUCCESS && name[0] == 1 && name[1] == 4 && memcmp(name + 3, "BERT", 4) == 0,
        "first row's name into a small character variable");
  check(memcmp(years + 1, "35.00", 5) == 0, "first row's age into a numeric variable");
  r = zoltsqlx(command(cmd, "FETCH NEXT USING C1"), none, out);
  check(r == ZOLTSQL_SUCCESS && memcmp(name + 3, "CARL", 4) == 0, "second row");
  r = zoltsqlx(command(cmd, "FETCH NEXT USING C1"), none, out);
  check(r == ZOLTSQL_NO_DATA, "100 after the last row");

  r = zoltsqlx(command(cmd, "SELECT * FROM NOSUCH"), none, none);
  check(r == ZOLTSQL_ERROR && strstr(zoltsqlm(0), "NOSUCH") != NULL, "a failing statement and its message");
  check(zoltsqlm(0)[0] == '\0', "the message is handed out once");

  zoltsqlc();
  r = zoltsqlx(command(cmd, "SELECT NAME FROM PEOPLE"), none, none);
  check(r == ZOLTSQL_ERROR && strcmp(zoltsqlm(0), "[ZOLT]: Attempt to select when not connected") == 0,
        "refused after zoltsqlc");
  if (failures == 0) printf("c_host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
