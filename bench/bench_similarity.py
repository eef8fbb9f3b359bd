"""Similarity checks over the line library, next to reading the library, on
realistic Japanese lines (bench/japanese_lines.py: nouns, verbs and
adjectives joined by particles, 5 to 40 characters, kanji and kana).

(a) Duplicate check: 20 new lines (some already in the library, some one
    edit away from a library line, the rest new) against libraries of 1,000,
    10,000 and 100,000 entries with LoreShelf.check_duplicate_and_similar.
(b) Library-wide grouping at 80 % over the distinct lines of 4 characters or
    more, through the grouping core (lore_shelf._similarity), on libraries of
    10,000, 100,000 and 1,000,000 lines.
(c) The library-wide check end to end, as the user sees it: from the click
    that starts it (parameters given: 4 characters, 80 %) until its review
    window shows, the library read, its exact duplicates merged and written,
    and the lines grouped on the way. Each run is a child process of its own,
    which also gives its peak memory (VmHWM, else ru_maxrss); json.load of the same file
    is measured the same way, in a child of its own, in the same run.
    Window figures, under a virtual screen when no display is set.

Every figure is the median of three runs, printed with the smallest and the
largest; the ratio to json.load pairs each run with the json.load run of the
same round. A round of the 1,000,000-line library takes about half a minute
((b) and (c) together, besides writing the library), so `make bench` runs it
once (its table rows say "1 run"); `--large` runs it three times like the
others.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_similarity.py [--large])
"""
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from japanese_lines import line as japanese_line  # noqa: E402
from japanese_lines import write_library  # noqa: E402
from report import record  # noqa: E402

CHECK_SIZES = (1_000, 10_000, 100_000)
SIZES = (10_000, 100_000, 1_000_000)
LARGE = 1_000_000
RUNS = 3
NEW_LINES = 20
THRESHOLD = 0.8
MIN_CHARS = 4
END_TO_END_GOAL = "<= 8 at 1,000,000"
# The longest the check may take to show its review window, and a child
# process its whole run (reading, the check, its window).
CHECK_LIMIT = 600
CHILD_LIMIT = 900
MEMORY_GOAL = "<= 2 at 1,000,000"


def spread(values):
    """median, min, max"""
    return statistics.median(values), min(values), max(values)


def fmt(values, scale=1.0, unit=""):
    med, lo, hi = spread([v * scale for v in values])
    return f"{med:.2f}{unit} ({lo:.2f}-{hi:.2f})"


