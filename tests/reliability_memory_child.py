"""Child process of the memory test (tests/test_reliability_memory.py).

Builds the real main window in the given working directory (after one
generation, so that the flow diagram window has texts to show), then opens
and closes one window over and over: a few warm-up rounds, then --rounds
measured ones. Each round opens the window as its button would (see
reliability_support.open_window), lets Tk draw it and closes it as the
window manager does. Prints one JSON line: the resident size (from
/proc/self/statm) after the warm-up and after the measured rounds, the
counts of Python objects, Tcl commands and Tcl globals at the same two
points (after gc.collect()), and the message boxes shown.

    python reliability_memory_child.py WORKDIR WINDOW [--rounds N] [--warmup N]
"""
import argparse
import gc
import json
import os
import sys
import tkinter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from reliability_support import Patch, close_window, new_window, open_window, watch_callbacks  # noqa: E402
from tk_support import Boxes, ModalDriver  # noqa: E402


def one_round(app, name):
    win = new_window(app.root, lambda: open_window(app, name))
    win.update()
    close_window(win)
    app.root.update()


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def measure(root):
    gc.collect()
    return {"rss": resident(), "objects": len(gc.get_objects()), "tcl": len(root.tk.call("info", "commands")),
            "globals": len(root.tk.call("info", "globals"))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workdir")
    parser.add_argument("window")
    parser.add_argument("--rounds", type=int, default=100)
    parser.add_argument("--warmup", type=int, default=5)
    args = parser.parse_args()
    os.chdir(args.workdir)
    patch = Patch()
    boxes = Boxes(patch)
    modal = ModalDriver(patch)          # an unexpected modal dialog fails the run

    import babblory

    root = tkinter.Tk()
    app = babblory.BabbloryApp(root)
    app.modal = modal
    watch_callbacks(app)
    root.withdraw()
    app.show_babblory()
    assert app.last_step_texts, "no generation"
    for _ in range(args.warmup):
        one_round(app, args.window)
    start = measure(root)
    for _ in range(args.rounds):
        one_round(app, args.window)
    end = measure(root)
    print(json.dumps({"start": start, "end": end, "boxes": list(boxes)}, ensure_ascii=False), flush=True)
    root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
