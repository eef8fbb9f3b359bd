"""Memory with every library window open, next to holding the library in
Python.

At 100,000 and 1,000,000 realistic lines (bench/japanese_lines.py), the peak
resident size of a child process that opens the list window
("セリフライブラリ") and the line button window ("セリフボタン") on the
library, reloads the list after another program changed the file (both
windows then read or follow it), re-rates a line in each window (each write
announced to the other) and opens a second line button window, against the
peak of a child that starts Tk, imports the reading dictionary (yomiwell) and
json.loads the same file. Goal: at most 1.4.

Each child runs once (a peak is not noisy the way a time is). Starts a
virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_memory.py)
"""
import json
import os
import subprocess
import sys
import tempfile

import japanese_lines
from virtual_screen import screen

from report import record

SIZES = (100_000, 1_000_000)
GOAL = 1.4
# The longest one child may run (at 1,000,000 lines it takes well under a minute).
CHILD_LIMIT = 900

# Tk, the reading dictionary and the library as json.load gives it.
BASELINE = """
import json, resource, sys, tkinter
root = tkinter.Tk()
root.withdraw()
import yomiwell
with open(sys.argv[1], encoding="utf-8") as f:
    data = json.load(f)
root.update()
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""

# Every library window open, a reload and a write in each.
WINDOWS = """
import json, os, resource, sys, tkinter
sys.path.insert(0, sys.argv[2])
from bench_line_keys import App
root = tkinter.Tk()
root.withdraw()
import yomiwell, line_keys, lore_shelf
path = sys.argv[1]
app = App(root, path)
shelf = lore_shelf.LoreShelf(app)

def opened(open_fn):
    before = set(root.winfo_children())
    open_fn()
    (win,) = [w for w in root.winfo_children() if w not in before]
    for _ in range(3):
        root.update()
    return win

def button(widget, text):
    for child in widget.winfo_children():
        try:
            if child.cget("text") == text:
                return child
        except tkinter.TclError:
            pass
        found = button(child, text)
        if found is not None:
            return found
    return None

lw = opened(shelf.show_text_list_window)
keys = opened(lambda: line_keys.show_line_keys_window(app))
# Another program appends a line: the list reads the file again.
with open(path, "rb") as f:
    raw = f.read()
with open(path, "wb") as f:
    f.write(raw[:-2] + ',\\n  {\\n    "text": "あたらしいセリフ",\\n    "star": 3\\n  }\\n]'.encode())
button(lw, "フィルタ全選択").invoke()
root.update()
# A re-rating in the list (announced to the buttons) and in the buttons
# (a right click on the first button: to ☆0, announced to the list).
def written(before):
    # Each write renames a new file over the old one.
    assert os.stat(path).st_ino != before, "the re-rating wrote nothing"
    return os.stat(path).st_ino

inode = os.stat(path).st_ino
for frame, item in lw.nametowidget("list_frame.rows_box.rows")._pool():
    if item is not None:
        frame.nametowidget("stars.star1").invoke()
        break
inode = written(inode)
root.update()
first = keys.nametowidget("rows_box.rows")
for frame, item in first._pool():
    btn = [w for w in frame.winfo_children() if w.winfo_name() == "b0"]
    if item is not None and btn:
        root.update()
        btn[0].event_generate("<Button-3>", x=5, y=5)
        break
root.update()
inode = written(inode)
second = opened(lambda: line_keys.show_line_keys_window(app))
root.update()
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


def peak_kib(script, path):
    here = os.path.dirname(os.path.abspath(__file__))
    try:
        out = subprocess.run([sys.executable, "-c", script, path, here], capture_output=True, text=True, check=True,
                             timeout=CHILD_LIMIT)
    except subprocess.TimeoutExpired:
        raise SystemExit(f"the measured child did not finish within {CHILD_LIMIT} s: stopped") from None
    return int(out.stdout.split()[-1])


def main():
    with screen(), tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        print("Peak memory with every library window open vs Tk + yomiwell + json.load (goal <= 1.4):")
        for n in SIZES:
            japanese_lines.write_library(path, n)
            size = os.path.getsize(path)
            base = peak_kib(BASELINE, path)
            windows = peak_kib(WINDOWS, path)
            ratio = windows / base
            print(f"  {n:>9,} lines ({size / 2**20:.0f} MiB file): windows {windows / 1024:.0f} MiB, "
                  f"Tk + yomiwell + json.load {base / 1024:.0f} MiB, ratio {ratio:.2f} (goal <= {GOAL})")
            record("memory, every library window open", f"{n:,} lines", ratio, f"<= {GOAL}")


if __name__ == "__main__":
    sys.exit(main())
