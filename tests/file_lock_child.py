"""Child process of the two-process test in tests/test_common_file_rights.py.

Writes, in the working folder's userfile/, through the application's own
writers and without a window: round after round it adds the line
"<name><i>" (star 5), rates it i % 5, rates one of the 50 base lines ("元<j>",
甲 the even ones 0, 乙 the odd ones 5), and every third round saves a preset
"<name><i>" or a window size "<name><i>" in settings.json. A window size
is not waited for: one met with the other child writing settings.json goes
with the next save, and a last save of the settings at the end takes any
still pending.

    python file_lock_child.py NAME ROUNDS

Prints "ready", waits for a line on its standard input, writes, exits 0.
"""
import sys

import prefs_ledger
from _babblory_common_hooks import library as writer

PATH = "userfile/texts.json"


class App:
    pass


class Window:
    def geometry(self):
        return "300x200+1+1"

    def winfo_rootx(self):
        return 1

    def winfo_rooty(self):
        return 1


def entry(text, star):
    return {"text": text, "initial": "あ", "vowel": "a", "last_vowel": "a", "star": star}


def rate(text, star):
    library = writer.read(PATH)
    (at,) = [k for k, e in enumerate(library) if e["text"] == text]
    status, _ = writer.apply(PATH, [("set", at, library[at], "star", star)])
    assert status == "written", (text, status)


def main():
    name, rounds = sys.argv[1], int(sys.argv[2])
    ledger = prefs_ledger.PrefsLedger(App(), "userfile/settings.json")
    ledger.load_settings()
    print("ready", flush=True)
    sys.stdin.readline()
    first_base = 0 if name == "甲" else 1
    for i in range(rounds):
        writer.apply(PATH, [("append", [entry(f"{name}{i}", 5)])])
        rate(f"{name}{i}", i % 5)
        rate(f"元{(i % 25) * 2 + first_base}", 0 if first_base == 0 else 5)
        if i % 3 == 0:
            ledger._data["presets"][f"{name}{i}"] = {"settings": {"min_words": i % 20 + 1}}
            ledger.save_settings()
        elif i % 3 == 1:
            ledger.save_window_size(f"{name}{i}", Window())
    ledger.save_settings()


main()
