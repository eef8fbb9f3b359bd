"""The line library list window over large libraries, next to reading them.

For libraries of 1,000, 10,000 and 100,000 entries this times
  (a) LoreShelf.show_text_list_window until its first rows are drawn,
  (b) one rating filter click (a full reload) until the rows are drawn again,
each against a bare json.load of the same file in plain Python, and prints
the ratios (median of several runs). It also times
  (c) one scroll step (the scroll bar's "scroll 1 units") until the rows
      are brought in line, at 1,000 and at 100,000 entries,
and prints the ratio of the two. Goals: (a) and (b) at most 2 at 100,000
entries; (c) about 1 (the rows filled depend on the view, not the library).
The scroll-bar jump against a Listbox is in bench_scroll_list.py.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_list_window.py)
"""
import json
import os
import random
import statistics
import sys
import tempfile
import time
import tkinter

from bench_generate import median_time
from bench_line_keys import App, write_library
from virtual_screen import screen, wait_until

import lore_shelf
from report import record

SIZES = (1_000, 10_000, 100_000)
RUNS = 5
SCROLL_STEPS = 60
GOAL = 2.0


def load(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


def rows(win):
    """The rows the list shows (its pool rows filled with a line)."""
    return [frame for frame, i in win.nametowidget("list_frame.rows_box.rows")._pool() if i is not None]


def drawn(root, win):
    """Runs the event loop until the list shows rows."""
    root.update_idletasks()
    wait_until(root, lambda: rows(win), "the list window showed no rows")
    root.update_idletasks()


def open_window(root, shelf):
    before = set(root.winfo_children())
    shelf.show_text_list_window()
    (win,) = [w for w in root.winfo_children() if w not in before]
    drawn(root, win)
    return win


def button(win, text):
    stack = list(win.winfo_children())
    while stack:
        w = stack.pop()
        if isinstance(w, tkinter.Button) and w.cget("text") == text:
            return w
        stack.extend(w.winfo_children())
    raise LookupError(text)


def filter_click(root, win):
    button(win, "☆2").invoke()
    drawn(root, win)


def scroll_step_time(root, win):
    scroll = win.nametowidget("list_frame.rows_box.scroll").cget("command")
    win.tk.call(scroll, "moveto", 0.3)
    root.update()
    times = []
    for _ in range(SCROLL_STEPS):
        t0 = time.perf_counter()
        win.tk.call(scroll, "scroll", 1, "units")
        root.update()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    with screen():
        root = tkinter.Tk()
        root.withdraw()
        rng = random.Random(7)
        print(f"{'entries':>8} {'json.load (ms)':>15} {'open (ms)':>10} {'ratio':>6} {'filter (ms)':>12} {'ratio':>6}")
        worst = 0.0
        scroll = {}
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "texts.json")
            for n in SIZES:
                write_library(path, n, rng)
                shelf = lore_shelf.LoreShelf(App(root, path))
                open_window(root, shelf).destroy()      # warm up: fonts, module state, file cache
                base = median_time(lambda: load(path), RUNS)
                opened = []
                open_time = median_time(lambda: opened.append(open_window(root, shelf)), RUNS)
                win = opened.pop()
                for w in opened:
                    w.destroy()
                filter_time = median_time(lambda: filter_click(root, win), RUNS)
                if n in (SIZES[0], SIZES[-1]):
                    scroll[n] = scroll_step_time(root, win)
                win.destroy()
                a, b = open_time / base, filter_time / base
                if n == SIZES[-1]:
                    worst = max(a, b)
                print(f"{n:>8} {base * 1000:>15.1f} {open_time * 1000:>10.1f} {a:>6.2f} {filter_time * 1000:>12.1f} {b:>6.2f}")
                record("list window open / json.load", f"{n:,} entries", a, f"<= {GOAL} at {SIZES[-1]:,}")
                record("list window filter / json.load", f"{n:,} entries", b, f"<= {GOAL} at {SIZES[-1]:,}")
        small, large = scroll[SIZES[0]], scroll[SIZES[-1]]
        print(f"scroll step: {small * 1000:.2f} ms at {SIZES[0]:,}, {large * 1000:.2f} ms at {SIZES[-1]:,}, ratio {large / small:.2f}")
        record("list scroll step", f"{SIZES[-1]:,} / {SIZES[0]:,}", large / small, "about 1")
        print(f"goal: open and filter at most {GOAL} at {SIZES[-1]:,} entries -> {'met' if worst <= GOAL else 'NOT met'}")
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
