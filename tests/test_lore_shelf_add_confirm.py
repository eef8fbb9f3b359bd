"""The word confirmation dialog of the add-lines window, driven through a
save as the user meets it: its window (title, size, message, help text,
transient to the add-lines window with the input grab, wide enough for its
header), numbered rows, what "はい", "いいえ" and the title bar's close return
(trimmed texts of the rows not excluded, blank rows dropped), the row editing
keys (Return splits at the cursor, Delete at the end of a row joins the next
one, Backspace never joins), exclusion by right click, the simple
replacement with its warning and its two-character fields, cursor positions
of characters outside the Basic Multilingual Plane, the wheel anywhere in
the dialog, a split that brings the new row into view with the focus, rows
that follow the dialog's width, a long list on pooled rows (the last of
1,500 rows shown, edited and excluded; edits, looks and the focus kept while
rows scroll away), and many rows that leave no memory behind."""
import json
import tkinter

import pytest

import babblory
from tk_support import allocated_growth, button, pooled_rows, toplevels, widgets

HELP = "左クリック: 編集　Enter: カーソル位置で分割して次行へ追加　Delete(行末): 次行を連結して上詰め　右クリック: 除外（グレーアウト）"


@pytest.fixture
def app(workdir, tk_root):
    """The real main window; an error raised inside a Tk callback (a row
    handler, the replace fields' traces) fails the test."""
    app = babblory.BabbloryApp(tk_root)
    errors = []
    tk_root.report_callback_exception = lambda *exc: errors.append(exc[1])
    yield app
    assert errors == []


class Row:
    """One row as the user sees it: number, text, and the row its widgets'
    record named then (a pool row's record names the row it shows)."""

    def __init__(self, label, entry):
        self.number, self.text, self.idx = label.cget("text"), entry.get(), entry._quilmar_row_data["idx"]


class Dialog:
    """The open dialog, seen as the user sees it. Its list is the pooled row
    list: only the rows in and near the view have widgets; `rows()` walks the
    whole list page by page as a user would."""

    def __init__(self, dialog):
        self.d = dialog
        self.view = dialog.nametowidget("list.rows_box.rows")
        self.scrollbar = dialog.nametowidget("list.rows_box.scroll")
        self.source = dialog.nametowidget("header.replace.source")
        self.target = dialog.nametowidget("header.replace.target")

    def scroll(self, *how):
        """As the scroll bar does: ("moveto", fraction) or ("scroll", n, "pages")."""
        self.d.tk.call(self.scrollbar.cget("command"), *map(str, how))
        self.d.update()

    def top(self):
        self.d.update_idletasks()
        return self.scrollbar.get()[0]

    def at_end(self):
        self.d.update_idletasks()
        return self.scrollbar.get()[1] >= 1.0

    def laid_out(self):
        """{row: (number Label, Entry)} of the pool rows that show a row now."""
        return {item: (row.nametowidget("number"), row.nametowidget("entry"))
                for item, row in pooled_rows(self.view).items()}

    def visible(self):
        """The rows wholly inside the view, in order."""
        top = self.view.winfo_rooty()
        bottom = top + self.view.winfo_height()
        return sorted(i for i, (_, entry) in self.laid_out().items()
                      if entry.master.winfo_ismapped() and top <= entry.master.winfo_rooty()
                      and entry.master.winfo_rooty() + entry.master.winfo_height() <= bottom)

    def rows(self):
        """Every row, from the top to the end of the list; the view is back
        where it was afterwards."""
        start, seen = self.top(), {}
        if start > 0:
            self.scroll("moveto", 0)
        while True:
            for i, (label, entry) in self.laid_out().items():
                seen[i] = Row(label, entry)
            if self.at_end():
                break
            self.scroll("scroll", 1, "pages")
        if self.top() != start:
            self.scroll("moveto", start)
        assert sorted(seen) == list(range(len(seen)))
        return [seen[i] for i in range(len(seen))]

    def texts(self):
        return [r.text for r in self.rows()]

    def numbers(self):
        return [r.number for r in self.rows()]

    def widgets_of(self, i):
        """(number Label, Entry) of row i, paging down from the top until it is laid out."""
        rows = self.laid_out()
        if i not in rows:
            self.scroll("moveto", 0)
            while i not in (rows := self.laid_out()) and not self.at_end():
                self.scroll("scroll", 1, "pages")
        return rows[i]

    def entry(self, i):
        return self.widgets_of(i)[1]

    def focused(self):
        """(row, cursor) of the Entry with the focus; None when no row Entry has it."""
        widget = self.d.focus_get()
        if not isinstance(widget, tkinter.Entry) or self.view._item_of(widget) is None:
            return None
        return self.view._item_of(widget), widget.index("insert")

    def key(self, i, cursor, sequence):
        entry = self.entry(i)
        entry.focus_force()
        entry.icursor(cursor)
        entry.event_generate(sequence)
        self.d.update()

    def right_click(self, i, widget=1):
        self.widgets_of(i)[widget].event_generate("<Button-3>")

    def replace(self, source, target):
        for entry, text in ((self.source, source), (self.target, target)):
            entry.delete(0, "end")
            entry.insert(0, text)
        button(self.d, "置換").invoke()

    def yes(self):
        button(self.d, "はい").invoke()

    def no(self):
        button(self.d, "いいえ").invoke()


