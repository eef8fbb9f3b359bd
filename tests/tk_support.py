"""Helpers for window tests: finding widgets, recording message boxes,
driving modal dialogs and making file writes fail.

The fixtures of the same names in conftest.py hand these out; import the
functions directly where a test needs them (`from tk_support import widgets`)."""
import contextlib
import gc
import weakref
import resource
import signal
import sys
import tkinter
import tkinter.messagebox


def widgets(root, cls=None):
    """Every widget below `root` (not root itself), depth first in creation
    order; only those of class `cls` when it is given."""
    found = []
    stack = list(reversed(root.winfo_children()))
    while stack:
        w = stack.pop()
        if cls is None or isinstance(w, cls):
            found.append(w)
        stack.extend(reversed(w.winfo_children()))
    return found


def button(root, text):
    """The one button (classic or themed) below `root` whose text is `text`."""
    import tkinter.ttk as ttk

    matches = [w for w in widgets(root, (tkinter.Button, ttk.Button)) if w.cget("text") == text]
    assert len(matches) == 1, f"{len(matches)} buttons {text!r}"
    return matches[0]


def assert_leaves_nothing_behind(root, one_pass, runs=3):
    """Runs one_pass() (which opens and closes a window and returns it) once
    to warm up and then `runs` times: every window it returned is freed and
    Tk holds no more commands or global variables than after the warm-up."""
    def tcl_names():
        return len(root.tk.call("info", "commands")), len(root.tk.call("info", "globals"))

    one_pass()
    gc.collect()
    before = tcl_names()
    refs = [weakref.ref(one_pass()) for _ in range(runs)]
    gc.collect()
    assert [r() for r in refs] == [None] * runs
    assert tcl_names() == before


def allocated_growth(one_pass, runs):
    """Runs one_pass() once to warm up and then `runs` times; returns how
    many memory blocks the interpreter holds more than after the warm-up."""
    one_pass()
    gc.collect()
    blocks = sys.getallocatedblocks()
    for _ in range(runs):
        one_pass()
    gc.collect()
    return sys.getallocatedblocks() - blocks


def toplevels(root):
    """The Toplevel windows directly below `root`."""
    return [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel)]


class Boxes(list):
    """Message boxes shown, in order, as (kind, title, message) with kind the
    messagebox function's name ("showerror", "askyesno", ...). `parents`
    holds each box's parent (None when none was given) and `defaults` each
    box's default answer (None: Tk's own). The ask functions answer from
    `answers`, in order, then True."""

    SHOW = ("showinfo", "showwarning", "showerror")
    ASK = ("askyesno", "askokcancel", "askyesnocancel", "askquestion", "askretrycancel")

    def __init__(self, monkeypatch):
        super().__init__()
        self.answers = []
        self.parents = []
        self.defaults = []
        for name in self.SHOW:
            monkeypatch.setattr(tkinter.messagebox, name, self._recorder(name, None))
        for name in self.ASK:
            monkeypatch.setattr(tkinter.messagebox, name, self._recorder(name, True))

    def _recorder(self, kind, asks):
        def record(title=None, message=None, **options):
            self.append((kind, title, message))
            self.parents.append(options.get("parent"))
            self.defaults.append(options.get("default"))
            if asks is None:
                return "ok"
            return self.answers.pop(0) if self.answers else True

        return record

    def of(self, kind):
        """(title, message) of the boxes of one kind."""
        return [(t, m) for k, t, m in self if k == kind]

    @property
    def errors(self):
        return self.of("showerror")


class ModalDriver:
    """Stands in for the nested event loop of modal dialogs
    (tkinter.Misc.wait_window): each dialog that waits to be closed is handed
    to the next function queued with `then(fn)`, which acts on it as a user
    would (fill in fields, invoke buttons) and must leave it closed. A wait
    with nothing queued, or a dialog left open, fails the test."""

    def __init__(self, monkeypatch):
        self._queue = []
        self.seen = []
        driver = self

        def wait_window(widget, window=None):
            dialog = window if window is not None else widget
            assert driver._queue, f"unexpected modal dialog {dialog.title()!r}"
            fn = driver._queue.pop(0)
            driver.seen.append(dialog.title())
            dialog.update_idletasks()
            fn(dialog)
            still_open = bool(dialog.winfo_exists())
            if still_open:
                dialog.destroy()
            assert not still_open, f"modal dialog {driver.seen[-1]!r} left open"

        monkeypatch.setattr(tkinter.Misc, "wait_window", wait_window)

    def then(self, fn):
        self._queue.append(fn)
        return self

    def cancel(self):
        """Queues closing the next dialog through the window manager."""
        return self.then(lambda dialog: dialog.destroy())

    @property
    def pending(self):
        return len(self._queue)


@contextlib.contextmanager
def failing_writes():
    """Within the block, every write of file data in this process fails with
    OSError (EFBIG, "File too large"): the file size limit is 0 and the signal
    the kernel sends for it is ignored. Creating, renaming and reading files
    still work, so a writer gets as far as its first write."""
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    old_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
        signal.signal(signal.SIGXFSZ, old_handler)
