"""Child process of the tests that stop a similarity check in the middle of
its grouping (tests/test_lore_shelf_check_run.py).

In the working directory given, it writes a library of two very long lines
whose comparison alone keeps the grouping busy for minutes, starts the
library-wide check on a stand-in main window, lets Tk run until the grouping
has been going for a moment, and then ends the run one way:

    stop-button   the progress window's "中止"
    window-close  the progress window's close button
    app-close     the whole application (the Tk root) is destroyed
    exit          the interpreter exits with the grouping still running

It prints "stopped" once the way out has returned (for "exit": just before
leaving) and exits 0. The parent gives it far less time than the
comparison would take, so a stop that waits for the comparison shows up as
a child that does not end.

    python check_stop_child.py WORKDIR MODE
"""
import json
import os
import sys
import time
import tkinter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from check_support import PROGRESS_TITLE, App, stub_params  # noqa: E402
from lore_shelf import LoreShelf  # noqa: E402

LENGTH = 2_000_000


def long_pair():
    """Two lines whose lengths differ by one line in 70, the longer one the
    shorter with a character put in every 70 characters: their distance is
    small against the threshold but needs a pass over the whole of both."""
    kana = "あいうえおかきくけこさしすせそ"
    a = (kana * (LENGTH // len(kana) + 1))[:LENGTH]
    b = "ん".join(a[i : i + 70] for i in range(0, LENGTH, 70))
    return [a, b]


def main(workdir, mode):
    os.chdir(workdir)
    os.makedirs("userfile", exist_ok=True)
    with open(os.path.join("userfile", "texts.json"), "w", encoding="utf-8") as f:
        json.dump(long_pair(), f, ensure_ascii=False)
    root = tkinter.Tk()
    app = App(root)
    shelf = LoreShelf(app)
    stub_params(shelf, (4, 0.5))
    shelf.show_similarity_check_window()
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        root.update()
        time.sleep(0.01)
    (progress,) = [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel) and w.title() == PROGRESS_TITLE]
    if mode == "stop-button":
        progress.nametowidget("stop").invoke()
    elif mode == "window-close":
        progress.tk.call(progress.protocol("WM_DELETE_WINDOW"))
    elif mode == "app-close":
        root.destroy()
    elif mode != "exit":
        raise SystemExit(f"unknown mode {mode}")
    print("stopped", flush=True)
    assert app.callback_errors == [], app.callback_errors
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
