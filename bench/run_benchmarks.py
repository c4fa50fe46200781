"""Runs the benchmarks and writes a markdown table of the figures.

    python3 bench/run_benchmarks.py --build build-bench --out bench/results/latest.md [--quick]
    python3 bench/run_benchmarks.py --documents     the figures of bench/results/latest.md into the documents

Fetch throughput: three contenders move the same rows of the same query, each
in a process of its own so that its peak memory is its own, in alternation,
several runs each:

  floor    a plain ODBC loop binding every column as text (bench/odbc_floor.cpp)
  zoltsql  SELECT, then FETCH NEXT through zoltsqlx until 100 (bench/fetch_zoltsql.cpp)
  pyodbc   Python's pyodbc, a fetchone loop (bench/fetch_pyodbc.py)

Scaling: the same at 10,000, 100,000 and 1,000,000 rows with the driver
streaming, peak memory at each.  Instructions per row: callgrind counts, which
do not depend on how busy the machine is.  Command path: the Google Benchmark
of zoltsqlx over a driver manager that does no work.

Figures only: nothing here fails because a figure is poor.  The exit status is
not 0 when a contender fails to run or moves the wrong rows.
"""
import argparse
import datetime
import json
import os
import platform
import re
import sqlite3
import statistics
import subprocess
import sys
import sysconfig

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"  # Debian's interpreter, the one python3-pyodbc serves
CONTENDERS = ["floor", "zoltsql", "zoltsql_ahead", "pyodbc"]
# zoltsql_ahead: the same FETCH loop on a cursor opened with OPTIONS
# (LOCK=READONLY), which reads its rows 64 a call.
AHEAD_OPTIONS = "OPTIONS (LOCK=READONLY)"
BEFORE_BUILD = None  # --before: another build whose library is measured beside this one


def log(text):
    print(text, file=sys.stderr, flush=True)


def find_driver(name):
    """The driver for this machine's own architecture (a 32-bit one may be
    installed beside it)."""
    arch = sysconfig.get_config_var("MULTIARCH") or shell("gcc -print-multiarch")
    for path in ["/usr/lib/%s/odbc/%s" % (arch, name), "/usr/lib/odbc/" + name]:
        if os.path.exists(path):
            return path
    sys.exit("bench: ODBC driver %s not found" % name)


def shell(command):
    try:
        return subprocess.run(command, shell=True, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def package_version(package):
    """The version of the package for this machine's architecture (a
    foreign-architecture copy may be installed beside it)."""
    arch = shell("dpkg --print-architecture")
    for name in ("%s:%s" % (package, arch), package):
        lines = shell("dpkg-query -W -f='${Version}\\n' %s 2>/dev/null" % name).splitlines()
        if lines:
            return lines[0]
    return "?"


def machine():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    os_name = platform.platform()
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    os_name = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return {
        "cpu": cpu,
        "cores": os.cpu_count(),
        "os": os_name,
        "kernel": platform.release(),
        "memory_gib": round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30),
    }


