"""Child process of the two-process tests in tests/test_babblory_rules_merge.py.

Opens the replacement rules window of a real main window in the working
folder. Two ways to run it:

    python rules_window_child.py NAME ROUNDS

round after round adds the rule "<NAME><i>" → "<i>", deletes its own rule
"<NAME><i-2>" every fourth round, sets its name tag (＃主人公A＃ for 甲,
＃主人公B＃ for 乙) to "<NAME><i>" and saves as a generation does; closes the
window at the end (which saves once more). Prints "ready", waits for a line
on its standard input, works, exits 0.

    python rules_window_child.py steps

takes one user action per line of its standard input: "open" (the
"文字置換設定" button), "add SOURCE TO", "delete SOURCE [TO]", "set SOURCE TO
NEW_TO" (the rule's replacement typed anew), "close" (the window manager's
close). After each it prints one JSON line: the custom rules the
open window shows, as [source, to] pairs (null when none is open), and the
message boxes shown since the last line. Prints "ready" first; exits 0 at the
end of its input.
"""
import json
import sys
import tkinter

import babblory
from fakes import FakePrefs
from reliability_support import Patch
from rules_window_support import RulesWindow
from tk_support import Boxes


def rounds(app, name, count):
    w = RulesWindow(app)
    tag = 0 if name == "甲" else 1
    print("ready", flush=True)
    sys.stdin.readline()
    for i in range(count):
        w.add_rule(f"{name}{i}", str(i))
        if i % 4 == 3:
            w.delete_rule(f"{name}{i - 2}")
        w.set_tag(tag, f"{name}{i}")
        app._replacement_save_func()
    w.close()


def steps(app):
    boxes = Boxes(Patch())
    w = None
    print("ready", flush=True)
    for line in sys.stdin:
        action, *args = line.split()
        if action == "open":
            app.open_replacements_window()
            w = RulesWindow(app)
        elif action == "add":
            w.add_rule(*args)
        elif action == "delete":
            w.delete_rule(*args)
        elif action == "set":
            w.set_target(*args)
        elif action == "close":
            w.close()
            w = None if app._replacement_window is None else w
        shown = [[r.source.get(), r.to.get()] for r in w.custom_rows()] if w else None
        print(json.dumps({"rules": shown, "boxes": list(boxes)}, ensure_ascii=False), flush=True)
        boxes.clear()


def main():
    root = tkinter.Tk()
    root.withdraw()
    app = babblory.BabbloryApp(root)
    app.prefs_ledger = FakePrefs()
    if sys.argv[1] == "steps":
        steps(app)
    else:
        app.open_replacements_window()
        rounds(app, sys.argv[1], int(sys.argv[2]))
    root.destroy()


if __name__ == "__main__":
    main()
