"""pyodbc's cursor.execute repeated, for callgrind to count beside the
library's zoltsqlx and plain C (bench/statement_compare.cpp).

    python3 bench/statement_pyodbc.py select|insert CONNECTION-STRING N [INSERT-TEXT-FILE]

select: the benchmark table's SELECT on a new cursor each time (its rows
not fetched, as the others fetch none).  insert: the INSERT text as the
library's substitution makes it, from the file.
"""
import sys

import pyodbc


def main():
    mode, connection, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    db = pyodbc.connect(connection, autocommit=True)
    if mode == "select":
        text = "SELECT id, name, amount, note, price FROM bench_rows"
    else:
        with open(sys.argv[4]) as f:
            text = f.read().rstrip("\n")
    for _ in range(n):
        cursor = db.cursor()
        cursor.execute(text)
        cursor.close()
    db.close()


if __name__ == "__main__":
    main()
