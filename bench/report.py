"""The ratios of all benchmarks in one table.

Each benchmark prints its own figures and hands every ratio it prints to
`record`; `bench/run_all.py` (what `make bench` runs) runs every
bench/bench_*.py three times and prints the table of all recorded ratios at
the end, each as the min, median and max of its runs. A benchmark run on its
own records nothing."""
import json
import os

ENV = "BABBLORY_BENCH_REPORT"


def record(benchmark, case, ratio, goal="", history=False):
    """One ratio: `benchmark` names what is timed against what ("<timed> /
    <baseline>"), `case` the size or variant, `goal` the target the ratio is
    held to ("" when it has none). A `history` ratio compares with an earlier
    way of doing the same thing rather than with a baseline of comparable
    work; the table lists it apart, with no goal."""
    path = os.environ.get(ENV)
    if not path:
        return
    row = {"benchmark": benchmark, "case": case, "ratio": ratio, "goal": goal}
    if history:
        row["history"] = True
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(row, ensure_ascii=False) + "\n")
