"""The bridge a user would pick otherwise: pyodbc, a fetchone loop over the
same query.  Prints one line of JSON: rows and seconds.

    python3 fetch_pyodbc.py CONNECTION-STRING
"""
import json
import sys
import time

import pyodbc

QUERY = "SELECT id, name, amount, note, price FROM bench_rows"


def peak_rss_kib():
    """VmHWM: unlike the rusage figure it starts afresh at exec, so a child
    forked from a large parent does not report the parent's peak."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    connection = pyodbc.connect(sys.argv[1], autocommit=True)
    # Character data as 8-bit text (SQL_C_CHAR), as the other contenders take
    # it; ANSI drivers such as psqlODBC's offer nothing else.
    connection.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
    connection.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8")
    connection.setencoding(encoding="utf-8")
    cursor = connection.cursor()
    start = time.monotonic()
    cpu_start = time.process_time()
    cursor.execute(QUERY)
    rows = 0
    last = None
    row = cursor.fetchone()
    while row is not None:
        rows += 1
        last = row
        row = cursor.fetchone()
    seconds = time.monotonic() - start
    cpu = time.process_time() - cpu_start
    if rows and last[0] != rows:
        sys.exit("pyodbc: last id %r after %d rows" % (last[0], rows))
    connection.close()
    print(json.dumps({"contender": "pyodbc", "rows": rows, "seconds": round(seconds, 6), "cpu_seconds": round(cpu, 6),
                      "peak_rss_kib": peak_rss_kib()}))


if __name__ == "__main__":
    main()
