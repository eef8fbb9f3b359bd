"""Opening the line button window, next to making plain buttons.

For libraries of 1,000 and 5,000 lines this times
  (a) line_keys.show_line_keys_window until the window is shown (its Tk
      events processed), and
  (b) creating the same number of plain ttk.Button widgets from Python in a
      new Toplevel, until its Tk events are processed,
and prints the ratio (a)/(b) for each size (median of several runs). Goal:
at most 1.5 at 5,000 lines.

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
import tkinter.ttk as ttk

import line_keys
from report import record

SIZES = (1_000, 5_000)
RUNS = 5
GOAL = 1.5
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんがぎぐげござじずぜぞ"


class Prefs:
    def get_window_geometry(self, name, default):
        return default

    def save_window_size(self, name, window):
        pass


class App:
    """What opening the window uses of the main window."""

    def __init__(self, root, json_file):
        self.root = root
        self.json_file = json_file
        self.prefs_ledger = Prefs()


def write_library(path, n, rng):
    entries = []
    for _ in range(n):
        text = "".join(rng.choice(KANA) for _ in range(rng.randint(2, 14)))
        entries.append({"text": text, "initial": text[0], "vowel": "a", "last_vowel": "a", "star": rng.randint(0, 5)})
    with open(path, "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=2)
    return [e["text"] for e in entries]


def open_window(root, app):
    before = set(root.winfo_children())
    line_keys.show_line_keys_window(app)
    (win,) = [w for w in root.winfo_children() if w not in before]
    root.update()
    return win


def plain_buttons(root, texts):
    top = tkinter.Toplevel(root)
    for text in texts:
        ttk.Button(top, text=text)
    root.update()
    return top


def median_time(fn, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        made = fn()
        times.append(time.perf_counter() - t0)
        made.destroy()
    return statistics.median(times)


def main():
    display = None
    if not os.environ.get("DISPLAY"):
        from pyvirtualdisplay import Display

        display = Display(visible=False, size=(1600, 1000))
        display.start()
    try:
        root = tkinter.Tk()
        root.withdraw()
        rng = random.Random(12)
        print(f"{'lines':>6} {'buttons (ms)':>13} {'window (ms)':>12} {'ratio':>6}")
        worst = 0.0
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "texts.json")
            for n in SIZES:
                texts = write_library(path, n, rng)
                app = App(root, path)
                open_window(root, app).destroy()        # warm up: styles, fonts, module state
                plain_buttons(root, texts).destroy()
                base = median_time(lambda: plain_buttons(root, texts), RUNS)
                window = median_time(lambda: open_window(root, app), RUNS)
                ratio = window / base
                worst = max(worst, ratio) if n == SIZES[-1] else worst
                print(f"{n:>6} {base * 1000:>13.1f} {window * 1000:>12.1f} {ratio:>6.2f}")
                record("line buttons open / plain buttons", f"{n:,} lines", ratio, f"<= {GOAL} at {SIZES[-1]:,}")
        print(f"goal: at most {GOAL} at {SIZES[-1]:,} lines -> {'met' if worst <= GOAL else 'NOT met'}")
        root.destroy()
    finally:
        if display is not None:
            display.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
