"""Helpers shared by the reliability tests and their child processes:
opening a window and finding it, closing it as the window manager does, and
the part of pytest's MonkeyPatch the recorders of tk_support use, for child
processes that run without pytest."""
from tk_support import toplevels


def new_window(root, open_it):
    """Calls open_it() and returns the one Toplevel below `root` it opened,
    drawn."""
    before = set(map(str, toplevels(root)))
    open_it()
    (win,) = [w for w in toplevels(root) if str(w) not in before]
    win.update()
    return win


def close_window(win):
    """The window manager's close: the window's own handler, else destroy."""
    handler = win.protocol("WM_DELETE_WINDOW")
    if handler:
        win.tk.call(handler)
    else:
        win.destroy()
    assert not win.winfo_exists(), "the window stayed open"


class Patch:
    """Stands in for pytest's MonkeyPatch where nothing needs undoing (the
    process ends with its windows)."""

    def setattr(self, target, name, value):
        setattr(target, name, value)
