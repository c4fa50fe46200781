#!/usr/bin/python3
"""The INSERT with 20 markers on every data source: callgrind instructions of
one INSERT through zoltsqlx and through plain C making the same ODBC calls
(bench/statement_compare.cpp; the slope between two repeat counts), and the
wall time of a run of INSERTs, each binary against the next pair by pair.

Run inside scripts/postgres.sh run -- scripts/mariadb.sh run -- ...; a data
source whose server is absent is left out.

  bench/insert_sources.py BINARY [BINARY ...]

Each BINARY is a zoltsql_bench_statement (several: builds to compare)."""
import os
import re
import subprocess
import sys
import tempfile
import time

import pyodbc

SMALL, LARGE, WALL_N, WALL_RUNS = 100, 600, 3000, 5


def sources(directory):
    found = []
    sqlite = os.path.join(directory, "archive.db")
    found.append(("SQLite", "Driver=SQLite3;Database=%s;SyncPragma=off" % sqlite))
    e = os.environ
    if e.get("ZOLTSQL_PG_DSN"):
        found.append(("PostgreSQL", "DSN=%s;UID=%s;PWD=%s" % (e["ZOLTSQL_PG_DSN"], e["ZOLTSQL_PG_USER"],
                                                              e["ZOLTSQL_PG_PASSWORD"])))
    if e.get("ZOLTSQL_MY_DSN"):
        found.append(("MariaDB", "DSN=%s;UID=%s;PWD=%s" % (e["ZOLTSQL_MY_DSN"], e["ZOLTSQL_MY_USER"],
                                                           e["ZOLTSQL_MY_PASSWORD"])))
    return found


def fresh_table(binary, connection):
    ddl = subprocess.run([binary, "ddl"], check=True, capture_output=True, text=True).stdout.strip()
    db = pyodbc.connect(connection, autocommit=True)
    try:
        db.execute("DROP TABLE bench_archive")
    except pyodbc.Error:
        pass
    db.execute(ddl)
    db.close()


def instructions(binary, contender, connection, directory):
    counts = {}
    for n in (SMALL, LARGE):
        out = os.path.join(directory, "callgrind.out")
        p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary, contender,
                            "insert", connection, str(n)], capture_output=True, text=True)
        if p.returncode != 0:
            sys.exit("insert: %s %s failed\n%s" % (binary, contender, p.stderr))
        counts[n] = int(re.search(r"Collected : (\d+)", p.stderr).group(1))
    return (counts[LARGE] - counts[SMALL]) / (LARGE - SMALL)


def wall(binary, contender, connection):
    start = time.perf_counter()
    subprocess.run([binary, contender, "insert", connection, str(WALL_N)], check=True)
    return (time.perf_counter() - start) / WALL_N * 1e6


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    binaries = sys.argv[1:]
    if not binaries:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as directory:
        for title, connection in sources(directory):
            fresh_table(binaries[0], connection)
            row = [title]
            for b in binaries:
                row.append("%s: zoltsql %.0f, C %.0f" % (b, instructions(b, "zoltsql", connection, directory),
                                                          instructions(b, "c", connection, directory)))
            # Wall: every contender in turn, WALL_RUNS rounds, medians of µs per INSERT.
            times = {}
            for _ in range(WALL_RUNS):
                for b in binaries:
                    for contender in ("zoltsql", "c"):
                        times.setdefault((b, contender), []).append(wall(b, contender, connection))
            for b in binaries:
                row.append("%s wall µs: zoltsql %.1f, C %.1f" % (b, median(times[(b, "zoltsql")]),
                                                                  median(times[(b, "c")])))
            print("\n  ".join(row), flush=True)


if __name__ == "__main__":
    main()
