#!/usr/bin/python3
"""Loading rows on every data source, every contender in the same run: the
insert cursor (BULK/PUT), plain C with parameter arrays of 1,000, an INSERT
per zoltsqlx call, the shell's \\copy FROM of the rows as CSV, and the
database's own loader of the same file (psql's \\copy, LOAD DATA LOCAL
INFILE, sqlite3's .import), each into a fresh table, in alternation, ROUNDS
rounds, medians, for each row count of --rows (100,000 and 1,000,000 by
default; the INSERT per call only up to --rows-per-call rows, it takes
minutes beyond).  The shell and the loaders are timed as whole processes,
connecting included.  Writes the table into bench/results/bulk-load.md and,
with --write, between the bulk-load markers of bench/README.md.

Run inside scripts/postgres.sh run -- scripts/mariadb.sh run -- ...; a data
source whose server is absent is left out.

  bench/bulk_load.py [--build build-bench] [--rows N,N] [--rounds R] [--write]"""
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


def shell_copy(shell, title, connection, csv):
    """The shell's \\copy of the file: its command and environment."""
    e = os.environ
    command = [shell, "-q", "-c", "\\copy bench_load FROM '%s' CSV" % csv]
    if title == "PostgreSQL":
        return command + ["-d", e["ZOLTSQL_PG_DSN"], "-U", e["ZOLTSQL_PG_USER"]], dict(
            e, ZOLTSQL_PASSWORD=e["ZOLTSQL_PG_PASSWORD"])
    if title == "MariaDB":
        return command + ["-d", e["ZOLTSQL_MY_DSN"], "-U", e["ZOLTSQL_MY_USER"]], dict(
            e, ZOLTSQL_PASSWORD=e["ZOLTSQL_MY_PASSWORD"])
    return command + [connection], None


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


def rate_text(rate):
    return "%s rows/s" % format(round(rate), ",")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default="build-bench")
    p.add_argument("--rows", default="100000,1000000", help="row counts, comma-separated")
    p.add_argument("--rows-per-call", type=int, default=100000,
                   help="the most rows the INSERT per call is run for")
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--write", action="store_true", help="write the table into bench/README.md")
    args = p.parse_args()
    binary = os.path.join(args.build, "bench", "zoltsql_bench_bulk")
    shell = os.path.join(args.build, "zoltsql")
    for needed in (binary, shell):
        if not os.path.exists(needed):
            sys.exit("bulk: %s not built (cmake --preset bench && cmake --build --preset bench)" % needed)
    counts = [int(n) for n in args.rows.split(",")]
    lines = ["| rows loaded, one transaction | insert cursor (BULK 1000, PUT) | plain C, parameter arrays of "
             "1,000 | insert cursor / plain C | an INSERT per zoltsqlx call | shell `\\copy FROM` (CSV) | "
             "the database's own loader (CSV) | shell `\\copy` time / loader's |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    with tempfile.TemporaryDirectory() as directory:
        for rows in counts:
            csv = os.path.join(directory, "rows.csv")
            write_csv(csv, rows)
            contenders = ("cursor", "arrays", "rows") if rows <= args.rows_per_call else ("cursor", "arrays")
            for title, connection, extra in sources(directory):
                loader_name, loader, loader_env = own_loader(title, extra, csv)
                shell_command, shell_env = shell_copy(shell, title, connection, csv)
                seconds = {}
                for _ in range(args.rounds):
                    for c in contenders:
                        fresh_table(binary, connection)
                        out = subprocess.run([binary, c, connection, str(rows)], check=True, capture_output=True,
                                             text=True).stdout
                        seconds.setdefault(c, []).append(float(out))
                        if count(binary, connection) != rows:
                            sys.exit("bulk: %s on %s did not store every row" % (c, title))
                    for c, command, env in (("shell", shell_command, shell_env), ("loader", loader, loader_env)):
                        fresh_table(binary, connection)
                        seconds.setdefault(c, []).append(timed(command, env))
                        if count(binary, connection) != rows:
                            sys.exit("bulk: %s on %s did not store every row" % (c, title))
                rate = {c: rows / median(s) for c, s in seconds.items()}
                per_call = ("%s (cursor %.1fx)" % (rate_text(rate["rows"]), rate["cursor"] / rate["rows"])
                            if "rows" in rate else "not run")
                lines.append("| %s, %s | %s | %s | %.2f | %s | %s (%.2f s) | %s: %s (%.2f s) | %.1fx |" % (
                    title, format(rows, ","), rate_text(rate["cursor"]), rate_text(rate["arrays"]),
                    rate["cursor"] / rate["arrays"], per_call, rate_text(rate["shell"]), median(seconds["shell"]),
                    loader_name, rate_text(rate["loader"]), median(seconds["loader"]),
                    median(seconds["shell"]) / median(seconds["loader"])))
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
