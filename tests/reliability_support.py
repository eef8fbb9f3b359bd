"""Helpers shared by the reliability tests and their child processes:
opening each window as its button does, finding the window opened, closing
it as the window manager does, a user file's lock held by another process,
and the part of pytest's MonkeyPatch the recorders of tk_support use, for
child processes that run without pytest."""
from tk_support import button, toplevels

WINDOWS = ["rules", "presets", "line buttons", "list", "add lines", "bulk replacement", "randomiser", "flow diagram",
           "similarity review"]


def watch_callbacks(app):
    """Collects errors raised inside Tk callbacks (the similarity check's
    timers) in app.callback_errors, where check_support looks for them."""
    app.callback_errors = []
    app.root.report_callback_exception = lambda *exc: app.callback_errors.append(exc[1])


def open_window(app, name):
    """Opens the window `name` (one of WINDOWS) through the entry point its
    button calls. The similarity review window comes after a whole check:
    the parameters dialog is accepted as it opens (app.modal, a
    tk_support.ModalDriver) and the grouping runs to its end (see
    watch_callbacks)."""
    import line_keys
    import step_chart
    from check_support import wait_for_grouping

    openers = {
        "rules": app.open_replacements_window,
        "presets": app.prefs_ledger.open_settings_window,
        "line buttons": lambda: line_keys.show_line_keys_window(app),
        "list": app.lore_shelf.show_text_list_window,
        "add lines": app.lore_shelf.open_add_text_window,
        "bulk replacement": app.lore_shelf.show_replace_window,
        "randomiser": lambda: app.knob_shaker.open_window(app),
        "flow diagram": lambda: step_chart.open_step_chart_window(app),
    }
    if name != "similarity review":
        return openers[name]()
    app.modal.then(lambda dialog: button(dialog, "実行").invoke())
    app.lore_shelf.show_similarity_check_window()
    wait_for_grouping(app)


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


HOLDER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.flock(fd, fcntl.LOCK_EX)
print("locked", flush=True)
sys.stdin.read()
"""


class HeldLock:
    """The lock of a user file, held by a child process (another running
    copy writing the file) until released."""

    def __init__(self, path):
        import subprocess
        import sys

        self.child = subprocess.Popen([sys.executable, "-c", HOLDER, str(path) + ".lock"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.child.stdout.readline() == "locked\n"

    def release(self):
        if self.child.poll() is None:
            self.child.stdin.close()
            self.child.wait(timeout=30)


class Patch:
    """Stands in for pytest's MonkeyPatch where nothing needs undoing (the
    process ends with its windows)."""

    def setattr(self, target, name, value):
        setattr(target, name, value)


def run_together(script, workdir, rounds, names=("甲", "乙"), timeout=300):
    """Runs `script NAME ROUNDS` once per name in `workdir`, all started at
    the same moment (each says "ready" and waits for "go"); returns each
    child's standard output once all have ended with no error."""
    import os
    import subprocess
    import sys

    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    children = [subprocess.Popen([sys.executable, script, name, str(rounds)], cwd=workdir, env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for name in names]
    for child in children:
        line = child.stdout.readline()
        assert line == "ready\n", child.stderr.read() if not line else line
    for child in children:                       # all start at once
        child.stdin.write("go\n")
        child.stdin.flush()
    outputs = []
    for child in children:
        out, err = child.communicate(timeout=timeout)
        assert child.returncode == 0, err
        outputs.append(out)
    return outputs
