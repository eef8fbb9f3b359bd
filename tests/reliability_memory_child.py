"""Child process of the memory test (tests/test_reliability_memory.py).

Builds the real main window in the given working directory (after one
generation, so that the flow diagram window has texts to show), then opens
and closes one window over and over: a few warm-up rounds, then --rounds
measured ones. Each round opens the window as its button would, lets Tk draw
it and closes it as the window manager does. Prints one JSON line: the
resident size (from /proc/self/statm) after the warm-up and after the
measured rounds, and the counts of Python objects and Tcl commands at the
same two points (after gc.collect()).

    python reliability_memory_child.py WORKDIR WINDOW [--rounds N] [--warmup N]
"""
import argparse
import gc
import json
import os
import sys
import tkinter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from reliability_support import Patch, close_window, new_window  # noqa: E402
from tk_support import Boxes, ModalDriver  # noqa: E402


def open_window(app, name):
    """Opens the window `name` through the entry point its button calls."""
    import line_keys
    import step_chart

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
    if name == "similarity review":
        return app.lore_shelf.show_similarity_check_window()
    return openers[name]()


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
    ModalDriver(patch)                  # a modal dialog would fail the run

    import babblory

    root = tkinter.Tk()
    app = babblory.BabbloryApp(root)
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
