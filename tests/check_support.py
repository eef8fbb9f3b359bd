"""Helpers for the tests of the library-wide similarity check: a stand-in
main window, running a check to its end, and driving the review window."""
import json
import os
import time
import tkinter

import pytest

from fakes import FakePrefs, entry  # noqa: F401  (entry: for the check tests)
from lore_shelf import LoreShelf
from tk_support import button, toplevels

LIBRARY = os.path.join("userfile", "texts.json")
SKIP = os.path.join("userfile", "texts_similarity_skip.json")
PROGRESS_TITLE = "全件類似チェック — 実行中"
REVIEW_PREFIX = "全件類似チェック — "
REVIEW_SUFFIX = " グループ検出"


def save_json(path, data):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=2)


def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


class App:
    """A stand-in main window: the Tk root, the library path and the store.
    Errors raised inside Tk callbacks (timers included) are collected in
    `callback_errors` instead of only being printed."""

    def __init__(self, root, json_file=LIBRARY):
        self.root = root
        self.json_file = json_file
        self.prefs_ledger = FakePrefs()
        self.callback_errors = []
        root.report_callback_exception = lambda *exc: self.callback_errors.append(exc[1])


@pytest.fixture
def app(workdir, tk_root, boxes):
    """A stand-in main window; message boxes are recorded, never shown."""
    return App(tk_root)


@pytest.fixture
def shelf(app):
    return LoreShelf(app)


class Reloads(list):
    """A reload callback that records its calls; true even before the first
    call, as a function is."""

    def __call__(self):
        self.append(True)

    def __bool__(self):
        return True


def stub_params(shelf, *answers):
    """Makes the shelf's parameters dialog answer from `answers` in order
    (a pair, or None for a cancel); returns the list of answers left."""
    left = list(answers)

    def ask(parent=None):
        assert left, "parameters asked once more than expected"
        return left.pop(0)

    shelf._ask_similarity_params = ask
    return left


def progress_windows(root):
    return [w for w in toplevels(root) if w.title() == PROGRESS_TITLE]


def review_windows(root):
    return [w for w in toplevels(root) if w.title().startswith(REVIEW_PREFIX) and w.title().endswith(REVIEW_SUFFIX)]


def wait_for_grouping(app, timeout=30):
    """Lets Tk run until no check is grouping any more."""
    deadline = time.monotonic() + timeout
    while progress_windows(app.root):
        assert time.monotonic() < deadline, "the grouping did not finish"
        app.root.update()
        time.sleep(0.002)
    assert app.callback_errors == [], [repr(e) for e in app.callback_errors]


def run_check(shelf, reload_callback=None):
    """Runs one check to the end of its grouping; returns the review window
    it opened, or None."""
    before = {str(w) for w in review_windows(shelf.app.root)}
    if reload_callback is None:
        assert shelf.show_similarity_check_window() is None
    else:
        assert shelf.show_similarity_check_window(reload_callback) is None
    wait_for_grouping(shelf.app)
    new = [w for w in review_windows(shelf.app.root) if str(w) not in before]
    assert len(new) <= 1
    return Review(new[0]) if new else None


def label_text(label):
    """The library text in a member's label ("  " + text + "　" + stars)."""
    assert label.startswith("  ")
    return label[2 : label.rindex("　")]


class Review:
    """Drives one similar group review window."""

    def __init__(self, win):
        self.win = win
        self.members = win.nametowidget("group.members_box.members")
        self.scrollbar = win.nametowidget("group.members_box.scroll")
        win.update()

    @property
    def header(self):
        return self.win.nametowidget("header").cget("text")

    def _shown(self):
        """Pool check buttons showing a member, by member number."""
        self.win.update()
        return {m: row.nametowidget("check") for row, m in self.members._pool() if m is not None}

    def pool_size(self):
        return len(self.members._pool())

    def scroll_to(self, fraction):
        """Drags the scroll bar to `fraction` of the list."""
        self.win.tk.call(self.scrollbar.cget("command"), "moveto", str(fraction))
        self.win.update()

    def view(self):
        """The part of the list in view, as fractions (the scroll bar's)."""
        self.win.update()
        return self.scrollbar.get()

    def count(self):
        return int(self.header.split("―")[1].split("件")[0])

    def _button_of(self, member):
        n = self.count()
        self.scroll_to(member / n)
        shown = self._shown()
        assert member in shown, f"member {member} not reachable"
        return shown[member]

    def labels(self):
        """Every member's label in member order, scrolling through the list."""
        n = self.count()
        found = {}
        step = max(1, len(self._shown()) // 2)
        for first in range(0, n, step):
            self.scroll_to(first / n)
            found.update({m: cb.cget("text") for m, cb in self._shown().items()})
        assert sorted(found) == list(range(n))
        return [found[m] for m in range(n)]

    def texts(self):
        return [label_text(label) for label in self.labels()]

    def untick(self, *texts):
        labels = self.texts()
        for text in texts:
            self._button_of(labels.index(text)).invoke()
        return self

    def keep_selection(self):
        button(self.win, "選択を残して他を削除").invoke()

    def skip(self):
        button(self.win, "維持（スキップ）").invoke()

    def close(self):
        button(self.win, "閉じる").invoke()

    @property
    def open(self):
        try:
            return bool(self.win.winfo_exists())
        except tkinter.TclError:
            return False

    def walk(self):
        """Every group from the one shown on, each kept whole ("維持"); the
        window closes after the last."""
        groups = []
        while self.open:
            groups.append(self.texts())
            self.skip()
        return groups