class Data:
    """The SQLite databases, the PostgreSQL table and an odbc.ini naming them."""

    def __init__(self, directory, gen):
        self.directory = directory
        self.gen = gen
        os.makedirs(directory, exist_ok=True)
        if re.search(r"[\s,]", directory):
            sys.exit("bench: the data directory %r must have no blank or comma in its path" % directory)
        self.sqlite_driver = find_driver("libsqlite3odbc.so")
        self.sections = {}
        self.postgres_rows = 0
        self.mariadb_rows = 0

    def sqlite_file(self, rows):
        path = os.path.join(self.directory, "rows-%d.db" % rows)
        try:
            with sqlite3.connect(path) as db:
                if db.execute("SELECT count(*) FROM bench_rows").fetchone()[0] == rows:
                    return path
        except sqlite3.Error:
            pass
        log("generating %d rows in %s" % (rows, path))
        subprocess.run([self.gen, "sqlite", path, str(rows)], check=True)
        return path

    def sqlite_dsn(self, rows, streamed):
        """streamed: the driver steps through the result instead of reading it
        whole at execution (its StepAPI option)."""
        name = "zb_sqlite_%s_%d" % ("stream" if streamed else "buffer", rows)
        self.sections[name] = {
            "Driver": self.sqlite_driver,
            "Database": self.sqlite_file(rows),
            "StepAPI": "1" if streamed else "0",
        }
        self.write_ini()
        return name

    def postgres_available(self):
        return bool(os.environ.get("ZOLTSQL_PG_HOST"))

    def postgres_dsn(self, rows, streamed):
        if self.postgres_rows != rows:
            self.load_postgres(rows)
        name = "zb_pg_%s" % ("stream" if streamed else "buffer")
        e = os.environ
        self.sections[name] = {
            "Driver": find_driver("psqlodbca.so"),
            "Servername": e["ZOLTSQL_PG_HOST"],
            "Port": e.get("ZOLTSQL_PG_PORT", "5432"),
            "Database": e.get("ZOLTSQL_PG_DATABASE", "postgres"),
            "Username": e.get("ZOLTSQL_PG_USER", "postgres"),
            "Password": e.get("ZOLTSQL_PG_PASSWORD", ""),
            "UseDeclareFetch": "1" if streamed else "0",
            "Fetch": "1000",
        }
        self.write_ini()
        return name

    def load_postgres(self, rows):
        log("loading %d rows into PostgreSQL" % rows)
        e = dict(os.environ)
        e["PGHOST"] = e["ZOLTSQL_PG_HOST"]
        e["PGPORT"] = e.get("ZOLTSQL_PG_PORT", "5432")
        e["PGUSER"] = e.get("ZOLTSQL_PG_USER", "postgres")
        e["PGPASSWORD"] = e.get("ZOLTSQL_PG_PASSWORD", "")
        e["PGDATABASE"] = e.get("ZOLTSQL_PG_DATABASE", "postgres")
        ddl = subprocess.run([self.gen, "ddl"], check=True, capture_output=True, text=True).stdout.strip()
        psql = [os.path.join(e.get("ZOLTSQL_PG_BIN", "/usr/bin"), "psql"), "-X", "-q", "-v", "ON_ERROR_STOP=1"]
        subprocess.run(psql + ["-c", "DROP TABLE IF EXISTS bench_rows", "-c", ddl], check=True, env=e)
        gen = subprocess.Popen([self.gen, "copy", str(rows)], stdout=subprocess.PIPE)
        subprocess.run(psql + ["-c", "\\copy bench_rows FROM STDIN"], stdin=gen.stdout, check=True, env=e)
        gen.stdout.close()
        if gen.wait() != 0:
            sys.exit("bench: the generator failed")
        subprocess.run(psql + ["-c", "VACUUM ANALYZE bench_rows"], check=True, env=e)
        self.postgres_rows = rows

    def mariadb_available(self):
        return bool(os.environ.get("ZOLTSQL_MY_HOST"))

    def mariadb_dsn(self, rows, streamed):
        """streamed: the driver reads rows from the server as they are fetched
        instead of the whole result at execution (its NO_CACHE option, bit
        1048576 of OPTION)."""
        if self.mariadb_rows != rows:
            self.load_mariadb(rows)
        name = "zb_my_%s" % ("stream" if streamed else "buffer")
        e = os.environ
        self.sections[name] = {
            "Driver": find_driver("libmaodbc.so"),
            "Server": e["ZOLTSQL_MY_HOST"],
            "Port": e.get("ZOLTSQL_MY_PORT", "3306"),
            "Database": e.get("ZOLTSQL_MY_DATABASE", "test"),
            "User": e.get("ZOLTSQL_MY_USER", "root"),
            "Password": e.get("ZOLTSQL_MY_PASSWORD", ""),
            "OPTION": "1048576" if streamed else "0",
        }
        self.write_ini()
        return name

    def load_mariadb(self, rows):
        log("loading %d rows into MariaDB" % rows)
        e = os.environ
        ddl = subprocess.run([self.gen, "ddl"], check=True, capture_output=True, text=True).stdout.strip()
        rows_file = os.path.join(self.directory, "rows-%d.tsv" % rows)
        with open(rows_file, "w") as f:
            subprocess.run([self.gen, "copy", str(rows)], stdout=f, check=True)
        client = ["mariadb", "--no-defaults", "--local-infile=1", "-h", e["ZOLTSQL_MY_HOST"],
                  "-P", e.get("ZOLTSQL_MY_PORT", "3306"), "-u", e.get("ZOLTSQL_MY_USER", "root"),
                  "-p" + e.get("ZOLTSQL_MY_PASSWORD", ""), e.get("ZOLTSQL_MY_DATABASE", "test")]
        # The generator writes PostgreSQL's text COPY format: tab-separated,
        # backslash escapes and \N for null, which LOAD DATA reads as they are.
        script = "DROP TABLE IF EXISTS bench_rows; %s; LOAD DATA LOCAL INFILE '%s' INTO TABLE bench_rows; " \
                 "ANALYZE TABLE bench_rows;" % (ddl, rows_file)
        subprocess.run(client + ["-e", script], check=True, stdout=subprocess.DEVNULL)
        os.remove(rows_file)
        self.mariadb_rows = rows

    def write_ini(self):
        path = os.path.join(self.directory, "odbc.ini")
        with open(path, "w") as f:
            for name, keys in self.sections.items():
                f.write("[%s]\n" % name)
                for k, v in keys.items():
                    f.write("%s=%s\n" % (k, v))
                f.write("\n")
        os.environ["ODBCINI"] = path


