"""For window benchmarks: a screen (the display in use, or a virtual one
started for the block when none is set), a fresh working folder, and a
bounded wait for what a window shows."""
import contextlib
import os
import tempfile
import time

# The longest a benchmark waits for a window to show what it waits for.
WAIT_LIMIT = 120


@contextlib.contextmanager
def screen(size=(1600, 1000)):
    if os.environ.get("DISPLAY"):
        yield
        return
    from pyvirtualdisplay import Display

    display = Display(visible=False, size=size)
    display.start()
    try:
        yield
    finally:
        display.stop()


@contextlib.contextmanager
def fresh_folder():
    """A new temporary folder holding an empty userfile/, the working folder
    for the block (as a first start of the application finds it)."""
    before = os.getcwd()
    with tempfile.TemporaryDirectory() as folder:
        os.chdir(folder)
        try:
            os.mkdir("userfile")
            yield folder
        finally:
            os.chdir(before)


def wait_until(root, condition, what, limit=WAIT_LIMIT):
    """Runs Tk's event loop until condition() holds; ends the benchmark's
    run with a sentence saying `what` never happened after `limit` seconds."""
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"{what} within {limit} s: stopped waiting")
        root.update()
