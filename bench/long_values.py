#!/usr/bin/python3
"""What reading a cut value again costs a row, per data source.

The same 2,000-byte values are fetched through zoltsqlx into a large
character variable twice: from a column the driver describes long enough
(the value fits its column buffer), and through an expression the driver
describes with 255 characters (the buffer holds 1,021 bytes, the driver cuts
the value there and the library reads it again with SQLGetData).
callgrind counts the instructions of each run; the figure is the slope per
row between two row counts, so the connection and the SELECT cancel out.

    /usr/bin/python3 bench/long_values.py [--build build-bench]

SQLite always (a file in the build folder); PostgreSQL inside
scripts/postgres.sh.  MariaDB's driver describes a column with the longest
value the server can give, so no value of it is cut short of the library's
limit: nothing to measure there.
"""
import argparse
import json
import os
import re
import sqlite3
import subprocess

ROWS = (2000, 6000)
LENGTH = 2000


def instructions(program, connection, select):
    out = program + ".callgrind.out"
    p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program, connection, select],
                       capture_output=True, text=True)
    if p.returncode != 0:
        raise SystemExit("failed: %s %s\n%s%s" % (connection, select, p.stdout, p.stderr))
    result = json.loads(p.stdout.strip().splitlines()[-1])
    m = re.search(r"^summary:\s*(\d+)", open(out).read(), re.M)
    os.remove(out)
    return int(m.group(1)), result


def slope(program, connection, select_for):
    counts = []
    for n in ROWS:
        ir, result = instructions(program, connection, select_for(n))
        if result["rows"] != n or result["bytes"] != n * LENGTH or result["results_not_0"] != 0:
            raise SystemExit("unexpected: %s" % result)
        counts.append(ir)
    return (counts[1] - counts[0]) / (ROWS[1] - ROWS[0])


def report(source, fits, again):
    print("%s: %d bytes a row, fits its buffer %.0f instructions a row, read again %.0f (+%.0f)" %
          (source, LENGTH, fits, again, again - fits))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, "bench", "zoltsql_bench_long"))

    db = os.path.abspath(os.path.join(args.build, "long_values.db"))
    if os.path.exists(db):
        os.remove(db)
    c = sqlite3.connect(db)
    c.execute("CREATE TABLE t (n INTEGER, v VARCHAR(5000))")
    c.executemany("INSERT INTO t VALUES (?, ?)", [(i, "x" * LENGTH) for i in range(1, max(ROWS) + 1)])
    c.commit()
    c.close()
    sqlite = "Driver=SQLite3;Database=" + db
    report("SQLite", slope(program, sqlite, lambda n: "SELECT v FROM t WHERE n <= %d" % n),
           slope(program, sqlite, lambda n: "SELECT substr(v, 1) FROM t WHERE n <= %d" % n))

    if os.environ.get("ZOLTSQL_PG_PORT"):
        pg = ("Driver={PostgreSQL ANSI};Servername=%s;Port=%s;Database=%s;UID=%s;PWD=%s;MaxLongVarcharSize=65536" %
              (os.environ["ZOLTSQL_PG_HOST"], os.environ["ZOLTSQL_PG_PORT"], os.environ["ZOLTSQL_PG_DATABASE"],
               os.environ["ZOLTSQL_PG_USER"], os.environ["ZOLTSQL_PG_PASSWORD"]))
        rows = "(SELECT n, repeat('x', %d) AS v FROM generate_series(1, %%d) AS n) AS t" % LENGTH
        report("PostgreSQL", slope(program, pg, lambda n: "SELECT v::text FROM " + rows % n),
               slope(program, pg, lambda n: "SELECT v::varchar FROM " + rows % n))


if __name__ == "__main__":
    main()
