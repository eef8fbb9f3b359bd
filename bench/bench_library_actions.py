"""Library changes in the windows over large libraries of realistic Japanese
lines, end to end from the click to the window showing the result.

For libraries of 10,000 and 100,000 entries (bench/japanese_lines.py) this
times, each against a bare json.load of the same file in plain Python in the
same run (median of several runs):
  star     a star click in the list window,
  edit     the edit dialog's "保存" until the list is drawn again,
  delete   one picked line deleted ("はい" answered) until the list is drawn again,
  add      one line added in the add window ("保存" -> "はい"),
  filter   a rating filter click in the list window,
  rerate   a line dragged onto another rating in the line button window,
  replace  a bulk replacement ("確認", its confirmation answered with the
           first 4,000 candidates, as "OK" would) until the file is written,
and prints the ratios. Goal: at most 1.0 x json.load at 100,000 entries
(adding one line 0.7, bulk replacement 2.0).
The windows are driven as the tests drive them (tests/list_window_support.py,
the modal dialogs through tk_support.ModalDriver), under a virtual screen
when no display is set.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_library_actions.py)
"""
import json
import os
import sys
import time
import tkinter

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from bench_generate import median_time  # noqa: E402
from bench_library_write import load  # noqa: E402
from japanese_lines import library  # noqa: E402
from report import record  # noqa: E402
from virtual_screen import fresh_folder, screen  # noqa: E402

import lore_shelf  # noqa: E402
from list_window_support import ListWindow, stand_in_app  # noqa: E402
from line_keys_support import KeysWindow  # noqa: E402
from tk_support import ModalDriver, button  # noqa: E402

SIZES = (10_000, 100_000)
RUNS = 5
GOAL = 1.0
REPLACED = 4_000
GOALS = {"add": 0.7, "replace": 2.0}


def timed(fn):
    return median_time(fn, 1)


class Engine:
    """The reading analysis an added line gets, without the analyser."""

    def split_and_clean_text(self, text):
        return [line.strip() for line in text.splitlines() if line.strip()]

    def create_word_entry(self, word):
        return {"text": word, "initial": word[0], "vowel": "a", "last_vowel": "a", "star": 3}


