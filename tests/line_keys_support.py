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
        self.canvas = self.win.nametowidget("area.canvas")

    # -- reading ------------------------------------------------------------

    def star_button(self, rating):
        return button(self.win, f"☆{rating}")

    def filter_button(self, key):
        return button(self.win, f"{key}行")

    def header(self, rating):
        return self.canvas.nametowidget(f"section{rating}.header")

    def rows(self):
        """The rows on screen, top to bottom, as (frame, top) in content
        coordinates."""
        rows = []
        for item in self.canvas.find_withtag("row"):
            frame = self.canvas.nametowidget(self.canvas.itemcget(item, "window"))
            rows.append((frame, self.canvas.coords(item)[1]))
        return sorted(rows, key=lambda r: r[1])

    def row_buttons(self, frame):
        found = [w for w in frame.winfo_children() if isinstance(w, ttk.Button)]
        return sorted(found, key=lambda b: (int(b.grid_info()["row"]), int(b.grid_info()["column"])))

    def sections(self):
        """{rating: [button labels in order]} as shown on screen."""
        shown, current = {}, None
        for frame, _ in self.rows():
            name = frame.winfo_name()
            if name.startswith("section"):
                current = int(name[len("section"):])
                shown[current] = []
            else:
                shown[current].extend(b.cget("text") for b in self.row_buttons(frame))
        return shown

    def line_buttons(self):
        return [b for frame, _ in self.rows() for b in self.row_buttons(frame)]

    def line_button(self, label):
        return button(self.canvas, label)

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

    def wheel(self, delta):
        self.canvas.event_generate("<MouseWheel>", delta=delta)
        self.update()

    def close(self):
        """Closes the window as the window manager would."""
        self.win.tk.call(self.win.protocol("WM_DELETE_WINDOW"))
