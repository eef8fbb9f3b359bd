"""Child process of the two-process tests in tests/test_lore_shelf_stale_view.py:
another running copy of the application with its line library list window
open over userfile/texts.json of the working folder, showing every rating.

    python list_window_child.py

Takes one user action per line of its standard input: "star TEXT K" (a click
on star K of the row showing TEXT). After each it prints one JSON line: the
stars each shown line has, {text: count}, and the message boxes shown since
the last line. Prints "ready" first; exits 0 at the end of its input.
"""
import json
import sys
import tkinter

from list_window_support import ListWindow, stand_in_app
from lore_shelf import LoreShelf
from reliability_support import Patch
from tk_support import Boxes


def main():
    root = tkinter.Tk()
    root.withdraw()
    boxes = Boxes(Patch())
    lw = ListWindow(LoreShelf(stand_in_app(root)))
    for rating in ("☆2", "☆1", "☆0"):
        lw.press(rating)
    print("ready", flush=True)
    for line in sys.stdin:
        action, text, k = line.split()
        if action == "star":
            lw.click_star(lw.index_of(text), int(k))
        shown = {t: lw.stars(lw.index_of(t)).count("★") for t in lw.texts()}
        print(json.dumps({"stars": shown, "boxes": list(boxes)}, ensure_ascii=False), flush=True)
        boxes.clear()
    root.destroy()


if __name__ == "__main__":
    main()
