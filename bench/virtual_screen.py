"""A screen for window benchmarks: the display in use, or a virtual one
started for the block when none is set."""
import contextlib
import os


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