def run_contender(build, contender, dsn, rows, valgrind_out=None):
    """One process run: its JSON line, with rows per second."""
    connection = "DSN=" + dsn
    if contender == "floor":
        command = [os.path.join(build, "bench", "zoltsql_bench_floor"), connection]
    elif contender == "floor_native":
        command = [os.path.join(build, "bench", "zoltsql_bench_floor"), connection, "native"]
    elif contender == "zoltsql":
        command = [os.path.join(build, "bench", "zoltsql_bench_fetch"), connection]
    elif contender == "zoltsql_ahead":
        command = [os.path.join(build, "bench", "zoltsql_bench_fetch"), connection, AHEAD_OPTIONS]
    elif contender == "zoltsql_text":
        command = [os.path.join(build, "bench", "zoltsql_bench_fetch"), connection, "text"]
    elif contender == "zoltsql_before":
        command = [os.path.join(BEFORE_BUILD, "bench", "zoltsql_bench_fetch"), connection]
    elif contender == "zoltsql_text_before":
        command = [os.path.join(BEFORE_BUILD, "bench", "zoltsql_bench_fetch"), connection, "text"]
    elif contender == "zoltsql_ahead_before":
        command = [os.path.join(BEFORE_BUILD, "bench", "zoltsql_bench_fetch"), connection, AHEAD_OPTIONS]
    else:
        command = [PYTHON, os.path.join(HERE, "fetch_pyodbc.py"), connection]
    if valgrind_out:
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + valgrind_out] + command
    process = subprocess.Popen(command, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE if valgrind_out else None, text=True)
    out = process.stdout.read()
    err = process.stderr.read() if valgrind_out else ""
    status = process.wait()
    if status != 0:
        sys.exit("bench: %s on %s failed (status %d)\n%s" % (contender, dsn, status, err))
    result = json.loads(out.strip().splitlines()[-1])
    if result["rows"] != rows:
        sys.exit("bench: %s on %s moved %d rows, not %d" % (contender, dsn, result["rows"], rows))
    result["maxrss_kib"] = result.get("peak_rss_kib", -1)
    result["rows_per_second"] = rows / result["seconds"]
    result["rows_per_cpu_second"] = rows / max(result["cpu_seconds"], 1e-9)
    if valgrind_out:
        m = re.search(r"Collected : (\d+)", err)
        result["instructions"] = int(m.group(1)) if m else None
    return result


def measure(build, dsn, rows, runs, contenders=CONTENDERS):
    """Runs every contender `runs` times, in turn, rotating who goes first."""
    results = {c: [] for c in contenders}
    for run in range(runs):
        order = contenders[run % len(contenders):] + contenders[:run % len(contenders)]
        for contender in order:
            results[contender].append(run_contender(build, contender, dsn, rows))
    summary = {}
    for contender, rs in results.items():
        speeds = [r["rows_per_second"] for r in rs]
        summary[contender] = {
            "cpu_median": statistics.median(r["rows_per_cpu_second"] for r in rs),
            "median": statistics.median(speeds),
            "min": min(speeds),
            "max": max(speeds),
            "maxrss_kib": max(r["maxrss_kib"] for r in rs),
            "fetch_allocations": rs[-1].get("fetch_allocations"),
            "select_allocations": rs[-1].get("select_allocations"),
            "runs": len(rs),
        }
    return summary


def rate(x):
    return "{:,.0f}".format(x)


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0)


def throughput_table(title, rows, s):
    out = ["### %s, %s rows" % (title, "{:,}".format(rows)), "",
           "| contender | rows/s (median) | min | max | rows per CPU second (median) | peak RSS | "
           "heap allocations per row |",
           "|---|---:|---:|---:|---:|---:|---:|"]
    for c in CONTENDERS:
        if c not in s:
            continue
        r = s[c]
        allocs = "n/a" if r["fetch_allocations"] is None else "%.2f" % (r["fetch_allocations"] / rows)
        out.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            c, rate(r["median"]), rate(r["min"]), rate(r["max"]), rate(r["cpu_median"]), mib(r["maxrss_kib"]),
            allocs))
    out.append("")
    b_a = s["zoltsql"]["median"] / s["floor"]["median"]
    b_c = s["zoltsql"]["median"] / s["pyodbc"]["median"]
    cpu_b_a = s["zoltsql"]["cpu_median"] / s["floor"]["cpu_median"]
    extra = s["zoltsql"]["fetch_allocations"] - s["floor"]["fetch_allocations"]
    best_b_a = s["zoltsql"]["max"] / s["floor"]["max"]
    out += ["zoltsql / floor = **%.3f** (by CPU time %.3f, best run against best run %.3f), zoltsql / pyodbc = "
            "**%.2f**; heap allocations zoltsql adds to the driver's over all fetches: **%d**." % (
                b_a, cpu_b_a, best_b_a, b_c, extra), ""]
    return out, b_a, b_c, extra


def instructions_per_row(build, data, small, large, source="sqlite", contenders=("floor", "zoltsql")):
    """Callgrind instruction counts: the slope between two row counts is the
    cost of one row with every fixed cost (loading, connecting) taken out.
    source: sqlite (streamed), pg or my (the driver's default, buffered)."""
    counts = {contender: {} for contender in contenders}
    # Each row count is loaded once, for every contender in turn.
    for rows in (small, large):
        for contender in contenders:
            if source == "sqlite":
                dsn = data.sqlite_dsn(rows, streamed=True)
            elif source == "pg":
                dsn = data.postgres_dsn(rows, False)
            else:
                dsn = data.mariadb_dsn(rows, False)
            out = os.path.join(data.directory, "callgrind.%s.%s.%d.out" % (source, contender, rows))
            counts[contender][rows] = run_contender(build, contender, dsn, rows, valgrind_out=out)["instructions"]
    return {c: (n[large] - n[small]) / (large - small) for c, n in counts.items()}


