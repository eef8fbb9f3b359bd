"""The library writer (common::library::apply) over large libraries of
realistic Japanese lines, next to reading them.

For libraries of 10,000 and 100,000 entries this times, each against a bare
json.load of the same file in plain Python in the same run (median of
several runs), one write of
  (a) a star set on one entry (the list window's star click),
  (b) one entry deleted,
  (c) one entry appended,
  (d) 4,000 entries replaced (bulk replacement),
through the writer alone (read at write time, change, serialise, atomic
write, the library handed back as plain data), and prints the ratios.
Goal: the window actions at most 1.0 x json.load at 100,000 entries (bulk
replacement 2.0); the writer alone well under that.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_library_write.py)
"""
import json
import os
import tempfile

from bench_generate import median_time
from japanese_lines import library

from _babblory_common_hooks import library as writer
from report import record

SIZES = (10_000, 100_000)
RUNS = 5
REPLACED = 4_000
GOALS = {"star": 1.0, "delete": 1.0, "append": 1.0, "replace 4,000": 2.0}


def load(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def cases(data):
    """(name, changes) of each write; each leaves the file as it found it
    or differing in one place, so the runs time the same work."""
    mid = len(data) // 2
    e = data[mid]
    step = len(data) // REPLACED
    picked = [(i, data[i]) for i in range(0, step * REPLACED, step)]
    return [
        ("star", lambda: [("set", mid, e, "star", (e["star"] + 1) % 6)]),
        ("delete", lambda: [("delete", mid, e)]),
        ("append", lambda: [("append", [{"text": "あたらしいセリフです", "initial": "あ", "vowel": "aaaii",
                                         "last_vowel": "u", "star": 3}])]),
        ("replace 4,000", lambda: [("replace", i, x, {**x, "text": x["text"] + "よ"}) for i, x in picked]),
    ]


def main():
    print(f"{'entries':>8} {'json.load (ms)':>15} {'write':>14} {'(ms)':>8} {'ratio':>6}")
    worst = {}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        for n in SIZES:
            data = library(n)
            text = json.dumps(data, ensure_ascii=False, indent=2)
            for name, changes in cases(data):
                times = []
                bases = []
                for _ in range(RUNS):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                    bases.append(median_time(lambda: load(path), 1))
                    made = changes()
                    times.append(median_time(lambda: writer.apply(path, made, "size"), 1))
                bases.sort()
                times.sort()
                base = bases[RUNS // 2]
                t = times[RUNS // 2]
                ratio = t / base
                print(f"{n:>8} {base * 1000:>15.1f} {name:>14} {t * 1000:>8.1f} {ratio:>6.2f}")
                record(f"library write: {name} / json.load", f"{n:,} entries", ratio,
                       f"<= {GOALS[name]} at {SIZES[-1]:,} (window action)")
                if n == SIZES[-1]:
                    worst[name] = ratio
    met = all(worst[name] <= GOALS[name] for name in worst)
    print(f"goal: the writer well under the window goals at {SIZES[-1]:,} entries -> {'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main()
