"""Helpers for the tests of the line library list window: a small main
window stand-in, the library file in its exact form, and a driver that finds
the window's widgets by name and offers the user's actions."""
import json
import tkinter
from types import SimpleNamespace

import pytest

import fakes
from fakes import FakePrefs
from lore_shelf import LoreShelf
from tk_support import toplevels

LIBRARY = "userfile/texts.json"
SKIP_LIST = "userfile/texts_similarity_skip.json"


def entry(text, initial="あ", vowel="a", last_vowel="", star=3):
    """A library entry (fakes.entry) with a reading, which the window filters
    by; the initial comes second, as most rows here differ in it."""
    return fakes.entry(text, star, initial, vowel, last_vowel)


def library_text(data):
    return json.dumps(data, ensure_ascii=False, indent=2)


def write_library(workdir, data):
    (workdir / LIBRARY).write_text(library_text(data), encoding="utf-8")


def read_library(workdir):
    return json.loads((workdir / LIBRARY).read_text(encoding="utf-8"))


def stand_in_app(root, geometry="960x900"):
    """What the list window reads of the main window, without building it;
    tall enough by default that a short library is drawn whole."""
    return SimpleNamespace(root=root, json_file=LIBRARY, prefs_ledger=FakePrefs(geometry))


# The message for an entry no longer in the file: what every window says
# first, and the list window's, which has read the file again by then.
GONE_START = "対象のセリフがファイルに見つかりませんでした（他の画面で変更された可能性があります）。"
GONE = GONE_START + "一覧を読み込み直しました。"


@pytest.fixture
def shelf(workdir, tk_root, boxes):
    """A LoreShelf over the stand-in main window (import it into a test module)."""
    return LoreShelf(stand_in_app(tk_root))


def open_with(workdir, shelf, data):
    """Writes the library and opens a list window over it."""
    write_library(workdir, data)
    return ListWindow(shelf)


class ListWindow:
    """One open list window, opened through `shelf`."""

    def __init__(self, shelf=None, win=None):
        """Opens a window through `shelf`, or drives `win`, one already open."""
        if win is None:
            root = shelf.app.root
            before = {str(w) for w in toplevels(root)}
            assert shelf.show_text_list_window() is None
            (win,) = [w for w in toplevels(root) if str(w) not in before]
        self.win = win
        self.view = self.win.nametowidget("list_frame.rows_box.rows")
        self.scrollbar = self.win.nametowidget("list_frame.rows_box.scroll")
        self.count = self.win.nametowidget("count")
        self.mode = self.win.nametowidget("maintenance.mode")
        self.delete_button = self.win.nametowidget("maintenance.buttons.delete_selected")
        self.delete_mode = self.win.nametowidget("maintenance.buttons.delete_mode")
        self.edit_mode = self.win.nametowidget("maintenance.buttons.edit_mode")
        self.settle()

    def settle(self):
        """Lets Tk lay the window out and run the idle row updates."""
        for _ in range(3):
            self.win.update()

    def button(self, text):
        from tk_support import button

        return button(self.win, text)

    def press(self, text):
        self.button(text).invoke()
        self.settle()

    # ---- rows ----
    def pool(self):
        """Every pool row of the list as (row frame, view index or None)."""
        return self.view._pool()

    def rows(self):
        """View index -> row frame, for the rows on the list (in view or in
        the margin kept filled around it)."""
        return {idx: frame for frame, idx in self.pool() if idx is not None}

    def row(self, idx):
        return self.rows()[idx]

    def offset(self):
        """The pixels of the list above the view, as the rows are placed."""
        (idx, frame), *_ = self.rows().items()
        return idx * 30 - int(frame.place_info()["y"])

    def texts(self):
        """The word texts of the built rows, top to bottom."""
        rows = self.rows()
        return [rows[i].nametowidget("word").cget("text") for i in sorted(rows)]

    def info(self, idx):
        return self.row(idx).nametowidget("info").cget("text")

    def stars(self, idx):
        return "".join(self.row(idx).nametowidget(f"stars.star{k}").cget("text") for k in range(1, 6))

    def colour(self, idx):
        return self.row(idx).cget("bg")

    def index_of(self, text):
        matches = [i for i, w in self.rows().items() if w.nametowidget("word").cget("text") == text]
        assert len(matches) == 1, f"{len(matches)} rows {text!r}"
        return matches[0]

    def star(self, idx, k):
        self.row(idx).nametowidget(f"stars.star{k}").invoke()
        self.settle()

    def click_star(self, idx, k, settle=True):
        """Star k of row idx clicked with the mouse: the pointer comes in,
        the button goes down and up (a click the window may refuse at its
        press, which invoke() would not show); with settle=False nothing is
        drawn before it."""
        star = self.row(idx).nametowidget(f"stars.star{k}")
        for event in ("<Enter>", "<ButtonPress-1>", "<ButtonRelease-1>"):
            star.event_generate(event, x=3, y=3)
        if settle:
            self.settle()

    def focus_in(self):
        """The window manager gives the window the focus."""
        self.win.event_generate("<FocusIn>", detail="NotifyAncestor")

    def click(self, idx, label="word", button=1):
        widget = self.row(idx).nametowidget(label)
        widget.event_generate(f"<Button-{button}>", rootx=widget.winfo_rootx() + 3, rooty=widget.winfo_rooty() + 3)
        self.settle()

    def scroll_to(self, fraction):
        """Drags the scroll bar: its command with ("moveto", fraction)."""
        self.win.tk.call(self.scrollbar.cget("command"), "moveto", fraction)
        self.settle()

    def count_text(self):
        return self.count.cget("text")

    def hint(self):
        return self.mode.cget("text")

    def delete_button_shown(self):
        return self.delete_button.winfo_manager() == "pack"

    def close(self):
        """The window manager's close request."""
        self.win.tk.call(self.win.wm_protocol("WM_DELETE_WINDOW"))

    def edit_text(self, text, new_text):
        """In edit mode, opens the edit dialog of the row showing `text`,
        types `new_text` over its text and saves; returns the dialog."""
        self.edit_mode.invoke()
        self.click(self.index_of(text))
        dialog = self.dialog()
        dialog.set(text=new_text)
        dialog.save()
        self.settle()
        return dialog

    def dialog(self):
        """The edit dialog, when one is open."""
        found = [w for w in self.win.winfo_children() if isinstance(w, tkinter.Toplevel) and w.title() == "単語を編集"]
        assert len(found) == 1
        return EditDialog(found[0])


class EditDialog:
    def __init__(self, win):
        self.win = win
        self.text = win.nametowidget("text")
        from tk_support import widgets

        self.menus = widgets(win, tkinter.OptionMenu)

    def _var(self, n):
        return self.menus[n].cget("textvariable")

    def values(self):
        return (self.text.get(), *(self.win.getvar(self._var(n)) for n in range(3)))

    def set(self, text=None, row=None, vowel=None, last=None):
        if text is not None:
            self.text.delete(0, "end")
            self.text.insert(0, text)
        for n, label in enumerate((row, vowel, last)):
            if label is not None:
                self.win.setvar(self._var(n), label)

    def save(self):
        from tk_support import button

        button(self.win, "保存").invoke()

    def is_open(self):
        return bool(self.win.winfo_exists())
