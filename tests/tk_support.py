"""Helpers for window tests: finding widgets, recording message boxes,
driving modal dialogs, making file writes fail, changing a file while a
writer waits for its lock and standing in for the file opener.

The fixtures of the same names in conftest.py hand these out; import the
functions directly where a test needs them (`from tk_support import widgets`)."""
import contextlib
import gc
import weakref
import resource
import signal
import sys
import time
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


def allocated_blocks():
    """The memory blocks the interpreter holds once garbage is collected and
    its type attribute cache emptied. That cache keeps the name of each
    attribute looked up until another lookup takes its slot, and C++ looks
    an attribute up by a name made anew each time (`obj.attr("tk")`): a few
    thousand such names pile up until every slot holds one, so without
    emptying it a count would depend on how much ran before it."""
    sys._clear_internal_caches()
    gc.collect()
    return sys.getallocatedblocks()


def allocated_growth(one_pass, runs):
    """Runs one_pass() once to warm up and then `runs` times; returns how
    many memory blocks the interpreter holds more than after the warm-up."""
    one_pass()
    blocks = allocated_blocks()
    for _ in range(runs):
        one_pass()
    return allocated_blocks() - blocks


def run_until(root, condition, limit=30.0):
    """Runs Tk's event loop until condition() holds, checking it between
    events; fails after `limit` seconds, a bound only a fault reaches (a
    loaded machine may run timers late, never this late)."""
    deadline = time.monotonic() + limit
    while not condition():
        assert time.monotonic() < deadline, f"still not so after {limit} s: {condition.__name__}"
        root.update()
        time.sleep(0.005)


def toplevels(root):
    """The Toplevel windows directly below `root`."""
    return [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel)]


def pooled_rows(view):
    """The rows of a pooled row list (the common row list's view) that show
    an item now, as {item: row frame}, in item order, laid out first."""
    view.update_idletasks()
    return dict(sorted((item, row) for row, item in view._pool() if item is not None))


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


class UnexpectedBoxes(list):
    """Stands in for every messagebox function in a test that does not take
    the boxes over (the `boxes` fixture): a real box would wait for a click
    that never comes. Each call is recorded as (kind, title, message) and
    answered as a user closing the box would ("ok", or False for a question);
    the test fails at teardown, since an AssertionError raised inside a Tk
    callback may never reach it."""

    def __init__(self, monkeypatch):
        super().__init__()
        for name in Boxes.SHOW + Boxes.ASK:
            monkeypatch.setattr(tkinter.messagebox, name, self._recorder(name))

    def _recorder(self, kind):
        def record(title=None, message=None, **options):
            self.append((kind, title, message))
            return "ok" if kind in Boxes.SHOW else False

        return record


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


@contextlib.contextmanager
def changed_at_write(path, change):
    """Within the block, another writer holds the lock of the user file at
    `path` (`<path>.lock`, as common::FileLock takes it); the moment this
    process waits for that lock, the other writer calls change() (rewriting
    the file) and lets the lock go. So a window's check of the file before it
    acts sees the file as it was, and its write, under the lock, reads the
    changed file: another copy's write that came in between. Fails when
    nothing waited for the lock within the block."""
    import fcntl
    import os
    import threading

    lock_path = os.path.abspath(f"{path}.lock")
    held = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.flock(held, fcntl.LOCK_EX)
    leave, changed, errors = threading.Event(), threading.Event(), []

    def waiting():
        # A second descriptor of the lock file: the writer opened it to lock.
        found = 0
        for fd in os.listdir("/proc/self/fd"):
            with contextlib.suppress(OSError):
                found += os.readlink(f"/proc/self/fd/{fd}") == lock_path
        return found > 1

    def other_writer():
        try:
            while not waiting():
                if leave.wait(0.005):
                    return
            change()
            changed.set()
        except BaseException as error:  # reported by the test below
            errors.append(error)
        finally:
            os.close(held)

    thread = threading.Thread(target=other_writer, daemon=True)
    thread.start()
    try:
        yield
    finally:
        leave.set()
        thread.join()
    assert not errors, errors
    assert changed.is_set(), "nothing waited for the lock of " + str(path)


class FakeOpener:
    """subprocess.Popen replaced for the file opener: each call is recorded as
    (argument list, keywords) in `started`, and in the opener's place a short
    Python process starts that exits with `status`. With `missing`, starting
    fails as it does for a command that is not installed."""

    def __init__(self, monkeypatch, status=0, missing=False):
        import subprocess

        self.started = []
        self.procs = []
        real = subprocess.Popen

        def popen(args, **kw):
            self.started.append((list(args), kw))
            if missing:
                raise FileNotFoundError(2, "No such file or directory", args[0])
            proc = real([sys.executable, "-c", f"raise SystemExit({status})"])
            self.procs.append(proc)
            return proc

        monkeypatch.setattr(subprocess, "Popen", popen)

    def run_until_seen(self, root, timeout=20):
        """Runs Tk's event loop until the application's poll has seen every
        started opener exit (its returncode is set by that poll)."""
        import time

        end = time.monotonic() + timeout
        while any(p.returncode is None for p in self.procs):
            assert time.monotonic() < end, "the opener's exit was never seen"
            root.update()
            time.sleep(0.01)
