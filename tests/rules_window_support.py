"""A driver for the replacement rules window ("文字置換設定"), shared by its
tests and the child process of the two-process test: finds the name-tag rows
and the pooled rows of the custom rules by their Tk names and offers the
user's actions."""
import tkinter
from types import SimpleNamespace

import pytest

from fakes import FakePrefs

from tk_support import button, pooled_rows

TAGS = ["＃主人公A＃", "＃主人公B＃", "＃副主人公＃", "＃性器名A＃", "＃性器名B＃"]


@pytest.fixture
def app(workdir, tk_root, boxes):
    """The real main window with a settings store stand-in (import this
    fixture into a test module)."""
    import babblory

    app = babblory.BabbloryApp(tk_root)
    app.prefs_ledger = FakePrefs()
    return app


def rules_path(workdir):
    return workdir / "userfile" / "replacements.txt"


def of(frame, cls):
    return [w for w in frame.winfo_children() if isinstance(w, cls)]


def row_view(frame):
    """A row's widgets: a name-tag row or a pool row of the custom rules."""
    entries = of(frame, tkinter.Entry)
    (check,) = of(frame, tkinter.Checkbutton)
    menus = of(frame, tkinter.Menubutton)
    return SimpleNamespace(
        frame=frame,
        source=entries[0],
        to=entries[1],
        check=check,
        enabled=bool(check.getvar(str(check.cget("variable")))),
        menu=menus[0] if menus else None,
        prob=check.getvar(str(menus[0].cget("textvariable"))) if menus else None,
        delete=[b for b in of(frame, tkinter.Button) if b.cget("text") == "削除"],
    )


def set_entry(entry, text):
    entry.delete(0, "end")
    entry.insert(0, text)


class RulesWindow:
    def __init__(self, app):
        self.app = app
        self.win = app._replacement_window
        self.list_frame = self.win.nametowidget("list")
        self.view = self.win.nametowidget("list.rules_box.rules")     # the pooled rows of the custom rules
        self.scrollbar = self.win.nametowidget("list.rules_box.scroll")

    def fixed_rows(self):
        return [row_view(self.win.nametowidget(f"list.fixed.fixed{i}")) for i in range(len(TAGS))]

    def shown(self):
        """{rule index: row} of the custom rules the pooled rows show now."""
        return {item: row_view(frame) for item, frame in pooled_rows(self.view).items()}

    def custom_rows(self):
        return list(self.shown().values())

    def add_button(self):
        return button(self.list_frame, "ルールを追加")

    def scroll(self, fraction):
        """The scroll bar dragged to `fraction` of the list."""
        self.win.tk.call(self.scrollbar.cget("command"), "moveto", fraction)
        self.view.update_idletasks()

    def add_rule(self, source, to):
        self.add_button().invoke()
        shown = self.shown()
        row = shown[max(shown)]                 # the new rule, scrolled into view
        set_entry(row.source, source)
        set_entry(row.to, to)

    def rule_row(self, source, to=None):
        """The one row of the rule from `source` (to `to`, when given)."""
        (row,) = [r for r in self.custom_rows() if r.source.get() == source and to in (None, r.to.get())]
        return row

    def delete_rule(self, source, to=None):
        self.rule_row(source, to).delete[0].invoke()

    def set_target(self, source, to, new_to):
        set_entry(self.rule_row(source, to).to, new_to)

    def set_tag(self, index, to):
        set_entry(self.fixed_rows()[index].to, to)

    def close(self):
        """What the window manager's close button does."""
        self.app.root.tk.call(self.win.protocol("WM_DELETE_WINDOW"))
