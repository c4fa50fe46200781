/* People over 30, through zoltsql: from an SQLite database file, or from the
 * data source of the connection string given as the argument. */
#include <stdio.h>
#include <string.h>
#include <zoltsql.h>

/* A large character variable holding a command: first 1, end n, capacity n. */
static unsigned char *command(unsigned char *v, const char *text) {
  size_t n = strlen(text);
  v[0] = ZOLTSQL_LARGE_CHAR;
  v[1] = 1, v[2] = 0;
  v[3] = v[5] = (unsigned char)(n & 0xFF);
  v[4] = v[6] = (unsigned char)(n >> 8);
  memcpy(v + 7, text, n);
  return v;
}

/* Runs a command without variables; reports a failure (result below 0). */
static int run(const char *text) {
  unsigned char cmd[7 + 300], *none[] = {NULL};
  int r = zoltsqlx(command(cmd, text), none, none);
  if (r < 0) fprintf(stderr, "%s\n  => %d %s\n", text, r, zoltsqlm(0));
  return r;
}

/* A small character variable: [first][end][capacity][chars]; first 0 is no value. */
static void show(const unsigned char *v) {
  if (v[0] == 0) printf("%-10s", "NULL");
  else printf("%-10.*s", v[1] - v[0] + 1, (const char *)v + 2 + v[0]);
}

int main(int argc, char **argv) {
  const char *source = argc > 1 ? argv[1] : "Driver=SQLite3;Database=example.db";
  char connect[15 + 256 + 1] = "CONNECT STRING="; /* STRING itself takes up to 10240 */
  unsigned char cmd[7 + 200];
  unsigned char age[6] = {ZOLTSQL_INTEGER, 0, 30, 0, 0, 0};     /* integer 30 */
  unsigned char name[3 + 8] = {0, 0, 8}, city[3 + 10] = {0, 0, 10};
  unsigned char years[1 + 3] = {ZOLTSQL_NUMERIC + 3, ' ', ' ', ' '};
  unsigned char *none[] = {NULL}, *in[] = {age, NULL}, *out[] = {name, city, years, NULL};
  int r;

  if (strlen(source) > 256) return fprintf(stderr, "a connection string of 256 characters at most\n"), 2;
  if (run(strcat(connect, source)) < 0) return 1;
  run("DROP TABLE IF EXISTS PEOPLE");
  if (run("CREATE TABLE PEOPLE (NAME VARCHAR(20), CITY VARCHAR(20), AGE INTEGER)") < 0 ||
      run("INSERT INTO PEOPLE VALUES ('ANNA', 'Bergen', 25), ('BERT', 'Oslo', 35), "
          "('CHRISTOPHER', NULL, 45), ('DORA', 'Rome', 55)") < 0)
    return 1;

  r = zoltsqlx(command(cmd, "SELECT NAME, CITY, AGE FROM PEOPLE WHERE AGE > :1 ORDER BY AGE USING C1"), in, none);
  if (r < 0) {
    fprintf(stderr, "SELECT: %d %s\n", r, zoltsqlm(0));
    return 1;
  }
  /* 0: a row; 1: a row and a note from the driver (a value it cut, say). */
  while ((r = zoltsqlx(command(cmd, "FETCH NEXT USING C1"), none, out)) == 0 || r == 1) {
    show(name), show(city);
    printf("%.3s\n", (const char *)years + 1);
    if (r == 1) fprintf(stderr, "note: %s\n", zoltsqlm(0));
  }
  if (r != ZOLTSQL_NO_DATA) fprintf(stderr, "FETCH: %d %s\n", r, zoltsqlm(0));
  run("DISCONNECT");
  return r == ZOLTSQL_NO_DATA ? 0 : 1;
}