def times_rerate(n, fresh, path, root, worst):
    """The line button window's re-rating by drag, over the real main window."""
    import babblory

    from fakes import FakePrefs

    app = babblory.BabbloryApp(root)
    app.prefs_ledger = FakePrefs()
    root.deiconify()
    times, bases = [], []
    for _ in range(RUNS):
        fresh()
        keys = KeysWindow(app)
        line = keys.line_buttons()[0]
        text = line.cget("text")
        rating = next(r for r, texts in keys.sections().items() if text in texts)
        target = keys.centre(keys.star_button(0 if rating else 5))
        bases.append(timed(lambda: load(path)))
        times.append(timed(lambda: keys.drag(line, target)))
        keys.win.destroy()
    bases.sort()
    times.sort()
    ratio = times[RUNS // 2] / bases[RUNS // 2]
    print(f"{n:>8} {bases[RUNS // 2] * 1000:>15.1f} {'rerate':>8} {times[RUNS // 2] * 1000:>8.1f} {ratio:>6.2f}", flush=True)
    record("library action: rerate / json.load", f"{n:,} entries", ratio, f"<= {GOAL} at {SIZES[-1]:,}")
    if n == SIZES[-1]:
        worst["rerate"] = ratio
    root.withdraw()
    for w in root.winfo_children():
        w.destroy()


def main():
    mp = pytest.MonkeyPatch()
    # Questions answered "はい", notes taken silently.
    for name in ("askyesno", "askokcancel"):
        mp.setattr(tkinter.messagebox, name, lambda *a, **k: True)
    for name in ("showinfo", "showwarning", "showerror"):
        mp.setattr(tkinter.messagebox, name, lambda *a, **k: "ok")
    modal = ModalDriver(mp)
    print(f"{'entries':>8} {'json.load (ms)':>15} {'action':>8} {'(ms)':>8} {'ratio':>6}")
    worst = {}
    with screen(), fresh_folder():
        root = tkinter.Tk()
        root.withdraw()
        app = stand_in_app(root)
        app.text_gen = Engine()
        path = app.json_file
        shelf = lore_shelf.LoreShelf(app)
        for n in SIZES:
            data = library(n)
            text = json.dumps(data, ensure_ascii=False, indent=2)

            def fresh():
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)

            fresh()
            lw = ListWindow(shelf)

            def star():
                idx = sorted(lw.rows())[0]
                lw.star(idx, 5 if lw.stars(idx) != "★★★★★" else 4)

            def edit():
                lw.edit_mode.invoke()
                idx = sorted(lw.rows())[0]
                lw.click(idx)
                dialog = lw.dialog()
                dialog.set(text=dialog.values()[0] + "よ")
                lw.edit_mode.invoke()
                return lambda: (dialog.save(), lw.settle())

            def delete():
                lw.delete_mode.invoke()
                lw.click(sorted(lw.rows())[0])
                return lambda: (lw.delete_button.invoke(), lw.settle(), lw.delete_mode.invoke())

            def add():
                shelf.open_add_text_window()
                win = [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel) and w is not lw.win][-1]
                box = [w for w in win.winfo_children() if isinstance(w, tkinter.Text)] or \
                      [w for f in win.winfo_children() for w in f.winfo_children() if isinstance(w, tkinter.Text)]
                box[0].insert("1.0", f"あたらしいセリフ{time.perf_counter_ns()}")
                # Shown as the user sees it before the click: opening and
                # drawing the window is not part of the save.
                win.update()
                modal.then(lambda dialog: button(dialog, "はい").invoke())
                save = button(win, "保存")
                return lambda: (save.invoke(), win.update(), win.destroy())

            def filter_click():
                lw.press("☆2")

            # (name, prepare): prepare does what precedes the click (untimed)
            # and gives the click; None for a click that needs nothing first.
            def replace():
                shelf._show_replace_confirm_dialog = lambda parent, candidates: list(candidates)[:REPLACED]
                win = [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel) and w is not lw.win][-1:]
                shelf.show_replace_window()
                (win,) = [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel) and w is not lw.win
                          and w not in win]
                win.nametowidget("custom.row0.source").insert(0, "ねこ")
                win.nametowidget("custom.row0.replacement").insert(0, "ネコ")
                confirm = button(win, "確認")
                return lambda: (confirm.invoke(), win.update(), win.destroy())

            actions = [("star", None, star), ("edit", edit, None), ("delete", delete, None), ("add", add, None),
                       ("filter", None, filter_click), ("replace", replace, None)]
            for name, prepare, click in actions:
                times, bases = [], []
                for _ in range(RUNS):
                    fresh()
                    lw.press("☆2")   # a reload, so the window holds the file as it is
                    lw.press("☆2")
                    bases.append(timed(lambda: load(path)))
                    go = prepare() if prepare else click
                    times.append(timed(go))
                bases.sort()
                times.sort()
                base, t = bases[RUNS // 2], times[RUNS // 2]
                ratio = t / base
                print(f"{n:>8} {base * 1000:>15.1f} {name:>8} {t * 1000:>8.1f} {ratio:>6.2f}", flush=True)
                record(f"library action: {name} / json.load", f"{n:,} entries", ratio,
                       f"<= {GOALS.get(name, GOAL)} at {SIZES[-1]:,}")
                if n == SIZES[-1]:
                    worst[name] = ratio
            lw.win.destroy()
            times_rerate(n, fresh, path, root, worst)
        root.destroy()
    mp.undo()
    met = all(r <= GOALS.get(name, GOAL) for name, r in worst.items())
    print(f"goal: every action at most {GOAL} x json.load at {SIZES[-1]:,} entries (adding one line "
          f"{GOALS['add']}, bulk replacement {GOALS['replace']}) -> {'met' if met else 'NOT met'}")


if __name__ == "__main__":
    main()
