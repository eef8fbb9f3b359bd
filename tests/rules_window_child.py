"""Child process of the two-process test in tests/test_babblory_rules_merge.py.

Opens the replacement rules window of a real main window in the working
folder and, round after round, adds the rule "<NAME><i>" → "<i>", deletes
its own rule "<NAME><i-2>" every fourth round, sets its name tag (＃主人公A＃
for 甲, ＃主人公B＃ for 乙) to "<NAME><i>" and saves as a generation does;
closes the window at the end (which saves once more).

    python rules_window_child.py NAME ROUNDS

Prints "ready", waits for a line on its standard input, works, exits 0.
"""
import sys
import tkinter

import babblory
from fakes import FakePrefs
from rules_window_support import RulesWindow


def main():
    name, rounds = sys.argv[1], int(sys.argv[2])
    root = tkinter.Tk()
    root.withdraw()
    app = babblory.BabbloryApp(root)
    app.prefs_ledger = FakePrefs()
    app.open_replacements_window()
    w = RulesWindow(app)
    tag = 0 if name == "甲" else 1
    print("ready", flush=True)
    sys.stdin.readline()
    for i in range(rounds):
        w.add_rule(f"{name}{i}", str(i))
        if i % 4 == 3:
            w.delete_rule(f"{name}{i - 2}")
        w.set_tag(tag, f"{name}{i}")
        app._replacement_save_func()
    w.close()
    root.destroy()


if __name__ == "__main__":
    main()
