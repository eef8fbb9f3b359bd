"""Child process of the write failure table in
tests/test_reliability_hostile_files.py.

In the working folder it is started in, opens the list window over a
library of one line in userfile/texts.json, then makes the write fail as
`cause` says, clicks the line's ☆5 and prints one JSON line: the message
boxes shown, as (kind, title, message), whether the file is as it was, and
the stars the row shows.

    main(cause)

Causes it sets up itself, in a mount namespace of its own (see
file_rights.run_with_own_mounts): "read-only-file-system" (userfile/ a
file system remounted read-only once the window is open) and "full-disk"
(userfile/ a small file system filled up). Any other cause is the parent's
to set up before the child starts.
"""
import errno
import json
import subprocess
import tkinter
from pathlib import Path

import pytest

from list_window_support import ListWindow, entry, stand_in_app, write_library
from lore_shelf import LoreShelf
from tk_support import Boxes

MOUNTED = ("read-only-file-system", "full-disk")


def fill(folder):
    """Writes a file into `folder` until its file system is full."""
    with open(folder / "filler", "wb", buffering=0) as f:     # unbuffered: nothing left to flush at close
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError as e:
            assert e.errno == errno.ENOSPC, e


def main(cause):
    here = Path.cwd()
    folder = here / "userfile"
    if cause in MOUNTED:
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(folder)], check=True)
        write_library(here, [entry("ねこ", star=3)])
    root = tkinter.Tk()
    root.withdraw()
    window = ListWindow(LoreShelf(stand_in_app(root)))
    before = (folder / "texts.json").read_bytes()
    if cause == "read-only-file-system":
        subprocess.run(["mount", "-o", "remount,ro", str(folder)], check=True)
    elif cause == "full-disk":
        fill(folder)
    boxes = Boxes(pytest.MonkeyPatch())
    window.star(0, 5)
    print(json.dumps({"boxes": list(boxes), "unchanged": (folder / "texts.json").read_bytes() == before,
                      "stars": window.stars(0)}, ensure_ascii=False))
    root.destroy()