def ahead_sources(data):
    """Every data source the run can reach, buffered and streamed: a title and
    the function that gives its DSN for a row count."""
    found = [("SQLite, buffered", lambda rows: data.sqlite_dsn(rows, False)),
             ("SQLite, streamed", lambda rows: data.sqlite_dsn(rows, True))]
    if data.postgres_available():
        found += [("PostgreSQL, buffered", lambda rows: data.postgres_dsn(rows, False)),
                  ("PostgreSQL, streamed", lambda rows: data.postgres_dsn(rows, True))]
    if data.mariadb_available():
        found += [("MariaDB, buffered", lambda rows: data.mariadb_dsn(rows, False)),
                  ("MariaDB, streamed", lambda rows: data.mariadb_dsn(rows, True))]
    return found


def ahead_instructions(build, dsn_of, small, large):
    """instructions_per_row for the floor, zoltsql and zoltsql_ahead on one
    source; every count of one row count before the next, so that a server
    table is loaded once per count."""
    counts = {}
    for rows in (small, large):
        dsn = dsn_of(rows)
        for contender in ("floor", "zoltsql", "zoltsql_ahead"):
            out = os.path.join(os.path.dirname(os.environ["ODBCINI"]), "callgrind.%s.%d.out" % (contender, rows))
            counts[(contender, rows)] = run_contender(build, contender, dsn, rows, valgrind_out=out)["instructions"]
    return {c: (counts[(c, large)] - counts[(c, small)]) / (large - small)
            for c in ("floor", "zoltsql", "zoltsql_ahead")}


def statement_instructions(build, data, small=100, large=600):
    """Callgrind instructions of one SELECT and one INSERT (SQLite): the
    library's zoltsqlx, plain C making the same ODBC calls, and pyodbc's
    cursor.execute; the slope between two repeat counts."""
    binary = os.path.join(build, "bench", "zoltsql_bench_statement")
    archive = os.path.join(data.directory, "archive.db")
    if os.path.exists(archive):
        os.remove(archive)
    ddl = subprocess.run([binary, "ddl"], check=True, capture_output=True, text=True).stdout.strip()
    with sqlite3.connect(archive) as db:
        db.execute(ddl)
    data.sections["zb_archive"] = {"Driver": data.sqlite_driver, "Database": archive, "SyncPragma": "off"}
    select_dsn = data.sqlite_dsn(10000, streamed=True)
    data.write_ini()
    text_file = os.path.join(data.directory, "insert.txt")
    with open(text_file, "w") as f:
        f.write(subprocess.run([binary, "text"], check=True, capture_output=True, text=True).stdout)
    figures = {}
    for kind, dsn in (("select", select_dsn), ("insert", "zb_archive")):
        for contender in ("zoltsql", "c", "pyodbc"):
            counts = {}
            for n in (small, large):
                out = os.path.join(data.directory, "callgrind.%s.%s.%d.out" % (kind, contender, n))
                if contender == "pyodbc":
                    command = [PYTHON, os.path.join(HERE, "statement_pyodbc.py"), kind, "DSN=" + dsn, str(n),
                               text_file]
                else:
                    command = [binary, contender, kind, "DSN=" + dsn, str(n)]
                p = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command,
                                   capture_output=True, text=True)
                if p.returncode != 0:
                    sys.exit("bench: %s %s failed\n%s" % (contender, kind, p.stderr))
                counts[n] = int(re.search(r"Collected : (\d+)", p.stderr).group(1))
            figures[(kind, contender)] = (counts[large] - counts[small]) / (large - small)
    return figures


def command_benchmarks(build):
    binary = os.path.join(build, "bench", "zoltsql_bench_command")
    if not os.path.exists(binary):
        return None
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    rows = []
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        rows.append({"name": b["run_name"], "ns": b["real_time"] * scale, "cpu_ns": b["cpu_time"] * scale,
                     "allocations": b.get("allocations_per_call", 0.0)})
    return rows


def lock_share(commands, rows_per_s):
    """The entry lock's cost per call, and its share of a FETCH over the null
    driver manager and of one row's FETCH at each measured rate."""
    by_name = {c["name"]: c for c in commands}
    lock = next((c for n, c in by_name.items() if n.startswith("entry lock")), None)
    fetch = next((c for n, c in by_name.items() if n.startswith("FETCH NEXT") and "traced" not in n), None)
    if lock is None or fetch is None:
        return None
    return {"ns": lock["ns"], "null_share": 100.0 * lock["ns"] / fetch["ns"],
            "row_shares": {title: 100.0 * lock["ns"] * rate / 1e9 for title, rate in rows_per_s.items()}}


# The documents that quote the figures.  bench/README.md holds them all
# between FIGURES_BEGIN and FIGURES_END; it and the README quote the summary
# between SUMMARY_BEGIN and SUMMARY_END.  Both are written from the results
# of a full run, never by hand.
FIGURES_BEGIN = "<!-- figures: written by scripts/bench.sh from bench/results/latest.md -->"
FIGURES_END = "<!-- end of figures -->"
SUMMARY_BEGIN = "<!-- bench-summary: written by scripts/bench.sh -->"
SUMMARY_END = "<!-- end of bench-summary -->"
SUMMARY_DOCUMENTS = [os.path.join(HERE, "README.md"), os.path.join(ROOT, "README.md")]


