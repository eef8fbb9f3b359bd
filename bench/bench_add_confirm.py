"""The word confirmation dialog ("追加確認") of the add-lines window over many typed lines.

For 500 and 5,000 typed lines (realistic spoken lines, bench/japanese_lines.py,
one word a line) this times
  (a) the save in the add-lines window until the confirmation dialog is
      drawn (its Tk events processed), and
  (b) "いいえ" until the dialog is gone and the add-lines window's events are
      processed,
next to, in the same run,
  (c) the rows built plainly from Python the way the dialog used to build
      them (a frame, a number label and an Entry with its two variables per
      line, packed in one frame on a canvas) until drawn, and
  (d) a tkinter.Listbox holding the same lines, until drawn,
and prints the times and the ratios (a)/(c) and (a)/(d) (median of several
runs); (a)/(c) compares with the old way and is kept as history. Goal: (a)
within 1 s at 5,000 lines.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_add_confirm.py)
"""
import random
import statistics
import time
import tkinter

import japanese_lines
from virtual_screen import fresh_folder, screen
from report import record

import babblory

SIZES = (500, 5_000)
RUNS = 3
GOAL_SECONDS = 1.0


def lines(n):
    rng = random.Random(n)
    return [japanese_lines.line(rng) for _ in range(n)]


def find(win, cls, text=None, name=None):
    stack = list(win.winfo_children())
    while stack:
        w = stack.pop()
        if isinstance(w, cls) and (text is None or w.cget("text") == text) and (name is None or w.winfo_name() == name):
            return w
        stack.extend(w.winfo_children())
    raise LookupError(text or name)


def add_window(app):
    before = set(app.root.winfo_children())
    app.lore_shelf.open_add_text_window()
    (win,) = [w for w in app.root.winfo_children() if w not in before]
    find(win, tkinter.OptionMenu)["menu"].invoke(1)   # one word per line
    app.root.update()
    return win


def dialog_times(app, win, words):
    """(open, close) seconds: the save until the dialog is drawn, "いいえ"
    until it is gone."""
    text = win.nametowidget("input.text")
    text.delete("1.0", "end")
    text.insert("1.0", "\n".join(words))
    app.root.update()
    times = {}

    def wait_window(widget, window=None):
        dialog = window if window is not None else widget
        dialog.update()
        times["open"] = time.perf_counter() - t0
        t1 = time.perf_counter()
        find(dialog, tkinter.Button, "いいえ").invoke()
        win.update()
        times["close"] = time.perf_counter() - t1

    real = tkinter.Misc.wait_window
    tkinter.Misc.wait_window = wait_window
    try:
        t0 = time.perf_counter()
        find(win, tkinter.Button, "保存").invoke()
    finally:
        tkinter.Misc.wait_window = real
    return times["open"], times["close"]


def plain_rows_time(root, words):
    t0 = time.perf_counter()
    top = tkinter.Toplevel(root)
    top.geometry("560x640")
    canvas = tkinter.Canvas(top, highlightthickness=0)
    canvas.pack(side="left", fill="both", expand=True)
    inner = tkinter.Frame(canvas)
    canvas.create_window((0, 0), window=inner, anchor="nw")
    for i, word in enumerate(words):
        row = tkinter.Frame(inner)
        tkinter.BooleanVar(top, value=False)
        var = tkinter.StringVar(top, value=word)
        tkinter.Label(row, text=f"{i + 1:>3}.", width=4, anchor="e", font=("", 10)).pack(side="left", padx=(2, 2))
        tkinter.Entry(row, textvariable=var, font=("", 10), relief="flat", bd=1).pack(
            side="left", fill="x", expand=True, padx=(0, 6), pady=2)
        row.pack(fill="x", padx=4)
    top.update()
    elapsed = time.perf_counter() - t0
    top.destroy()
    root.update()
    return elapsed


def listbox_time(root, words):
    t0 = time.perf_counter()
    top = tkinter.Toplevel(root)
    top.geometry("560x640")
    box = tkinter.Listbox(top, font=("", 10))
    box.pack(fill="both", expand=True)
    box.insert("end", *words)
    top.update()
    elapsed = time.perf_counter() - t0
    top.destroy()
    root.update()
    return elapsed


def main():
    with screen(), fresh_folder():
        root = tkinter.Tk()
        root.withdraw()
        app = babblory.BabbloryApp(root)
        win = add_window(app)
        dialog_times(app, win, lines(20))    # warm up: fonts, module state
        print(f"{'lines':>6} {'plain rows (ms)':>16} {'Listbox (ms)':>13} {'open (ms)':>10} {'close (ms)':>11} "
              f"{'/plain':>7} {'/Listbox':>9}")
        for n in SIZES:
            words = lines(n)
            runs = [dialog_times(app, win, words) for _ in range(RUNS)]
            opened = statistics.median(o for o, _ in runs)
            closed = statistics.median(c for _, c in runs)
            plain = statistics.median(plain_rows_time(root, words) for _ in range(RUNS))
            listbox = statistics.median(listbox_time(root, words) for _ in range(RUNS))
            print(f"{n:>6} {plain * 1000:>16.1f} {listbox * 1000:>13.1f} {opened * 1000:>10.1f} {closed * 1000:>11.1f} "
                  f"{opened / plain:>7.3f} {opened / listbox:>9.2f}")
            record("word confirm dialog open / plain rows", f"{n:,} lines", opened / plain, history=True)
            record("word confirm dialog open / Listbox", f"{n:,} lines", opened / listbox)
            if n == SIZES[-1]:
                verdict = "met" if opened <= GOAL_SECONDS else "missed"
                print(f"goal: open within {GOAL_SECONDS:.0f} s at {n:,} lines: {opened:.3f} s ({verdict})")
        root.destroy()


if __name__ == "__main__":
    main()
