"""Opening the replacement confirmation dialog, next to building its rows plainly.

For 50, 5,000 and 50,000 replacement candidates this times
  (a) LoreShelf._show_replace_confirm_dialog until the dialog is shown (its Tk
      events processed), and
  (b) building one row per candidate from Python the plain way (a frame with
      three labels each, packed in one frame in a new Toplevel), until its Tk
      events are processed,
and prints both and the ratio (a)/(b) for each size (median of several runs;
it compares with the old way and is kept as history), then the full bulk
replacement search over a library of 100,000 realistic lines
(bench/japanese_lines.py) next to a bare json.load of the same file.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_bulk_replace_confirm.py)
"""
import json
import os
import random
import statistics
import tempfile
import time
import tkinter

import japanese_lines
from lore_shelf import LoreShelf
from virtual_screen import screen
from report import record

SIZES = (50, 5_000, 50_000)
PLAIN_LIMIT = 5_000      # the plain build takes too long beyond this
RUNS = 3
LIBRARY_SIZE = 100_000


def candidates(n):
    rng = random.Random(n)
    out = []
    for i in range(n):
        line = japanese_lines.line(rng)
        out.append({"entry": {}, "original": "太郎" + line, "new_text": "＃主人公A＃" + line, "idx": i})
    return out


def dialog_time(root, shelf, items):
    """Seconds from the call until the dialog is on screen."""
    parent = tkinter.Toplevel(root)
    parent.update()
    shown = {}

    def wait_window(widget, window=None):
        dialog = window if window is not None else widget
        dialog.update()
        shown["at"] = time.perf_counter()
        dialog.destroy()

    real = tkinter.Misc.wait_window
    tkinter.Misc.wait_window = wait_window
    try:
        t0 = time.perf_counter()
        shelf._show_replace_confirm_dialog(parent, items)
    finally:
        tkinter.Misc.wait_window = real
        parent.destroy()
    return shown["at"] - t0


def plain_time(root, items):
    t0 = time.perf_counter()
    top = tkinter.Toplevel(root)
    inner = tkinter.Frame(top)
    inner.pack(fill="both", expand=True)
    for c in items:
        row = tkinter.Frame(inner)
        row.pack(fill="x", padx=2, pady=1)
        for text, width in ((c["original"], 38), ("→", 3), (c["new_text"], 38)):
            tkinter.Label(row, text=text, width=width, anchor="w").pack(side="left")
    top.update()
    elapsed = time.perf_counter() - t0
    top.destroy()
    return elapsed


def search_times(root, rng):
    """(pass, json.load) seconds over one library: the pass reads the file and
    finds every changed line, the dialog answering at once."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        library = []
        for i in range(LIBRARY_SIZE):
            entry = japanese_lines.entry(rng)
            if i % 10 == 0:
                entry["text"] = "太郎" + entry["text"]
            library.append(entry)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(library, f, ensure_ascii=False, indent=2)

        class App:
            pass

        app = App()
        app.root, app.json_file, app.text_gen = root, path, None
        shelf = LoreShelf(app)
        found = []
        shelf._show_replace_confirm_dialog = lambda parent, c: found.append(len(c))
        shelf.show_replace_window()
        win = root.winfo_children()[-1]
        win.nametowidget("fixed.row0.source").insert(0, "太郎")
        confirm = [w for w in win.nametowidget("!frame").winfo_children()][0]
        passes, loads = [], []
        for _ in range(RUNS):
            t0 = time.perf_counter()
            confirm.invoke()
            passes.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            with open(path, encoding="utf-8") as f:
                json.load(f)
            loads.append(time.perf_counter() - t0)
        win.destroy()
        assert found == [LIBRARY_SIZE // 10] * RUNS
        return statistics.median(passes), statistics.median(loads)


def main():
    with screen():
        root = tkinter.Tk()
        root.withdraw()

        class App:
            pass

        app = App()
        app.root = root
        shelf = LoreShelf(app)
        dialog_time(root, shelf, candidates(10))     # warm up: fonts, module state
        print(f"{'rows':>6} {'plain rows (ms)':>16} {'dialog (ms)':>12} {'ratio':>6}")
        for n in SIZES:
            items = candidates(n)
            dialog = statistics.median(dialog_time(root, shelf, items) for _ in range(RUNS))
            if n <= PLAIN_LIMIT:
                plain = statistics.median(plain_time(root, items) for _ in range(RUNS))
                print(f"{n:>6} {plain * 1000:>16.1f} {dialog * 1000:>12.1f} {dialog / plain:>6.3f}")
                record("replace dialog / plain rows", f"{n:,} rows", dialog / plain, history=True)
            else:
                print(f"{n:>6} {'-':>16} {dialog * 1000:>12.1f} {'-':>6}")
        passed, loaded = search_times(root, random.Random(7))
        print(f"search over {LIBRARY_SIZE:,} entries: {passed * 1000:.1f} ms, json.load {loaded * 1000:.1f} ms, "
              f"ratio {passed / loaded:.2f}")
        record("replace search / json.load", f"{LIBRARY_SIZE:,} entries", passed / loaded)
        root.destroy()


if __name__ == "__main__":
    main()