def confirm(app, modal, lines, act):
    """Types `lines` (one word each) into a new add-lines window over an empty
    library, saves, and lets act(Dialog) work the confirmation dialog, which
    it must close. Returns the add-lines window and the texts added."""
    app.lore_shelf.open_add_text_window()
    win = toplevels(app.root)[-1]
    widgets(win.nametowidget("mode"), tkinter.OptionMenu)[0]["menu"].invoke(1)   # one word per line
    win.nametowidget("input.text").insert("1.0", "\n".join(lines))

    def drive(dialog):
        dialog.update()
        act(Dialog(dialog))

    modal.then(drive)
    button(win, "保存").invoke()
    with open("userfile/texts.json", encoding="utf-8") as f:
        added = [e["text"] for e in json.load(f)]
    return win, added


def label(win):
    return win.nametowidget("result").cget("text")


def test_the_dialog_opens_centred_over_the_add_window(app, modal):
    app.lore_shelf.open_add_text_window()
    win = toplevels(app.root)[-1]
    win.geometry("+300+100")
    widgets(win.nametowidget("mode"), tkinter.OptionMenu)[0]["menu"].invoke(1)
    win.nametowidget("input.text").insert("1.0", "あ\nい")
    win.update()
    seen = {}

    def look(dialog):
        dialog.update()
        seen["dialog"] = (dialog.winfo_rootx() + dialog.winfo_width() // 2, dialog.winfo_rooty() + dialog.winfo_height() // 2)
        seen["mapped"] = dialog.winfo_ismapped()
        button(dialog, "いいえ").invoke()

    modal.then(look)
    button(win, "保存").invoke()
    centre = (win.winfo_rootx() + win.winfo_width() // 2, win.winfo_rooty() + win.winfo_height() // 2)
    assert seen["mapped"]
    assert abs(seen["dialog"][0] - centre[0]) <= 1 and abs(seen["dialog"][1] - centre[1]) <= 1


# ---- the window and what it returns ---------------------------------------------------


def test_the_dialog_window(app, modal):
    seen = {}

    def look(dlg):
        d = dlg.d
        seen["title"], seen["size"] = d.title(), (d.winfo_width(), d.winfo_height())
        seen["transient"], seen["grab"] = str(d.transient()), d.grab_status()
        header = [w for w in d.nametowidget("header").winfo_children() if isinstance(w, tkinter.Label)]
        seen["header"] = [w.cget("text") for w in header]
        seen["cut"] = [w.cget("text") for w in header if w.winfo_width() < w.winfo_reqwidth()]
        seen["help"] = [w.cget("text") for w in d.winfo_children() if isinstance(w, tkinter.Label)]
        seen["numbers"], seen["texts"] = dlg.numbers(), dlg.texts()
        seen["focus"] = d.focus_get()
        dlg.yes()

    win, added = confirm(app, modal, [f"行{i}" for i in range(1, 12)], look)
    assert seen["title"] == "追加確認"
    # 560x640 at least, wider where the header's texts need it
    assert seen["size"][0] >= 560 and seen["size"][1] == 640
    assert seen["cut"] == []
    assert seen["transient"] == str(win) and seen["grab"] == "local"
    assert seen["header"] == ["以下 11件 を追加しますか？", "※置換先が空文字の場合は削除として扱います"]
    assert seen["help"] == [HELP]
    assert seen["numbers"] == [f"{i:>3}." for i in range(1, 12)]
    assert seen["texts"] == added == [f"行{i}" for i in range(1, 12)]


@pytest.mark.parametrize(
    "act, result",
    [
        pytest.param(lambda dlg: dlg.no(), "追加をキャンセルしました", id="no"),
        pytest.param(lambda dlg: dlg.d.tk.call(dlg.d.protocol("WM_DELETE_WINDOW")), "追加をキャンセルしました", id="title-bar"),
        pytest.param(
            lambda dlg: ([dlg.right_click(i, widget) for i, widget in ((0, 0), (1, 1))], dlg.yes()),
            "追加対象がありませんでした",
            id="all-excluded",
        ),
        pytest.param(
            lambda dlg: ([dlg.entry(i).delete(0, "end") or dlg.entry(i).insert(0, t) for i, t in ((0, " "), (1, "\u3000\t"))],
                         dlg.yes()),
            "追加対象がありませんでした",
            id="blank-rows",
        ),
    ],
)
def test_answers_without_words(app, modal, act, result):
    win, added = confirm(app, modal, ["あ", "い"], act)
    assert label(win) == result
    assert added == []


def test_yes_returns_the_edited_trimmed_rows_in_order(app, modal):
    def act(dlg):
        dlg.entry(0).insert("end", "  ")
        dlg.entry(1).insert(0, "\u3000え")
        dlg.entry(2).delete(0, "end")
        dlg.entry(2).insert(0, "   ")
        dlg.right_click(3)
        dlg.yes()

    win, added = confirm(app, modal, ["あ", "い", "う", "お", "か"], act)
    assert added == ["あ", "えい", "か"]
    assert label(win) == "追加: 3件"


# ---- Return: split at the cursor ------------------------------------------------------


@pytest.mark.parametrize(
    "text, cursor, rows, focus",
    [
        pytest.param("abc def", 3, ["x", "abc", "def", "y"], (2, 0), id="middle"),
        pytest.param("abc\u3000 def", 4, ["x", "abc", "def", "y"], (2, 0), id="full-width-space"),
        pytest.param("abc", 3, ["x", "abc", "y"], None, id="at-end"),
        pytest.param("abc   ", 3, ["x", "abc   ", "y"], None, id="only-spaces-right"),
        pytest.param("  abc", 0, ["x", "", "abc", "y"], (2, 0), id="at-start"),
    ],
)
def test_return_splits_the_row(app, modal, text, cursor, rows, focus):
    seen = {}

    def act(dlg):
        dlg.entry(1).delete(0, "end")
        dlg.entry(1).insert(0, text)
        dlg.key(1, cursor, "<Return>")
        seen["focus"] = dlg.focused()
        rows = dlg.rows()
        seen["rows"], seen["numbers"] = [r.text for r in rows], [r.number for r in rows]
        seen["records"] = [r.idx for r in rows]
        dlg.no()

    confirm(app, modal, ["x", "old", "y"], act)
    assert seen["rows"] == rows
    assert seen["numbers"] == [f"{i:>3}." for i in range(1, len(rows) + 1)]
    assert seen["records"] == list(range(len(rows)))
    if focus is not None:
        assert seen["focus"] == focus


def test_return_in_the_last_row_and_the_new_row_starts_included(app, modal):
    def act(dlg):
        dlg.right_click(1)
        dlg.key(1, 1, "<Return>")
        assert dlg.texts() == ["a", "b", "c"]
        assert dlg.entry(2)._quilmar_row_data["excluded"].get() is False
        assert dlg.entry(1)._quilmar_row_data["excluded"].get() is True
        dlg.yes()

    win, added = confirm(app, modal, ["a", "bc"], act)
    assert added == ["a", "c"]


def test_split_and_join_count_characters_as_the_entry_counts_its_cursor(app, modal):
    """Tk counts a character outside the Basic Multilingual Plane as two
    cursor positions; the split and the join cut where the cursor stands."""
    seen = {}

    def act(dlg):
        entry = dlg.entry(0)
        entry.focus_force()
        entry.icursor(entry.index("end") - 2)        # before "cd"
        entry.event_generate("<Return>")
        seen["split"] = dlg.texts()
        entry.focus_force()                          # the split gave the focus to the new row
        entry.icursor("end")
        entry.event_generate("<Delete>")
        entry.insert("insert", "|")                  # marks where the cursor stands
        seen["joined"] = dlg.texts()
        dlg.no()

    confirm(app, modal, ["\U0001f363ab cd", "x"], act)
    assert seen == {"split": ["\U0001f363ab", "cd", "x"], "joined": ["\U0001f363ab|cd", "x"]}


# ---- Delete: join with the next row ----------------------------------------------------


@pytest.mark.parametrize(
    "rows, row, cursor, after, cursor_after",
    [
        pytest.param(["abc", "def", "g"], 0, 3, ["abcdef", "g"], 3, id="at-end"),
        pytest.param(["", "def", "g"], 0, 0, ["def", "g"], 0, id="empty-row"),
        pytest.param(["abc ", " def"], 0, 4, ["abc  def"], 4, id="nothing-trimmed"),
        pytest.param(["abc", "def"], 0, 1, ["ac", "def"], 1, id="inside-text"),
        pytest.param(["abc", "def"], 1, 3, ["abc", "def"], 3, id="last-row"),
    ],
)
def test_delete_joins_only_at_the_end_of_a_row(app, modal, rows, row, cursor, after, cursor_after):
    seen = {}

    def act(dlg):
        for i, t in enumerate(rows):
            dlg.entry(i).delete(0, "end")
            dlg.entry(i).insert(0, t)
        dlg.key(row, cursor, "<Delete>")
        seen["rows"], seen["numbers"] = dlg.texts(), dlg.numbers()
        seen["cursor"] = dlg.entry(row).index("insert")
        seen["records"] = [r.idx for r in dlg.rows()]
        dlg.no()

    confirm(app, modal, [f"w{i}" for i in range(len(rows))], act)
    assert seen["rows"] == after
    assert seen["numbers"] == [f"{i:>3}." for i in range(1, len(after) + 1)]
    assert seen["records"] == list(range(len(after)))
    assert seen["cursor"] == cursor_after


def test_delete_takes_the_text_of_an_excluded_next_row_and_backspace_never_joins(app, modal):
    def act(dlg):
        dlg.right_click(1, widget=0)
        dlg.key(0, 1, "<Delete>")           # joins, the excluded row's text too
        assert dlg.texts() == ["ab", "c"]
        dlg.key(1, 0, "<BackSpace>")         # at the start of a row: nothing joins
        assert dlg.texts() == ["ab", "c"]
        dlg.yes()

    win, added = confirm(app, modal, ["a", "b", "c"], act)
    assert added == ["ab", "c"]


# ---- exclusion ------------------------------------------------------------------------------


def test_right_click_greys_a_row_and_a_second_one_restores_it(app, modal):
    seen = []

    def look(dlg):
        label, entry = dlg.widgets_of(0)
        return (entry.cget("state"), str(entry.cget("disabledforeground")), str(entry.cget("disabledbackground")),
                str(label.cget("foreground")), entry._quilmar_row_data["excluded"].get())

    def act(dlg):
        dlg.right_click(0)
        seen.append(look(dlg))
        dlg.right_click(0, widget=0)
        seen.append(look(dlg)[:1] + (str(dlg.entry(0).cget("foreground")), str(dlg.entry(0).cget("background")))
                    + look(dlg)[3:])
        dlg.yes()

    win, added = confirm(app, modal, ["あ"], act)
    assert seen == [("disabled", "#aaaaaa", "#eeeeee", "#aaaaaa", True), ("normal", "black", "white", "black", False)]
    assert added == ["あ"]


# ---- the simple replacement -------------------------------------------------------------------


def test_replace_in_every_row_excluded_ones_too(app, modal, boxes):
    seen = {}

    def act(dlg):
        dlg.right_click(2)
        dlg.replace("ab", "")
        seen["deleted"] = dlg.texts()
        dlg.replace("x", "yz")
        seen["replaced"] = dlg.texts()
        seen["fields"] = (dlg.source.get(), dlg.target.get())
        dlg.replace("", "q")
        seen["after-warning"] = dlg.texts()
        seen["numbers"] = dlg.numbers()
        dlg.yes()

    win, added = confirm(app, modal, ["abxab", "ab", "cab", "aab"], act)
    assert seen["deleted"] == ["x", "", "c", "a"]
    assert seen["replaced"] == ["yz", "", "c", "a"]
    assert seen["fields"] == ("x", "yz")
    assert seen["after-warning"] == seen["replaced"]
    assert seen["numbers"] == ["  1.", "  2.", "  3.", "  4."]
    assert boxes == [("showwarning", "置換", "元文字を入力してください")]
    assert str(boxes.parents[0]).startswith(str(win) + ".")
    assert added == ["yz", "a"]


@pytest.mark.parametrize("field", ["source", "target"])
def test_replace_fields_keep_two_characters(app, modal, field):
    seen = []

    def act(dlg):
        entry = getattr(dlg, field)
        for ch in "あい🍣":
            entry.insert("end", ch)
        seen.append(entry.get())
        entry.delete(0, "end")
        dlg.d.clipboard_clear()
        dlg.d.clipboard_append("🍣寿司です")
        entry.focus_force()
        entry.event_generate("<<Paste>>")
        seen.append(entry.get())
        dlg.no()

    confirm(app, modal, ["あ"], act)
    assert seen == ["あい", "🍣寿"]


# ---- scrolling and width --------------------------------------------------------------------------


def test_the_wheel_scrolls_the_list_anywhere_in_the_dialog(app, modal):
    seen = []

    def act(dlg):
        dlg.d.update()
        header = dlg.d.nametowidget("header").winfo_children()[0]
        top = dlg.top
        seen.append(top())
        for widget, delta in ((header, -120), (button(dlg.d, "はい"), -120), (dlg.entry(0), -240), (header, -60),
                              (header, 120)):
            widget.event_generate("<MouseWheel>", delta=delta)
            seen.append(top())
        dlg.entry(3).event_generate("<Button-5>")
        seen.append(top())
        dlg.no()

    confirm(app, modal, [f"行{i}" for i in range(80)], act)
    start, one, two, four, still, three, four_again = seen
    assert start == 0.0
    assert 0 < one < two < three < four and still == four
    assert four_again > three


def test_a_split_brings_the_new_row_into_view_with_the_focus(app, modal):
    """With pooled rows the focus must stay on a row the user sees: a split
    at the foot of the view scrolls just far enough to show the new row."""
    seen = {"each": []}

    def act(dlg):
        for i in range(79, 74, -1):                   # five rows at the end, one after another
            dlg.key(i, 1, "<Return>")
            seen["each"].append((dlg.focused(), i + 1 in dlg.visible()))
        seen["texts"] = dlg.texts()[74:78]
        dlg.scroll("moveto", 0)
        foot = dlg.visible()[-1]
        dlg.key(foot, 1, "<Return>")                 # the new row is below the view at first
        seen["foot"] = (dlg.focused() == (foot + 1, 0), foot + 1 in dlg.visible(), dlg.top() > 0)
        seen["numbers"] = dlg.numbers()
        dlg.no()

    confirm(app, modal, [f"行{i}" for i in range(80)], act)
    assert seen["each"] == [((i + 1, 0), True) for i in range(79, 74, -1)]
    assert seen["texts"] == ["行74", "行", "75", "行"]
    assert seen["foot"] == (True, True, True)
    assert seen["numbers"] == [f"{i:>3}." for i in range(1, 87)]


def test_rows_follow_the_dialog_width(app, modal):
    widths, opened = [], []

    def act(dlg):
        opened.append(dlg.d.winfo_width())
        widths.append([e.winfo_width() for _, e in dlg.laid_out().values()])
        dlg.d.geometry("900x640")
        dlg.d.update()
        widths.append([e.winfo_width() for _, e in dlg.laid_out().values()])
        dlg.no()

    confirm(app, modal, ["短い", "とても長い行のテキストです"], act)
    narrow, wide = widths
    assert len(set(narrow)) == 1 and len(set(wide)) == 1
    assert wide[0] - narrow[0] == 900 - opened[0]


# ---- long lists --------------------------------------------------------------------------------


def test_the_last_of_1500_rows_shows_and_can_be_edited_and_excluded(app, modal):
    """Past 32,767 px X11 draws nothing: with one frame holding every row,
    rows past about 1,213 could not be seen, yet "はい" added them."""
    words = [f"行{i}" for i in range(1500)]
    seen = {}

    def act(dlg):
        rows = dlg.rows()
        seen["all"] = ([r.text for r in rows], [r.number for r in rows], [r.idx for r in rows])
        dlg.scroll("moveto", 1)
        seen["last shown"] = dlg.visible()[-1]
        label, entry = dlg.widgets_of(1499)
        seen["last number"] = label.cget("text")
        entry.insert("end", "!")
        dlg.right_click(1498, widget=0)
        dlg.scroll("moveto", 0)
        dlg.scroll("moveto", 1)
        seen["kept"] = (dlg.entry(1499).get(), dlg.entry(1498).cget("state"), dlg.entry(1497).cget("state"))
        dlg.yes()

    win, added = confirm(app, modal, words, act)
    assert seen["all"] == (words, [f"{i:>3}." for i in range(1, 1501)], list(range(1500)))
    assert seen["last shown"] == 1499 and seen["last number"] == "1500."
    assert seen["kept"] == ("行1499!", "disabled", "normal")
    assert added == words[:1498] + ["行1499!"]


def test_rows_scrolled_away_keep_their_edits_and_looks(app, modal):
    """A pool row shows one row after another: each shows its own text,
    number and look, and an edit is never lost to a row moving on."""
    seen = {}

    def looks(dlg):
        return {i: (e.cget("state"), str(label.cget("foreground")), e.get(), label.cget("text"))
                for i, (label, e) in dlg.laid_out().items()}

    def act(dlg):
        plain = looks(dlg)[5][:2]
        dlg.entry(2).insert(0, "直した")
        dlg.right_click(3)
        dlg.right_click(4)
        dlg.right_click(4)                              # excluded and shown again
        dlg.scroll("moveto", 1)
        seen["far"] = looks(dlg)
        dlg.scroll("moveto", 0)
        seen["back"] = {i: v for i, v in looks(dlg).items() if i in (2, 3, 4, 5)}
        seen["plain"] = plain
        dlg.yes()

    win, added = confirm(app, modal, [f"行{i}" for i in range(200)], act)
    plain = seen["plain"]
    assert all(v == plain + (f"行{i}", f"{i + 1:>3}.") for i, v in seen["far"].items())
    assert seen["back"] == {2: plain + ("直した行2", "  3."), 3: ("disabled", "#aaaaaa", "行3", "  4."),
                            4: ("normal", "black", "行4", "  5."), 5: plain + ("行5", "  6.")}
    assert added == ["行0", "行1", "直した行2"] + [f"行{i}" for i in range(4, 200)]


def test_the_focus_stays_with_its_row_while_it_is_scrolled_away(app, modal):
    """Typing must never land in another row: when the pool row of the
    focused row moves on, the focus waits on the list and comes back, cursor
    and all, when the row shows again."""
    seen = []

    def act(dlg):
        entry = dlg.entry(1)
        entry.focus_force()
        entry.icursor(2)
        dlg.d.update()
        seen.append(dlg.focused())
        dlg.scroll("moveto", 1)
        seen.append((dlg.focused(), dlg.d.focus_get() is not None and dlg.d.focus_get() in
                     [e for _, e in dlg.laid_out().values()]))
        dlg.scroll("moveto", 0)
        seen.append(dlg.focused())
        dlg.no()

    confirm(app, modal, [f"行{i}です" for i in range(200)], act)
    assert seen == [(1, 2), (None, False), (1, 2)]


# ---- memory ---------------------------------------------------------------------------------------


def test_dialogs_of_many_rows_leave_nothing_behind(app, modal):
    """Rows share the dialog's handlers: a dialog of 400 rows, with a few
    more split off, leaves no memory behind for its rows once it is closed."""
    app.lore_shelf.open_add_text_window()
    win = toplevels(app.root)[-1]
    widgets(win.nametowidget("mode"), tkinter.OptionMenu)[0]["menu"].invoke(1)
    win.nametowidget("input.text").insert("1.0", "\n".join(f"行 {i}" for i in range(400)))

    def split_and_decline(dialog):
        dlg = Dialog(dialog)
        for i in range(0, 40, 2):
            dlg.key(i, 1, "<Return>")
        dlg.no()

    def one_dialog():
        modal.then(split_and_decline)
        button(win, "保存").invoke()

    # each dialog builds and drops 420 rows of three bound widgets; what
    # stays is the dialog's own few handlers
    assert allocated_growth(one_dialog, 4) < 1500
