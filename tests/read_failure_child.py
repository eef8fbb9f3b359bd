"""Child process of the table of refused reads in
tests/test_reliability_refused_reads.py.

In the working folder it is started in (the parent has made one user file
unusable first), starts the real application, does one user action and
prints one JSON line: the message boxes shown, as (kind, title, message),
and the console lines printed, from the start on.

    main(action)

Actions: "start" (nothing more), "rules" (文字置換設定 opened), "list"
(セリフライブラリ opened), "preset" (userfile/ removed, then a preset saved
in the preset window).
"""
import contextlib
import io
import json
import shutil
import tkinter

import pytest

from tk_support import Boxes


def main(action):
    import babblory

    boxes = Boxes(pytest.MonkeyPatch())
    console = io.StringIO()
    with contextlib.redirect_stdout(console):
        root = tkinter.Tk()
        root.withdraw()
        app = babblory.BabbloryApp(root)
        if action == "rules":
            app.open_replacements_window()
        elif action == "list":
            app.lore_shelf.show_text_list_window()
        elif action == "preset":
            shutil.rmtree("userfile")
            app.prefs_ledger.open_settings_window()
            win = app.prefs_ledger._settings_win
            win.nametowidget("body.name_row.name").insert(0, "いつもの")
            save = next(w for w in win.nametowidget("body.name_row").winfo_children()
                        if isinstance(w, tkinter.Button))
            save.invoke()
        root.update()
        root.destroy()
    print(json.dumps({"boxes": list(boxes), "console": console.getvalue().splitlines()}, ensure_ascii=False))