def summary(results):
    """The two lines other documents quote, read from a full run's results."""
    def figures(pattern):
        found = [float(x.replace(",", "")) for x in re.findall(pattern, results)]
        if not found:
            raise SystemExit("the results hold no figure for %r" % pattern)
        return found
    floor = figures(r"zoltsql / floor = \*\*([0-9.]+)\*\*")
    pyodbc = figures(r"zoltsql / pyodbc = \*\*([0-9.]+)\*\*")
    added = re.search(r"\n\| [0-9]+ \| [0-9]+ \| ([0-9]+) \(([0-9.]+)%\) \|", results)
    fetch = figures(r"\n\| FETCH NEXT USING C1, five variables \| ([0-9.]+) \|")
    allocations = re.search(r"\| heap allocations added per fetch = 0 \| ([0-9, ]+) \|", results)
    when = re.search(r"Full run, ([0-9-]+)\.", results)
    if added is None or allocations is None or when is None:
        raise SystemExit("the results are not those of a full run (instructions, allocations, date)")
    extra = max(int(a) for a in allocations.group(1).split(","))
    return ("Fetching 1,000,000 rows from SQLite, PostgreSQL and MariaDB, zoltsql reaches %.3f to %.3f of the "
            "rows/s of plain ODBC calls and %.2f to %.2f times those of pyodbc.\n"
            "It adds %s instructions per row (%s%%), %d heap allocations per fetch, and takes %.0f ns per FETCH "
            "over a driver manager that does no work (full run of %s)." % (
                min(floor), max(floor), min(pyodbc), max(pyodbc), added.group(1), added.group(2), extra,
                fetch[0], when.group(1)))


def replace_between(text, begin, end, body, where):
    start, stop = text.find(begin), text.find(end)
    if start < 0 or stop < start:
        raise SystemExit("%s has no %s ... %s" % (where, begin, end))
    return text[:start + len(begin)] + "\n" + body.rstrip("\n") + "\n" + text[stop:]


