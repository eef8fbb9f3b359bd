"""For window benchmarks: a screen (the display in use, or a virtual one
started for the block when none is set) and a fresh working folder."""
import contextlib
import os
import tempfile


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
