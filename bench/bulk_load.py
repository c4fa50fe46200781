#!/usr/bin/python3
"""Loading rows on every data source, every contender in the same run: the
insert cursor (BULK/PUT), plain C with parameter arrays of 1,000, an INSERT
per zoltsqlx call, and the database's own loader (psql's \\copy, LOAD DATA
LOCAL INFILE, sqlite3's .import), each into a fresh table, in alternation,
ROUNDS rounds, medians.  Writes the table into bench/results/bulk-load.md
and, with --write, between the bulk-load markers of bench/README.md.

Run inside scripts/postgres.sh run -- scripts/mariadb.sh run -- ...; a data
source whose server is absent is left out.

  bench/bulk_load.py [--build build-bench] [--rows N] [--rounds R] [--write]"""
import argparse
import datetime
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BEGIN = "<!-- bulk-load: written by bench/bulk_load.py -->"
END = "<!-- end of bulk-load -->"


def sources(directory):
    found = []
    sqlite = os.path.join(directory, "load.db")
    found.append(("SQLite", "Driver=SQLite3;Database=%s;SyncPragma=off" % sqlite, {"file": sqlite}))
    e = os.environ
    if e.get("ZOLTSQL_PG_DSN"):
        found.append(("PostgreSQL", "DSN=%s;UID=%s;PWD=%s" % (e["ZOLTSQL_PG_DSN"], e["ZOLTSQL_PG_USER"],
                                                              e["ZOLTSQL_PG_PASSWORD"]), {}))
    if e.get("ZOLTSQL_MY_DSN"):
        found.append(("MariaDB", "DSN=%s;UID=%s;PWD=%s" % (e["ZOLTSQL_MY_DSN"], e["ZOLTSQL_MY_USER"],
                                                           e["ZOLTSQL_MY_PASSWORD"]), {}))
    return found


def fresh_table(binary, connection):
    subprocess.run([binary, "fresh", connection], check=True)


def count(binary, connection):
    return int(subprocess.run([binary, "count", connection], check=True, capture_output=True, text=True).stdout)


def write_csv(path, rows):
    # The rows the benchmark program loads, as its contenders send them.
    with open(path, "w") as f:
        for i in range(rows):
            f.write("%d,customer %d,%.2f\n" % (i, i, (i % 100000) * 1.25))


def own_loader(title, extra, csv):
    """The database's own loader: its command, or None when it is absent."""
    e = os.environ
    if title == "PostgreSQL":
        env = dict(e, PGHOST=e["ZOLTSQL_PG_HOST"], PGPORT=e.get("ZOLTSQL_PG_PORT", "5432"),
                   PGUSER=e["ZOLTSQL_PG_USER"], PGPASSWORD=e["ZOLTSQL_PG_PASSWORD"],
                   PGDATABASE=e.get("ZOLTSQL_PG_DATABASE", "postgres"))
        psql = os.path.join(e.get("ZOLTSQL_PG_BIN", "/usr/bin"), "psql")
        return "psql \\copy", [psql, "-X", "-q", "-v", "ON_ERROR_STOP=1", "-c",
                               "\\copy bench_load FROM '%s' CSV" % csv], env
    if title == "MariaDB":
        client = ["mariadb", "--no-defaults", "--local-infile=1", "-h", e["ZOLTSQL_MY_HOST"],
                  "-P", e.get("ZOLTSQL_MY_PORT", "3306"), "-u", e["ZOLTSQL_MY_USER"],
                  "-p" + e["ZOLTSQL_MY_PASSWORD"], e.get("ZOLTSQL_MY_DATABASE", "test"), "-e",
                  "LOAD DATA LOCAL INFILE '%s' INTO TABLE bench_load FIELDS TERMINATED BY ','" % csv]
        return "LOAD DATA LOCAL", client, None
    return "sqlite3 .import", ["sqlite3", extra["file"], ".mode csv", ".import %s bench_load" % csv], None


def timed(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build-bench")
    p.add_argument("--rows", type=int, default=100000)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--write", action="store_true", help="write the table into bench/README.md")
    args = p.parse_args()
    binary = os.path.join(args.build, "bench", "zoltsql_bench_bulk")
    if not os.path.exists(binary):
        sys.exit("bulk: %s not built (cmake --preset bench && cmake --build --preset bench)" % binary)
    contenders = ("cursor", "arrays", "rows")
    lines = ["| %s rows loaded, one transaction | insert cursor (BULK 1000, PUT) | plain C, parameter arrays of "
             "1,000 | insert cursor / plain C | an INSERT per zoltsqlx call | the database's own loader |"
             % format(args.rows, ","),
             "|---|---:|---:|---:|---:|---:|"]
    with tempfile.TemporaryDirectory() as directory:
        csv = os.path.join(directory, "rows.csv")
        write_csv(csv, args.rows)
        for title, connection, extra in sources(directory):
            loader_name, loader, loader_env = own_loader(title, extra, csv)
            seconds = {}
            for _ in range(args.rounds):
                for c in contenders:
                    fresh_table(binary, connection)
                    out = subprocess.run([binary, c, connection, str(args.rows)], check=True, capture_output=True,
                                         text=True).stdout
                    seconds.setdefault(c, []).append(float(out))
                    if count(binary, connection) != args.rows:
                        sys.exit("bulk: %s on %s did not store every row" % (c, title))
                fresh_table(binary, connection)
                seconds.setdefault("loader", []).append(timed(loader, loader_env))
            rate = {c: args.rows / median(s) for c, s in seconds.items()}
            lines.append("| %s | %s rows/s | %s rows/s | %.2f | %s rows/s (cursor %.1fx) | %s: %s rows/s "
                         "(%.1fx the cursor) |" % (
                             title, format(round(rate["cursor"]), ","), format(round(rate["arrays"]), ","),
                             rate["cursor"] / rate["arrays"], format(round(rate["rows"]), ","),
                             rate["cursor"] / rate["rows"], loader_name, format(round(rate["loader"]), ","),
                             rate["loader"] / rate["cursor"]))
            print(lines[-1], flush=True)
    body = "\n".join(lines) + "\n\nMedians of %d rounds, every contender in turn into a fresh table (%s).\n" % (
        args.rounds, datetime.date.today().isoformat())
    os.makedirs(os.path.join(HERE, "results"), exist_ok=True)
    with open(os.path.join(HERE, "results", "bulk-load.md"), "w") as f:
        f.write(body)
    if args.write:
        path = os.path.join(HERE, "README.md")
        text = open(path).read()
        if BEGIN not in text or END not in text:
            sys.exit("bulk: no bulk-load markers in %s" % path)
        head, rest = text.split(BEGIN, 1)
        _, tail = rest.split(END, 1)
        with open(path, "w") as f:
            f.write(head + BEGIN + "\n" + body + END + tail)


if __name__ == "__main__":
    main()
