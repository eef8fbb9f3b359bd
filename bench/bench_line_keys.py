"""The line button window over large libraries, next to a Listbox and to
reading the file.

  (a) A scroll-bar jump: the view moved to a random fraction (the scroll
      bar's "moveto") until the rows are drawn, at 10,000 and 100,000 lines,
      against a tkinter.Listbox of the same size holding the same texts,
      moved to the same fractions in the same run. Goal: at the floor of
      the rows' widgets (bench/README.md).
  (b) Opening the window at 100,000 lines until its first rows are drawn,
      against a bare json.load of the same file. Goal: at most 1.3.
Each time is the median of several runs; the lines are realistic spoken
lines (bench/japanese_lines.py).

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_line_keys.py)
"""
import json
import os
import random
import statistics
import sys
import tempfile
import time
import tkinter

import japanese_lines
from virtual_screen import screen, wait_until

import line_keys
from report import record

JUMP_SIZES = (10_000, 100_000)
OPEN_SIZE = 100_000
RUNS = 5
JUMPS = 40
# A jump redraws every widget of the rows it shows (bench/README.md).
JUMP_GOAL = "at the floor of its widgets"
OPEN_GOAL = 1.3
GEOMETRY = "560x520"


class Prefs:
    def get_window_geometry(self, name, default):
        return GEOMETRY

    def save_window_size(self, name, window):
        pass


class App:
    """What opening the window uses of the main window."""

    def __init__(self, root, json_file):
        self.root = root
        self.json_file = json_file
        self.prefs_ledger = Prefs()


def write_library(path, n, rng):
    """Writes n realistic lines as texts.json (as the app writes it) and
    returns their texts; bench_list_window uses it too."""
    entries = [japanese_lines.entry(rng) for _ in range(n)]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=2)
    return [e["text"] for e in entries]


def load(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def drawn(root, win):
    """Runs the event loop until the list has placed rows."""
    view = win.nametowidget("rows_box.rows")
    wait_until(root, lambda: any(item is not None for _, item in view._pool()),
               "the line button window placed no rows")
    root.update_idletasks()


def open_window(root, app):
    before = set(root.winfo_children())
    line_keys.show_line_keys_window(app)
    (win,) = [w for w in root.winfo_children() if w not in before]
    drawn(root, win)
    return win


def median_time(fn, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def jump_times(root, move, fractions):
    """The median time of move(f) plus drawing, over the fractions."""
    times = []
    for f in fractions:
        t0 = time.perf_counter()
        move(f)
        root.update()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def listbox_window(root, texts):
    top = tkinter.Toplevel(root)
    top.geometry(GEOMETRY)
    box = tkinter.Listbox(top)
    box.pack(fill="both", expand=True)
    box.insert("end", *texts)
    root.update()
    return top, box


def main():
    with screen():
        root = tkinter.Tk()
        root.withdraw()
        rng = random.Random(24)
        results = []
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "texts.json")
            print(f"(a) scroll-bar jump, median of {JUMPS}")
            print(f"{'lines':>8} {'Listbox (ms)':>13} {'window (ms)':>12} {'ratio':>6}")
            for n in JUMP_SIZES:
                texts = write_library(path, n, rng)
                fractions = [rng.random() for _ in range(JUMPS)]
                top, box = listbox_window(root, texts)
                base = jump_times(root, box.yview_moveto, fractions)
                top.destroy()
                win = open_window(root, App(root, path))
                scroll = win.nametowidget("rows_box.scroll").cget("command")
                jump_times(root, lambda f: win.tk.call(scroll, "moveto", f), fractions[:5])   # warm up
                jump = jump_times(root, lambda f: win.tk.call(scroll, "moveto", f), fractions)
                win.destroy()
                ratio = jump / base
                print(f"{n:>8} {base * 1000:>13.2f} {jump * 1000:>12.2f} {ratio:>6.2f}")
                record("line buttons scroll-bar jump / Listbox", f"{n:,} lines", ratio, JUMP_GOAL)

            write_library(path, OPEN_SIZE, rng)
            app = App(root, path)
            open_window(root, app).destroy()        # warm up: styles, fonts, module state, file cache
            base = median_time(lambda: load(path), RUNS)
            opened = []
            window = median_time(lambda: opened.append(open_window(root, app)), RUNS)
            for w in opened:
                w.destroy()
            ratio = window / base
            results.append(ratio <= OPEN_GOAL)
            print(f"(b) opening at {OPEN_SIZE:,} lines: json.load {base * 1000:.1f} ms, "
                  f"window {window * 1000:.1f} ms, ratio {ratio:.2f}")
            record("line buttons open / json.load", f"{OPEN_SIZE:,} lines", ratio, f"<= {OPEN_GOAL}")
        print(f"goals: jump {JUMP_GOAL}, open at most {OPEN_GOAL} -> {'met' if all(results) else 'NOT met'}")
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
