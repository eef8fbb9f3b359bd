"""A scroll-bar jump in the line library list window, next to a tkinter.Listbox.

For libraries of 10,000 and 100,000 spoken lines (bench/japanese_lines.py,
every line listed at opening) this times, in the same run,
  (a) the list window (LoreShelf.show_text_list_window) with its view moved
      to random fractions through its scroll bar's command, each jump
      followed by update() (the rows filled, placed and drawn), and
  (b) a tkinter.Listbox of the same size holding the same texts, moved to
      the same fractions through its scroll bar's command (yview moveto)
      and update(),
and prints both per jump and the ratio (a)/(b) (median of several runs).
Goal: at the floor of the rows' widgets (bench/README.md), no number.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_scroll_list.py)
"""
import os
import random
import statistics
import sys
import tempfile
import time
import tkinter

from bench_line_keys import App
from japanese_lines import write_library
from virtual_screen import screen

import lore_shelf
from report import record

SIZES = (10_000, 100_000)
JUMPS = 150
RUNS = 5
# A jump redraws every widget of the rows it shows, where a Listbox draws
# one: the ratio is held at what redrawing those widgets costs, not to a
# number (bench/README.md).
JUMP_GOAL = "at the floor of its widgets"
GEOMETRY = "960x620"


def open_list_window(root, path):
    before = set(root.winfo_children())
    lore_shelf.LoreShelf(App(root, path)).show_text_list_window()
    (win,) = [w for w in root.winfo_children() if w not in before]
    root.update()
    return win


def open_listbox(root, texts, height):
    top = tkinter.Toplevel(root)
    top.geometry(GEOMETRY)
    bar = tkinter.Scrollbar(top)
    bar.pack(side="right", fill="y")
    box = tkinter.Listbox(top, yscrollcommand=bar.set, font=("", 10))
    box.pack(side="left", fill="both", expand=True)
    bar.configure(command=box.yview)
    box.insert("end", *texts)
    root.update()
    # the same height as the list window's view
    top.geometry(f"960x{top.winfo_height() - box.winfo_height() + height}")
    root.update()
    return top, bar


def jump_time(root, command, fractions):
    """Seconds per jump: the scroll bar's command to each fraction, then update()."""
    call = root.tk.call
    t0 = time.perf_counter()
    for f in fractions:
        call(command, "moveto", f)
        root.update()
    return (time.perf_counter() - t0) / len(fractions)


def shown_top(win):
    """The first item the list window shows in full (a check, not timed)."""
    view = win.nametowidget("list_frame.rows_box.rows")
    return min(i for frame, i in view._pool() if i is not None and int(frame.place_info()["y"]) >= 0)


def main():
    rng = random.Random(24)
    with screen():
        root = tkinter.Tk()
        root.withdraw()
        print(f"{'lines':>8} {'Listbox (ms)':>13} {'list window (ms)':>17} {'ratio':>6}")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "texts.json")
            for n in SIZES:
                texts = write_library(path, n, seed=n, stars=(3, 4, 5))  # all listed by the default filters
                win = open_list_window(root, path)
                view = win.nametowidget("list_frame.rows_box.rows")
                win_scroll = win.nametowidget("list_frame.rows_box.scroll").cget("command")
                top, bar = open_listbox(root, texts, view.winfo_height())
                box_scroll = bar.cget("command")
                list_times, box_times = [], []
                for _ in range(RUNS):
                    fractions = [round(rng.random(), 6) for _ in range(JUMPS)]
                    list_times.append(jump_time(root, win_scroll, fractions))
                    box_times.append(jump_time(root, box_scroll, fractions))
                # the rows really followed the last jump
                expected = min(n - view.winfo_height() // 30, int(fractions[-1] * n * 30) // 30)
                assert abs(shown_top(win) - expected) <= 1, (shown_top(win), expected)
                a, b = statistics.median(list_times), statistics.median(box_times)
                ratio = a / b
                print(f"{n:>8} {b * 1000:>13.2f} {a * 1000:>17.2f} {ratio:>6.2f}")
                record("list window scroll-bar jump / Listbox", f"{n:,} lines", ratio, JUMP_GOAL)
                win.destroy()
                top.destroy()
        print(f"goal: {JUMP_GOAL} (bench/README.md)")
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
