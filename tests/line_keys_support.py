"""Helpers for the line button window tests: library files, a settings store
stand-in, and a driver for one open window that reads what it shows and
acts on it with generated mouse events."""
import json
import tkinter
import tkinter.ttk as ttk

import pytest

import fakes
import line_keys
from fakes import FakePrefs
from tk_support import button, toplevels

TITLE = "セリフボタン"


def entry(text, star=3, initial="あ"):
    """A library entry (fakes.entry) with a reading, which the window sorts
    and filters by."""
    return fakes.entry(text, star, initial, vowel="a", last_vowel="a")


def library_path(workdir):
    return workdir / "userfile" / "texts.json"


def write_library(workdir, data):
    """Writes `data` in the library's own form and returns the bytes."""
    raw = json.dumps(data, ensure_ascii=False, indent=2).encode("utf-8")
    library_path(workdir).write_bytes(raw)
    return raw


def read_library(workdir):
    return json.loads(library_path(workdir).read_bytes().decode("utf-8"))


def make_app(tk_root, prefs=None):
    """The real main window, shown (generated mouse events need mapped
    windows), with a settings store stand-in."""
    import babblory

    app = babblory.BabbloryApp(tk_root)
    app.prefs_ledger = prefs or FakePrefs()
    tk_root.deiconify()
    tk_root.update()
    return app


@pytest.fixture
def app(workdir, tk_root, boxes):
    """The main window for the line button window tests (import this
    fixture into a test module)."""
    return make_app(tk_root)


class KeysWindow:
    """One open line button window, shown, with what it displays."""

    @classmethod
    def over(cls, app, workdir, library):
        """Writes `library` as texts.json and opens a window on it."""
        write_library(workdir, library)
        return cls(app)

    def __init__(self, app):
        before = set(map(str, toplevels(app.root)))
        line_keys.show_line_keys_window(app)
        (self.win,) = [w for w in toplevels(app.root) if str(w) not in before and w.title() == TITLE]
        self.app = app
        self.win.update()
        self.view = self.win.nametowidget("rows_box.rows")
        self.scrollbar = self.win.nametowidget("rows_box.scroll")

    # -- reading ------------------------------------------------------------

    def star_button(self, rating):
        return button(self.win, f"☆{rating}")

    def filter_button(self, key):
        return button(self.win, f"{key}行")

    def rows(self):
        """The pool rows placed in the list, in item order, as (frame, item)."""
        return sorted(((frame, item) for frame, item in self.view._pool() if item is not None), key=lambda r: r[1])

    @staticmethod
    def is_header(frame):
        return "header" in frame.children

    def header(self, rating):
        """The header frame of a rating's section (its row must be placed)."""
        (found,) = [f.nametowidget("header") for f, _ in self.rows()
                    if self.is_header(f) and f.nametowidget("header.label").cget("text") == f"☆{rating}"]
        return found

    def row_buttons(self, frame):
        """The line buttons a row shows, left to right."""
        found = [w for w in frame.winfo_children() if isinstance(w, ttk.Button) and w.grid_info()]
        return sorted(found, key=lambda b: int(b.grid_info()["column"]))

    def sections(self):
        """{rating: [button labels in order]} as shown in the placed rows."""
        shown, current = {}, None
        for frame, _ in self.rows():
            if self.is_header(frame):
                current = int(frame.nametowidget("header.label").cget("text")[1:])
                shown[current] = []
            else:
                shown[current].extend(b.cget("text") for b in self.row_buttons(frame))
        return shown

    def line_buttons(self):
        return [b for frame, _ in self.rows() for b in self.row_buttons(frame)]

    def line_button(self, label):
        (found,) = [b for b in self.line_buttons() if b.cget("text") == label]
        return found

    def yview(self):
        """The view as the scroll bar shows it: (top, bottom) fractions."""
        return self.scrollbar.get()

    def star_states(self):
        """{rating: (style, disabled?)} of the rating buttons."""
        return {n: (str(self.star_button(n).cget("style")), self.star_button(n).instate(["disabled"]))
                for n in range(6)}

    def ghosts(self):
        return [w for w in self.win.winfo_children() if isinstance(w, tkinter.Toplevel)]

    # -- acting -------------------------------------------------------------

    def update(self):
        self.win.update()

    def centre(self, widget):
        widget.update_idletasks()
        return (widget.winfo_rootx() + widget.winfo_width() // 2, widget.winfo_rooty() + widget.winfo_height() // 2)

    def press(self, btn, at=None):
        x, y = at or self.centre(btn)
        btn.event_generate("<ButtonPress-1>", x=x - btn.winfo_rootx(), y=y - btn.winfo_rooty(), rootx=x, rooty=y)

    def move(self, btn, x, y):
        btn.event_generate("<B1-Motion>", x=x - btn.winfo_rootx(), y=y - btn.winfo_rooty(), rootx=x, rooty=y)

    def release(self, btn, x, y):
        btn.event_generate("<ButtonRelease-1>", x=x - btn.winfo_rootx(), y=y - btn.winfo_rooty(), rootx=x, rooty=y)

    def click(self, btn):
        x, y = self.centre(btn)
        self.press(btn, (x, y))
        self.release(btn, x, y)
        self.update()

    def drag(self, btn, to, steps=3):
        """Presses `btn`, moves the pointer to the screen point `to` in a few
        steps and releases it there."""
        x0, y0 = self.centre(btn)
        self.press(btn, (x0, y0))
        x1, y1 = to
        for i in range(1, steps + 1):
            self.move(btn, x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        self.release(btn, x1, y1)
        self.update()

    def right_click(self, btn):
        x, y = self.centre(btn)
        btn.event_generate("<Button-3>", x=x - btn.winfo_rootx(), y=y - btn.winfo_rooty(), rootx=x, rooty=y)
        self.update()

    def focus_in(self):
        """The window manager gives the window the focus."""
        self.win.event_generate("<FocusIn>", detail="NotifyAncestor")

    def wheel(self, delta):
        self.view.event_generate("<MouseWheel>", delta=delta)
        self.update()

    def scroll(self, *args):
        """Moves the view as the scroll bar does ("moveto", 0.5 / "scroll", 1,
        "pages") and lets the rows follow."""
        self.win.tk.call(self.scrollbar.cget("command"), *args)
        self.update()

    def close(self):
        """Closes the window as the window manager would."""
        self.win.tk.call(self.win.protocol("WM_DELETE_WINDOW"))
