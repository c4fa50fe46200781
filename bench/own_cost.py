#!/usr/bin/python3
"""The instructions per row of each function, from two callgrind files of the
same contender at two row counts (the slope between them): every function of
the objects whose path matches OBJECT (default: the library itself), their
sum, and the sum over everything else.

  bench/own_cost.py SMALL.out SMALL_ROWS LARGE.out LARGE_ROWS [OBJECT-PATTERN]

run_benchmarks.py leaves its files in BUILD/bench-data as
callgrind.SOURCE.CONTENDER.ROWS.out."""
import re
import subprocess
import sys


def self_costs(path):
    """function -> (object, self instructions)."""
    out = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=no", path], check=True,
                         capture_output=True, text=True).stdout
    costs = {}
    for line in out.splitlines():
        # The object is the last bracket: a function's own may follow its
        # name ("[clone .part.0]"), and names a function of its own.
        m = re.match(r"^\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S.*) \[([^\]]*)\]$", line)
        if m:
            costs[m.group(2)] = (m.group(3), int(m.group(1).replace(",", "")))
    return costs


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    small, small_rows, large, large_rows = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    pattern = re.compile(sys.argv[5] if len(sys.argv) == 6 else r"libzoltsql")
    a, b = self_costs(small), self_costs(large)
    rows = large_rows - small_rows
    own, other = [], 0.0
    for function in set(a) | set(b):
        obj = (b.get(function) or a.get(function))[0]
        slope = (b.get(function, (obj, 0))[1] - a.get(function, (obj, 0))[1]) / rows
        if pattern.search(obj):
            own.append((slope, function))
        else:
            other += slope
    own.sort(reverse=True)
    for slope, function in own:
        if abs(slope) >= 0.5:
            print("%8.1f  %s" % (slope, function))
    print("%8.1f  the library's own, in all" % sum(s for s, _ in own))
    print("%8.1f  everything else" % other)


if __name__ == "__main__":
    main()
