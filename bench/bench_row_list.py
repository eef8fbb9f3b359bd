"""A scroll-bar jump on the common pooled row list, next to a tkinter.Listbox.

For 10,000 and 100,000 items this times, in the same run,
  (a) the kit's list window (_babblory_common_hooks.window_kit.open_row_list: a label and
      a button per row) with its view moved to random fractions through its
      scroll bar's command, every step followed by update(), and
  (b) a tkinter.Listbox holding the same texts, moved to the same fractions
      with yview_moveto and update(),
and prints both and the ratio (a)/(b) (median of several runs). Goal: at the
floor of the rows' widgets (bench/README.md), no number.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_row_list.py)
"""
import random
import statistics
import time
import tkinter

from _babblory_common_hooks import window_kit as kit
from virtual_screen import screen
from report import record

SIZES = (10_000, 100_000)
STEPS = 200
RUNS = 5


class Owner:
    def __init__(self, root):
        self.root = root


def row_list_time(root, owner, fractions):
    scroll = owner._rows_win.nametowidget("rows_box.scroll").cget("command")
    t0 = time.perf_counter()
    for f in fractions:
        root.call(scroll, "moveto", repr(f))
        root.update()
    return (time.perf_counter() - t0) / len(fractions)


def listbox_time(root, listbox, fractions):
    t0 = time.perf_counter()
    for f in fractions:
        listbox.yview_moveto(f)
        root.update()
    return (time.perf_counter() - t0) / len(fractions)


def main():
    rng = random.Random(11)
    with screen():
        root = tkinter.Tk()
        print(f"{'items':>8} {'Listbox (ms)':>13} {'row list (ms)':>14} {'ratio':>6}")
        for n in SIZES:
            owner = Owner(root)
            kit.open_row_list(owner, n)
            top = tkinter.Toplevel(root)
            listbox = tkinter.Listbox(top, width=40, height=10)
            listbox.insert("end", *(f"項目 {i}" for i in range(n)))
            listbox.pack(fill="both", expand=True)
            root.update()
            rows, boxes = [], []
            for _ in range(RUNS):
                fractions = [rng.random() for _ in range(STEPS)]
                rows.append(row_list_time(root, owner, fractions))
                boxes.append(listbox_time(root, listbox, fractions))
            ours, theirs = statistics.median(rows), statistics.median(boxes)
            print(f"{n:>8,} {theirs * 1000:>13.2f} {ours * 1000:>14.2f} {ours / theirs:>6.2f}")
            record("row list jump / Listbox", f"{n:,} items", ours / theirs, "at the floor of its widgets")
            owner._rows_win.destroy()
            top.destroy()
        root.destroy()


if __name__ == "__main__":
    main()
