"""The replacement rules window over many rules.

For rule files of 1,000, 10,000 and 100,000 custom rules this times
  (a) open_replacements_window until its first rows are drawn,
  (b) one save as a generation makes it (lock, read again, merge, write),
  (c) one generation's replacement step with every rule on,
and prints the seconds (median of several runs) and the time per rule of
(b) and (c), which stays about the same as the rules grow (linear). Goal:
(a) at most 1 s at 10,000 rules.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_rules_window.py)
"""
import os
import sys
import tkinter

from bench_generate import median_time
from virtual_screen import fresh_folder, screen

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

import babblory  # noqa: E402
from fakes import FakePrefs  # noqa: E402
from report import record  # noqa: E402

SIZES = (1_000, 10_000, 100_000)
RUNS = 3
GOAL = 1.0


def write_rules(n):
    with open(os.path.join("userfile", "replacements.txt"), "w", encoding="utf-8") as f:
        f.write("".join(f"元{i},換{i},1,100\n" for i in range(n)))


def main():
    with screen(), fresh_folder():
        root = tkinter.Tk()
        root.withdraw()
        app = babblory.BabbloryApp(root)
        app.prefs_ledger = FakePrefs()
        per_rule = {}
        for n in SIZES:
            write_rules(n)

            def open_and_draw():
                app.open_replacements_window()
                root.update()

            def close():
                win = getattr(app, "_replacement_window", None)
                if win is not None:
                    win.destroy()

            def opened():
                close()
                open_and_draw()

            a = median_time(opened, RUNS)
            b = median_time(app._replacement_save_func, RUNS)
            c = median_time(lambda: app.text_gen.apply_replacements("あいうえおかきくけこ" * 10), RUNS)
            close()
            per_rule[n] = (b / n, c / n)
            print(f"{n:>7,} rules: open {a:.3f} s, save {b:.3f} s, replacement step {c:.3f} s")
            if n == 10_000:
                record("rules window open (s)", f"{n:,} rules", a, f"<= {GOAL}")
        small, large = per_rule[SIZES[0]], per_rule[SIZES[-1]]
        print(f"per rule, {SIZES[-1]:,} / {SIZES[0]:,}: save {large[0] / small[0]:.2f}, step {large[1] / small[1]:.2f}")
        record("rules save per rule", f"{SIZES[-1]:,} / {SIZES[0]:,}", large[0] / small[0], "about 1")
        root.destroy()


if __name__ == "__main__":
    main()
