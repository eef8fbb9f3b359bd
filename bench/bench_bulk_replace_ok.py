"""The bulk replacement ("全件置換") from its confirmation's "OK" until the
windows answer again, next to a bare json.load of the same file.

A library of 100,000 realistic Japanese lines (bench/japanese_lines.py) is
open in the list window ("セリフライブラリ") that "全件置換" is opened from,
and in a second run also in a line button window ("セリフボタン");
"全件置換" replaces "ねこ" with "猫", which changes about 5,000 lines. The
real confirmation dialog is answered with "OK" (every candidate), and the
time runs from that click until the write is done, the open windows show the
library as written, "完了" is told and Tk is idle. The new entries come from
a stand-in engine (the reading analysis is not what is timed here). The same
run times json.load of the file in plain Python; the ratio of the medians is
printed. Goal: at most 1.0 with the list window open (the line button window
on top is shown for comparison).

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_bulk_replace_ok.py)
"""
import json
import os
import statistics
import sys
import time
import tkinter

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

from bench_library_write import load  # noqa: E402
from japanese_lines import library  # noqa: E402
from report import record  # noqa: E402
from virtual_screen import fresh_folder, screen  # noqa: E402

import lore_shelf  # noqa: E402
from line_keys_support import KeysWindow  # noqa: E402
from list_window_support import ListWindow, stand_in_app  # noqa: E402
from tk_support import ModalDriver, button, toplevels  # noqa: E402

SIZE = 100_000
RUNS = 5
GOAL = 1.0
SOURCE, TARGET = "ねこ", "猫"


class Engine:
    """The entry an approved line gets, without the analyser."""

    def create_word_entry(self, word):
        return {"text": word, "initial": word[0], "vowel": "a", "last_vowel": "a", "star": 3}


def run(root, shelf, app, text, changed, modal, told, with_keys):
    """(OK until idle, json.load) medians in seconds."""
    path = app.json_file
    times, bases = [], []
    for _ in range(RUNS):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        lw = ListWindow(shelf)
        keys = KeysWindow(app) if with_keys else None
        before = {str(w) for w in toplevels(root)}
        lw.press("全件置換")
        (win,) = [w for w in toplevels(root) if str(w) not in before]
        win.nametowidget("custom.row0.source").insert(0, SOURCE)
        win.nametowidget("custom.row0.replacement").insert(0, TARGET)
        win.update()
        clicked = {}

        def ok(dialog):
            dialog.update()
            clicked["at"] = time.perf_counter()
            button(dialog, "OK").invoke()

        modal.then(ok)
        told.clear()
        button(win, "確認").invoke()
        root.update()
        times.append(time.perf_counter() - clicked["at"])
        assert told and told[-1][1] == f"{changed}件 を置換しました", told
        assert lw.count_text().endswith(f"総単語数: {SIZE}")
        t0 = time.perf_counter()
        load(path)
        bases.append(time.perf_counter() - t0)
        for w in (win, lw.win) + ((keys.win,) if keys else ()):
            w.destroy()
    return statistics.median(times), statistics.median(bases)


def main():
    mp = pytest.MonkeyPatch()
    told = []
    mp.setattr(tkinter.messagebox, "showinfo", lambda *a, **k: told.append(a) or "ok")
    modal = ModalDriver(mp)
    data = library(SIZE)
    text = json.dumps(data, ensure_ascii=False, indent=2)
    changed = sum(SOURCE in e["text"] for e in data)
    results = []
    with screen(), fresh_folder():
        root = tkinter.Tk()
        app = stand_in_app(root)
        app.text_gen = Engine()
        shelf = lore_shelf.LoreShelf(app)
        for with_keys in (False, True):
            results.append((with_keys, *run(root, shelf, app, text, changed, modal, told, with_keys)))
        root.destroy()
    mp.undo()
    for with_keys, t, base in results:
        ratio = t / base
        windows = "list + line buttons" if with_keys else "list window"
        goal = "" if with_keys else f" (goal <= {GOAL}: {'met' if ratio <= GOAL else 'NOT met'})"
        print(f"全件置換 of {changed:,} of {SIZE:,} lines, {windows} open, OK until idle: {t * 1000:.1f} ms, "
              f"json.load {base * 1000:.1f} ms, ratio {ratio:.2f}{goal}")
        record(f"bulk replace OK until idle / json.load ({windows})", f"{changed:,} of {SIZE:,} lines", ratio,
               "" if with_keys else f"<= {GOAL}")


if __name__ == "__main__":
    main()