def load(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def edit(text, rng):
    """text with one character replaced, inserted or deleted."""
    chars = list(text)
    at = rng.randrange(len(chars))
    kind = rng.random()
    if kind < 0.5:
        chars[at] = rng.choice("あかさたなはまやらわ")
    elif kind < 0.75:
        chars.insert(at, rng.choice("あかさたなはまやらわ"))
    else:
        del chars[at]
    return "".join(chars)


def new_lines(texts, rng):
    picked = [rng.choice(texts) for _ in range(NEW_LINES // 4)]
    near = [edit(rng.choice(texts), rng) for _ in range(NEW_LINES // 4)]
    fresh = [japanese_line(rng) for _ in range(NEW_LINES - len(picked) - len(near))]
    return picked + near + fresh


def bench_check(folder):
    from lore_shelf import LoreShelf

    shelf = LoreShelf(None)
    path = os.path.join(folder, "check.json")
    rng = random.Random(20240611)
    print("(a) duplicate check of 20 new lines: median (min-max) of 3 rounds")
    print(f"{'entries':>9}  {'json.load':>22}  {'check':>22}  {'ratio':>18}  {'dup/near/valid':>15}")
    for n in CHECK_SIZES:
        texts = write_library(path, n, seed=n)
        words = new_lines(texts, rng)
        data = load(path)
        valid, dups, near = shelf.check_duplicate_and_similar(words, data)
        loads, checks = [], []
        for _ in range(RUNS):
            loads.append(timed(lambda: load(path))[0])
            checks.append(timed(lambda: shelf.check_duplicate_and_similar(words, data))[0])
        ratios = [c / t for c, t in zip(checks, loads)]
        counts = f"{len(dups)}/{len(near)}/{len(valid)}"
        print(f"{n:>9,}  {fmt(loads, 1000, 'ms'):>22}  {fmt(checks, 1000, 'ms'):>22}  {fmt(ratios):>18}  {counts:>15}")
        record("duplicate check of 20 / json.load", f"{n:,} entries", spread(ratios)[0])


def bench_groups(folder, large):
    from lore_shelf import _similarity

    path = os.path.join(folder, "groups.json")
    print(f"(b) grouping core at {THRESHOLD:.0%}, distinct lines of {MIN_CHARS} characters or more: "
          "median (min-max)")
    print(f"{'entries':>9}  {'json.load':>22}  {'grouping':>22}  {'ratio':>18}  {'groups':>7}")
    medians = {}
    for n in SIZES:
        write_library(path, n)
        data = load(path)
        texts = [t for t in dict.fromkeys(e["text"] for e in data) if len(t) >= MIN_CHARS]
        del data
        runs = RUNS if n < LARGE or large else 1
        loads, groupings, found = [], [], 0
        for _ in range(runs):
            loads.append(timed(lambda: load(path))[0])
            t, groups = timed(lambda: _similarity.groups(texts, THRESHOLD))
            groupings.append(t)
            found = len(groups)
        ratios = [g / t for g, t in zip(groupings, loads)]
        medians[n] = spread(groupings)[0]
        note = "" if runs == RUNS else "  (1 run)"
        print(f"{n:>9,}  {fmt(loads, 1000, 'ms'):>22}  {fmt(groupings, 1000, 'ms'):>22}  {fmt(ratios):>18}  "
              f"{found:>7}{note}")
        record("similarity grouping / json.load", f"{n:,} entries" + note, spread(ratios)[0])
    print(f"grouping time 1,000,000 / 100,000 entries: {medians[1_000_000] / medians[100_000]:.1f}x "
          "(linear: 10x, all pairs: 100x)")
    record("similarity grouping growth", "1,000,000 / 100,000", medians[1_000_000] / medians[100_000], "about 10")


# ---- (c): one run per child process ---------------------------------------------------


def child(mode, path):
    """Runs one measurement in this process and prints it as JSON: the time
    and the peak memory of the whole process."""
    if mode == "load":
        elapsed, _ = timed(lambda: load(path))
        print(json.dumps({"time": elapsed, "peak": peak_bytes()}))
        return
    import tkinter
    import tkinter.messagebox

    from fakes import FakePrefs
    from lore_shelf import LoreShelf
    from virtual_screen import screen

    class App:
        """The main window as the check uses it (tests/check_support.py
        has one too, but importing it brings pytest's memory along)."""

        def __init__(self, root):
            self.root, self.json_file, self.prefs_ledger = root, path, FakePrefs()
            self.callback_errors = []
            root.report_callback_exception = lambda *exc: self.callback_errors.append(exc[1])

    def windows_titled(root, test):
        return [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel) and test(w.title())]

    shown = []
    # The merge message would wait for a click.
    tkinter.messagebox.showinfo = lambda *args, **kw: shown.append(args[0]) or "ok"
    with screen():
        root = tkinter.Tk()
        root.update()
        app = App(root)
        shelf = LoreShelf(app)
        shelf._ask_similarity_params = lambda parent=None: (MIN_CHARS, THRESHOLD)
        start = time.perf_counter()
        shelf.show_similarity_check_window()
        held = time.perf_counter() - start
        while True:
            windows = windows_titled(root, lambda title: title.endswith(" グループ検出"))
            if windows and windows[0].winfo_ismapped():
                break
            running = windows_titled(root, lambda title: title == "全件類似チェック — 実行中")
            assert windows or running, f"the check ended without a review window: {shown}"
            if time.perf_counter() - start > CHECK_LIMIT:
                raise SystemExit(f"the check showed no review window within {CHECK_LIMIT} s: stopped waiting")
            root.update()
            time.sleep(0.002)
        elapsed = time.perf_counter() - start
        assert app.callback_errors == [], app.callback_errors
        print(json.dumps({"time": elapsed, "held": held, "peak": peak_bytes(), "title": windows[0].title()}))


def peak_bytes():
    """The peak resident memory of this process. VmHWM belongs to the
    process's own memory since its exec; ru_maxrss would also count what the
    parent held when it forked this child."""
    try:
        with open("/proc/self/status", encoding="ascii") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def in_child(mode, path):
    try:
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", mode, path],
                             capture_output=True, text=True, check=False, timeout=CHILD_LIMIT)
    except subprocess.TimeoutExpired:
        raise SystemExit(f"the {mode} child did not finish within {CHILD_LIMIT} s: stopped") from None
    if out.returncode != 0:
        raise RuntimeError(f"child {mode} failed:\n{out.stderr}")
    return json.loads(out.stdout.strip().splitlines()[-1])


def bench_end_to_end(folder, large):
    path = os.path.join(folder, "texts.json")
    kept = os.path.join(folder, "kept.json")
    print("(c) library-wide check, click until its review window shows, each run a process of its own:")
    print("    median (min-max) of the time, its ratio to json.load, and the ratio of the peak memories")
    print(f"{'entries':>9}  {'json.load':>22}  {'check':>22}  {'ratio':>18}  {'peak ratio':>18}  {'Tk held':>9}")
    for n in SIZES:
        write_library(kept, n)
        runs = RUNS if n < LARGE or large else 1
        loads, checks = [], []
        for _ in range(runs):
            shutil.copyfile(kept, path)   # the merge of a run rewrites it
            loads.append(in_child("load", path))
            checks.append(in_child("check", path))
        ratios = [c["time"] / t["time"] for c, t in zip(checks, loads)]
        peaks = [c["peak"] / t["peak"] for c, t in zip(checks, loads)]
        held = statistics.median(c["held"] for c in checks)
        note = "" if runs == RUNS else "  (1 run)"
        print(f"{n:>9,}  {fmt([t['time'] for t in loads], 1000, 'ms'):>22}  "
              f"{fmt([c['time'] for c in checks], 1000, 'ms'):>22}  {fmt(ratios):>18}  {fmt(peaks):>18}  "
              f"{held * 1000:>7.1f}ms{note}")
        print(f"{'':>9}  peak memory: json.load {fmt([t['peak'] for t in loads], 1e-6, ' MB')}, "
              f"check {fmt([c['peak'] for c in checks], 1e-6, ' MB')}; {checks[0]['title']}")
        record("check click to review window / json.load", f"{n:,} entries" + note, spread(ratios)[0],
               END_TO_END_GOAL if n == LARGE else "")
        record("check peak memory / json.load's", f"{n:,} entries" + note, spread(peaks)[0],
               MEMORY_GOAL if n == LARGE else "")


def main(argv):
    if argv[:1] == ["--child"]:
        child(argv[1], argv[2])
        return 0
    large = "--large" in argv
    with tempfile.TemporaryDirectory() as folder:
        bench_check(folder)
        print()
        bench_groups(folder, large)
        print()
        bench_end_to_end(folder, large)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
