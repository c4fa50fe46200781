#!/usr/bin/env python3
"""One query of 1,000,000 rows (an integer, a short text, a decimal) read
whole on each data source, each process timed with /usr/bin/time (elapsed,
maximum resident set), the median of several runs:

- the shell to CSV: zoltsql --csv -c "SELECT ...", its rows shown at `;`
  through a read-only forward cursor;
- the library's own fetch loop over the same rows (bench/fetch_query.cpp:
  SELECT OPTIONS (LOCK=READONLY), FETCH NEXT into character variables),
  alone and beside a second thread that only waits, as the shell's cancel
  thread does;
- the plainest ODBC loop over the same driver (the same file), as the
  library runs the cursor, and with the driver's defaults;
- the native client to a file: psql --csv, sqlite3 -csv, mariadb --batch.

Run inside scripts/postgres.sh and scripts/mariadb.sh (scripts/bench.sh does
it); a source whose server is not there is left out.  --write puts the table
into bench/README.md between its markers.

  bench/big_result.py [--build build-bench] [--runs 3] [--rows 1000000] [--write]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BEGIN = "<!-- big-result: written by bench/big_result.py -->"
END = "<!-- end of big-result -->"


def env(name):
    return os.environ.get(name, "")


def sources(rows, scratch):
    """(name, connection string, query, native command) for each source here."""
    found = []
    sqlite_db = os.path.join(scratch, "big.db")
    found.append(("SQLite", "Driver=SQLite3;Database=" + sqlite_db,
                  "SELECT i, 'row ' || i, i * 0.5 FROM (WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL "
                  "SELECT i + 1 FROM s WHERE i < %d) SELECT i FROM s)" % rows,
                  lambda q: ["sqlite3", "-csv", sqlite_db, q]))
    if env("ZOLTSQL_PG_DSN"):
        pg = "DSN=%s;UID=%s;PWD=%s" % (env("ZOLTSQL_PG_DSN"), env("ZOLTSQL_PG_USER"), env("ZOLTSQL_PG_PASSWORD"))
        found.append(("PostgreSQL", pg,
                      "SELECT i, 'row ' || i, i * 0.5 FROM generate_series(1, %d) i" % rows,
                      lambda q: [os.path.join(env("ZOLTSQL_PG_BIN"), "psql"), "-X", "-q", "--csv", "-h",
                                 env("ZOLTSQL_PG_HOST"), "-p", env("ZOLTSQL_PG_PORT"), "-U", env("ZOLTSQL_PG_USER"),
                                 "-d", env("ZOLTSQL_PG_DATABASE"), "-c", q]))
    if env("ZOLTSQL_MY_DSN"):
        my = "DSN=%s;UID=%s;PWD=%s" % (env("ZOLTSQL_MY_DSN"), env("ZOLTSQL_MY_USER"), env("ZOLTSQL_MY_PASSWORD"))
        found.append(("MariaDB", my,
                      "SELECT seq, CONCAT('row ', seq), seq * 0.5 FROM seq_1_to_%d" % rows,
                      lambda q: ["mariadb", "--batch", "-h", env("ZOLTSQL_MY_HOST"), "-P", env("ZOLTSQL_MY_PORT"),
                                 "-u", env("ZOLTSQL_MY_USER"), "-D", env("ZOLTSQL_MY_DATABASE"), "-e", q]))
    return found


def timed(command, out_path, extra_env=None):
    """Elapsed seconds and peak resident set (KiB) of one run."""
    e = dict(os.environ)
    e.update(extra_env or {})
    with open(out_path, "wb") as out:
        p = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M"] + command, stdout=out, stderr=subprocess.PIPE,
                           env=e, text=True)
    if p.returncode != 0:
        sys.exit("big_result: %s failed (%d)\n%s" % (command[0], p.returncode, p.stderr))
    m = re.findall(r"TIME ([0-9.]+) ([0-9]+)", p.stderr)
    return float(m[-1][0]), int(m[-1][1])


def lines_of(path):
    with open(path, "rb") as f:
        return sum(1 for _ in f)


def measure(build, runs, rows, scratch):
    shell = os.path.join(build, "zoltsql")
    query_bench = os.path.join(build, "bench", "zoltsql_bench_query")
    results = []
    for name, connection, query, native in sources(rows, scratch):
        # The shell adds StepAPI=1 to an SQLite string that does not set it:
        # the loops get it too, so that they read the rows the same way.
        looped = connection + (";StepAPI=1" if name == "SQLite" else "")
        contenders = [
            ("shell, `--csv -c`", [shell, "--csv", connection, "-c", query], rows + 1),
            ("library, read-only cursor", [query_bench, "library", looped, query], None),
            ("library, beside a waiting thread", [query_bench, "library-threaded", looped, query], None),
            ("ODBC loop, as the library runs it",
             [query_bench, "odbc-declare" if name == "PostgreSQL" else "odbc", looped, query], None),
            ("ODBC loop, driver defaults", [query_bench, "odbc", connection, query], None),
            ("native client", native(query), None),
        ]
        extra = {"PGPASSWORD": env("ZOLTSQL_PG_PASSWORD"), "MYSQL_PWD": env("ZOLTSQL_MY_PASSWORD")}
        figures = {}
        for label, command, expected_lines in contenders:
            out = os.path.join(scratch, "out")
            times, peaks = [], []
            for _ in range(runs):
                t, m = timed(command, out, extra)
                times.append(t)
                peaks.append(m)
            if expected_lines is not None and lines_of(out) != expected_lines:
                sys.exit("big_result: %s on %s wrote %d lines, not %d" % (label, name, lines_of(out), expected_lines))
            figures[label] = (statistics.median(times), statistics.median(peaks))
            print("%-10s %-36s %6.2f s %7.1f MiB" % (name, label, figures[label][0], figures[label][1] / 1024),
                  flush=True)
        results.append((name, figures))
    return results


def table(results, runs, rows):
    lines = [BEGIN, "",
             "%s rows, median of %d runs each (elapsed, peak resident set):" % ("{:,}".format(rows), runs), "",
             "| source | contender | elapsed | peak RSS | time / library loop |", "|---|---|---:|---:|---:|"]
    for name, figures in results:
        base = figures["library, read-only cursor"][0]
        for label, (t, m) in figures.items():
            lines.append("| %s | %s | %.2f s | %.0f MiB | %.2f |" % (name, label, t, m / 1024.0, t / base))
    lines += ["", END]
    return "\n".join(lines)


def write_readme(text):
    path = os.path.join(HERE, "README.md")
    with open(path) as f:
        doc = f.read()
    begin, end = doc.find(BEGIN), doc.find(END)
    if begin < 0 or end < 0:
        sys.exit("big_result: the markers are missing from bench/README.md")
    with open(path, "w") as f:
        f.write(doc[:begin] + text + doc[end + len(END):])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--rows", type=int, default=1000000)
    parser.add_argument("--write", action="store_true", help="put the table into bench/README.md")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        results = measure(args.build, args.runs, args.rows, scratch)
    text = table(results, args.runs, args.rows)
    print(text)
    if args.write:
        write_readme(text)


if __name__ == "__main__":
    main()