def write_documents(results, check=False):
    """Writes the figures of a full run into bench/README.md and the summary
    into every document that quotes it.  With check, writes nothing and
    returns whether the documents already hold exactly that."""
    lines = results.split("\n")
    if lines and lines[0].startswith("# "):
        lines = lines[1:]
    # One level down: the results' sections are subsections of Figures.
    body = "\n".join(("#" + l) if l.startswith("#") else l for l in lines).strip("\n")
    text = summary(results)
    for path in SUMMARY_DOCUMENTS:
        with open(path) as f:
            document = f.read()
        if path == SUMMARY_DOCUMENTS[0]:
            document = replace_between(document, FIGURES_BEGIN, FIGURES_END, "\n" + body + "\n", path)
        document = replace_between(document, SUMMARY_BEGIN, SUMMARY_END, text, path)
        if check:
            with open(path) as f:
                if f.read() != document:
                    log("%s does not hold the figures of the results" % os.path.relpath(path, ROOT))
                    return False
            continue
        with open(path, "w") as f:
            f.write(document)
        log("wrote the figures into %s" % os.path.relpath(path, ROOT))
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--out", help="where the markdown goes (default bench/results/latest.md; for a quick "
                                      "run BUILD/bench-results-quick.md, so that it never replaces a full run's)")
    parser.add_argument("--quick", action="store_true", help="100,000 rows at most, 3 runs, no callgrind")
    parser.add_argument("--runs", type=int, default=0, help="runs per contender (default 5, quick 3)")
    parser.add_argument("--statements", action="store_true",
                        help="only print callgrind's instructions per SELECT and INSERT for zoltsql, plain C and "
                             "pyodbc")
    parser.add_argument("--documents", action="store_true",
                        help="only write the figures of the results (--out, default bench/results/latest.md) into "
                             "bench/README.md and the summary into the documents that quote it")
    parser.add_argument("--check-documents", action="store_true",
                        help="only check that the documents hold the figures of the results, as --documents "
                             "would write them (exit 1 when not)")
    parser.add_argument("--ahead", action="store_true",
                        help="only print callgrind's instructions per row for the floor, zoltsql and zoltsql on a "
                             "read-only cursor, on every data source, buffered and streamed")
    parser.add_argument("--instructions", action="store_true",
                        help="only print callgrind's instructions per row for the floor and zoltsql")
    parser.add_argument("--floors", action="store_true",
                        help="only print callgrind's instructions per row for the text-bound floor, the native-bind "
                             "floor and zoltsql on every data source running here")
    parser.add_argument("--per-row", action="store_true",
                        help="only print callgrind's instructions per row for the text-bound floor, zoltsql into "
                             "typed and into character variables, and the read-only cursor, on every data source "
                             "running here (with --before, that build's beside each)")
    parser.add_argument("--before", help="with --floors: another build (the library before a change) measured "
                                         "beside this one")
    args = parser.parse_args()
    global BEFORE_BUILD
    BEFORE_BUILD = os.path.abspath(args.before) if args.before else None
    build = os.path.abspath(args.build)
    if args.documents or args.check_documents:
        with open(args.out or os.path.join(HERE, "results", "latest.md")) as f:
            done = write_documents(f.read(), check=args.check_documents)
        sys.exit(0 if done else 1)
    if not args.out:
        args.out = os.path.join(build, "bench-results-quick.md") if args.quick else os.path.join(
            HERE, "results", "latest.md")
    if args.statements:
        data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
        for (kind, contender), v in statement_instructions(build, data).items():
            print("%s %s: %.0f instructions" % (kind, contender, v))
        return
    if args.ahead:
        data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
        print("| source | floor | zoltsql | zoltsql, read-only cursor | read-only - plain | read-only - floor |")
        print("|---|---:|---:|---:|---:|---:|")
        for title, dsn_of in ahead_sources(data):
            ipr = ahead_instructions(build, dsn_of, 10000, 30000)
            print("| %s | %.0f | %.0f | %.0f | %+.0f (%+.1f%%) | %+.0f (%+.1f%%) |" % (
                title, ipr["floor"], ipr["zoltsql"], ipr["zoltsql_ahead"], ipr["zoltsql_ahead"] - ipr["zoltsql"],
                100.0 * (ipr["zoltsql_ahead"] - ipr["zoltsql"]) / ipr["zoltsql"],
                ipr["zoltsql_ahead"] - ipr["floor"], 100.0 * (ipr["zoltsql_ahead"] - ipr["floor"]) / ipr["floor"]))
            sys.stdout.flush()
        return
    if args.instructions:
        data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
        ipr = instructions_per_row(build, data, 10000, 100000)
        print("instructions per row: floor %.0f, zoltsql %.0f, added %.0f (%.1f%%)" % (
            ipr["floor"], ipr["zoltsql"], ipr["zoltsql"] - ipr["floor"],
            100.0 * (ipr["zoltsql"] - ipr["floor"]) / ipr["floor"]))
        return
    if args.per_row:
        data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
        sources = ["sqlite"] + (["pg"] if data.postgres_available() else []) + (
            ["my"] if data.mariadb_available() else [])
        measured = ("zoltsql", "zoltsql_text", "zoltsql_ahead")
        contenders = ("floor",) + measured + (tuple(m + "_before" for m in measured) if BEFORE_BUILD else ())
        for source in sources:
            ipr = instructions_per_row(build, data, 10000, 30000, source, contenders)
            parts = ["floor %.0f" % ipr["floor"]]
            for m in measured:
                part = "%s %.0f (%+.0f)" % (m, ipr[m], ipr[m] - ipr["floor"])
                if BEFORE_BUILD:
                    part += " before %.0f (%+.0f)" % (ipr[m + "_before"], ipr[m + "_before"] - ipr["floor"])
                parts.append(part)
            print("%s: %s" % (source, ", ".join(parts)), flush=True)
        return
    if args.floors:
        # Both floors beside the library, on every data source running here.
        data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
        sources = ["sqlite"] + (["pg"] if data.postgres_available() else []) + (
            ["my"] if data.mariadb_available() else [])
        contenders = ("floor", "floor_native", "zoltsql") + (("zoltsql_before",) if BEFORE_BUILD else ())
        for source in sources:
            ipr = instructions_per_row(build, data, 10000, 60000, source, contenders)
            line = "%s: instructions per row: floor %.0f, native-bind floor %.0f, zoltsql %.0f (%+.1f%% of the floor)" % (
                source, ipr["floor"], ipr["floor_native"], ipr["zoltsql"],
                100.0 * (ipr["zoltsql"] - ipr["floor"]) / ipr["floor"])
            if BEFORE_BUILD:
                line += ", before %.0f (%+.1f%%)" % (ipr["zoltsql_before"],
                                                     100.0 * (ipr["zoltsql_before"] - ipr["floor"]) / ipr["floor"])
            print(line, flush=True)
        return
    runs = args.runs or (3 if args.quick else 5)
    sizes = [10000, 100000] if args.quick else [10000, 100000, 1000000]
    largest = sizes[-1]

    data = Data(os.path.join(build, "bench-data"), os.path.join(build, "bench", "zoltsql_bench_gen"))
    info = machine()
    status = {"b_a": {}, "b_c": {}, "extra_allocs": {}, "flat": None, "rows_per_s": {}}
    md = ["# Benchmark results", "",
          "Machine: %s, %d cores, %d GiB, %s (kernel %s). %s run, %s." % (
              info["cpu"], info["cores"], info["memory_gib"], info["os"], info["kernel"],
              "Quick" if args.quick else "Full", datetime.date.today().isoformat()),
          "",
          "Parts: unixODBC %s, SQLite %s with libsqliteodbc %s, psqlODBC %s, MariaDB %s with MariaDB "
          "Connector/ODBC %s, pyodbc %s (python3-pyodbc). "
          "Query: `SELECT id, name, amount, note, price FROM bench_rows` (INTEGER, VARCHAR(20), DOUBLE, "
          "VARCHAR(100), DECIMAL(10,2) NULL in one row of ten), stored by zoltsql into an integer, a small "
          "character, a float, a large character and a numeric variable. Rows/s count the statement's "
          "execution and every fetch; median, min and max of %d runs per contender (three times as many in the "
          "scaling rows below the largest), run in alternation. "
          "Peak RSS is the largest of the contender's processes." % (
              package_version("unixodbc"), package_version("libsqlite3-0"), package_version("libsqliteodbc"),
              package_version("odbc-postgresql"), package_version("mariadb-server"), package_version("odbc-mariadb"),
              package_version("python3-pyodbc"), runs),
          "", "## Fetch throughput", ""]

    configurations = [("SQLite, driver buffers the result (its default)", "sqlite", False),
                      ("SQLite, driver streams (StepAPI=1)", "sqlite", True)]
    if data.postgres_available():
        configurations += [("PostgreSQL, driver buffers the result (its default)", "pg", False),
                           ("PostgreSQL, driver streams (UseDeclareFetch=1)", "pg", True)]
    if data.mariadb_available():
        configurations += [("MariaDB, driver buffers the result (its default)", "my", False),
                           ("MariaDB, driver streams (NO_CACHE)", "my", True)]
    streamed_large = None
    for title, source, streamed in configurations:
        log("throughput: %s" % title)
        dsn = (data.sqlite_dsn(largest, streamed) if source == "sqlite" else
               data.postgres_dsn(largest, streamed) if source == "pg" else data.mariadb_dsn(largest, streamed))
        s = measure(build, dsn, largest, runs)
        if source == "sqlite" and streamed:
            streamed_large = s
        lines, b_a, b_c, extra = throughput_table(title, largest, s)
        md += lines
        status["b_a"][title] = b_a
        status["b_c"][title] = b_c
        status["extra_allocs"][title] = extra
        status["rows_per_s"][title] = s["zoltsql"]["median"]
    if not data.postgres_available():
        md += ["PostgreSQL: not measured (no server in this run: scripts/postgres.sh was not available).", ""]
    if not data.mariadb_available():
        md += ["MariaDB: not measured (no server in this run: scripts/mariadb.sh was not available).", ""]

    md += ["## Scaling (SQLite, driver streams)", "",
           "| rows | floor rows/s | zoltsql rows/s | pyodbc rows/s | floor peak RSS | zoltsql peak RSS | "
           "pyodbc peak RSS |", "|---:|---:|---:|---:|---:|---:|---:|"]
    scaling = {}
    for rows in sizes:
        log("scaling: %d rows" % rows)
        # Short runs are cheap and the noisier for it: three times as many.
        s = streamed_large if rows == largest else measure(build, data.sqlite_dsn(rows, True), rows, 3 * runs)
        scaling[rows] = s
        md.append("| %s | %s | %s | %s | %s | %s | %s |" % (
            "{:,}".format(rows), rate(s["floor"]["median"]), rate(s["zoltsql"]["median"]),
            rate(s["pyodbc"]["median"]), mib(s["floor"]["maxrss_kib"]), mib(s["zoltsql"]["maxrss_kib"]),
            mib(s["pyodbc"]["maxrss_kib"])))
    growth = scaling[largest]["zoltsql"]["maxrss_kib"] - scaling[sizes[0]]["zoltsql"]["maxrss_kib"]
    floor_growth = scaling[largest]["floor"]["maxrss_kib"] - scaling[sizes[0]]["floor"]["maxrss_kib"]
    status["flat"] = (growth, floor_growth)
    md += ["", "zoltsql's peak RSS grows by %s from %s to %s rows (the floor's by %s)." % (
        mib(growth), "{:,}".format(sizes[0]), "{:,}".format(largest), mib(floor_growth)), ""]

    ipr = None
    if not args.quick:
        log("instructions per row (callgrind)")
        ipr = instructions_per_row(build, data, 10000, 100000)
        added = ipr["zoltsql"] - ipr["floor"]
        md += ["## Instructions per row (callgrind, SQLite streamed, slope from 10,000 to 100,000 rows)", "",
               "| floor | zoltsql | added by zoltsql |", "|---:|---:|---:|",
               "| %.0f | %.0f | %.0f (%.1f%%) |" % (ipr["floor"], ipr["zoltsql"], added, 100.0 * added / ipr["floor"]),
               ""]

    statements = None
    if not args.quick:
        log("SELECT and INSERT beside plain C and pyodbc (callgrind)")
        statements = statement_instructions(build, data)
        md += ["## SELECT and INSERT beside plain C and pyodbc (callgrind, SQLite)", "",
               "Instructions per command, the slope from 100 to 600 repeats: the library's zoltsqlx, plain C "
               "making the same ODBC calls (bench/statement_compare.cpp) and pyodbc's `cursor.execute` on a new "
               "cursor (bench/statement_pyodbc.py, the same statement text). SELECT: the benchmark query on "
               "cursor C1, opened again each time, SQLite streamed. INSERT: 2 KB with 20 markers "
               "(the same text for the other two as the substitution makes it).", "",
               "| command | zoltsql | plain C | pyodbc | plain C / zoltsql | pyodbc / zoltsql |",
               "|---|---:|---:|---:|---:|---:|"]
        for kind, title in (("select", "SELECT USING C1, five columns bound"),
                            ("insert", "INSERT of 2 KB with 20 markers")):
            z, c, p = (statements[(kind, k)] for k in ("zoltsql", "c", "pyodbc"))
            md.append("| %s | %.0f | %.0f | %.0f | **%.3f** | **%.2f** |" % (title, z, c, p, c / z, p / z))
        md.append("")

    log("command path")
    commands = command_benchmarks(build)
    md += ["## Command path (zoltsqlx over a driver manager that does no work)", ""]
    if commands is None:
        md += ["Not built.", ""]
    else:
        md += ["| command | ns per call (median of 5) | CPU ns | heap allocations per call |",
               "|---|---:|---:|---:|"]
        for c in commands:
            md.append("| %s | %.0f | %.0f | %g |" % (c["name"], c["ns"], c["cpu_ns"], c["allocations"]))
        md += ["", "SELECT allocates the cursor's column storage (one block for the arrays and the buffers); "
               "it is counted here to show that the allocation hook sees the library's allocations.", ""]
        lock = lock_share(commands, status["rows_per_s"])
        if lock is not None:
            md += ["The entry lock that serializes calls from several threads costs %.1f ns per call taken "
                   "uncontended: %.1f%% of a FETCH NEXT over the null driver manager, and %s of a FETCH of one "
                   "row from a real driver at the rates measured above." % (
                       lock["ns"], lock["null_share"],
                       ", ".join("%.2f%% (%s)" % (v, k) for k, v in lock["row_shares"].items()) or "none"), ""]

    md += ["## Targets", "",
           "Wall-time ratios move by several percent from run to run on a shared machine; the instruction "
           "count does not.", "", "| target | figure | met |", "|---|---|---|"]
    for title, b_a in status["b_a"].items():
        md.append("| zoltsql / floor >= 0.95, %s | %.3f | %s |" % (title, b_a, "yes" if b_a >= 0.95 else "no"))
    if ipr is not None:
        share = (ipr["zoltsql"] - ipr["floor"]) / ipr["floor"]
        md.append("| instructions zoltsql adds per row <= 5%% of the floor's (callgrind, unaffected by other load) "
                  "| %.1f%% | %s |" % (100 * share, "yes" if share <= 0.05 else "no"))
    for title, b_c in status["b_c"].items():
        md.append("| zoltsql / pyodbc > 1, %s | %.2f | %s |" % (title, b_c, "yes" if b_c > 1 else "no"))
    extras = list(status["extra_allocs"].values())
    md.append("| heap allocations added per fetch = 0 | %s | %s |" % (
        ", ".join(str(e) for e in extras), "yes" if all(e == 0 for e in extras) else "no"))
    if commands is not None:
        # SELECT builds the cursor's column storage; every other command must
        # allocate nothing.
        worst = max([c["allocations"] for c in commands if not c["name"].startswith("SELECT")] or [0])
        md.append("| heap allocations per command (all but SELECT) = 0 | %g | %s |" % (
            worst, "yes" if worst == 0 else "no"))
    lock = lock_share(commands, status["rows_per_s"]) if commands is not None else None
    if lock is not None and lock["row_shares"]:
        worst = max(lock["row_shares"].values())
        md.append("| entry lock per FETCH of a real driver's row < 1%% | %.2f%% | %s |" % (
            worst, "yes" if worst < 1 else "no"))
    if statements is not None:
        for kind, title, target in (("select", "SELECT", 0.98), ("insert", "INSERT with 20 markers", 0.95)):
            z, c, p = (statements[(kind, k)] for k in ("zoltsql", "c", "pyodbc"))
            md.append("| %s: plain C / zoltsql >= %.2f in instructions | %.3f | %s |" % (
                title, target, c / z, "yes" if c / z >= target else "no"))
            md.append("| %s: ahead of pyodbc (pyodbc / zoltsql > 1 in instructions) | %.2f | %s |" % (
                title, p / z, "yes" if p / z > 1 else "no"))
    if commands is not None:
        fetch = next((c for c in commands if c["name"].startswith("FETCH NEXT") and "traced" not in c["name"]), None)
        select = next((c for c in commands if c["name"].startswith("SELECT")), None)
        if fetch is not None:
            md.append("| FETCH over the null driver manager < 100 ns | %.0f ns | %s |" % (
                fetch["ns"], "yes" if fetch["ns"] < 100 else "no"))
        if select is not None:
            md.append("| SELECT's own heap allocations = 1 | %g | %s |" % (
                select["allocations"], "yes" if select["allocations"] <= 1 else "no"))
    growth, floor_growth = status["flat"]
    md.append("| memory flat from %s to %s rows | %s (floor %s) | %s |" % (
        "{:,}".format(sizes[0]), "{:,}".format(largest), mib(growth), mib(floor_growth),
        "yes" if growth <= floor_growth + 1024 else "no"))
    md.append("")

    text = "\n".join(md)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w") as f:
        f.write(text)
    print(text)
    # A full run is the figures of the documents; a quick one is not.
    if not args.quick:
        write_documents(text)


if __name__ == "__main__":
    main()
