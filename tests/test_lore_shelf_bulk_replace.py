"""The bulk replacement window and its confirmation dialog.

Covers: the window's rows and its opening size (every widget whole with
the fonts at hand); which library lines the fixed and free rules
match (stripped fields, rule order, no rescan, bare strings and entries
without a text string, the index); the warning without rules; no match,
a missing and an unreadable library; the bytes written (entries rebuilt by
the engine, ratings kept), exclusion, an empty approval and cancel; the
window closed over its open dialog; a library that gained a line or lost an
entry while the dialog was open; a failed write, a failing rebuild and an
answer list changed while entries are rebuilt; the dialog's rows, exclusion by right
click, its answers, the wheel; rows scrolled in and out leaving no memory
behind; 5,000 rows each reachable by scrolling; the
whole pass from the real main window; windows that leave nothing behind;
a text holding a lone surrogate shown in the dialog."""
import json
import os

import pytest

import babblory
import phrase_mill
from fakes import entry
from list_window_support import GONE_START
from lore_shelf import LoreShelf
from tk_support import allocated_growth, assert_leaves_nothing_behind, button, toplevels, widgets

LIBRARY = os.path.join("userfile", "texts.json")


def save_library(workdir, data):
    (workdir / LIBRARY).write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")


def library_bytes(workdir):
    return (workdir / LIBRARY).read_bytes()


def load_library(workdir):
    return json.loads(library_bytes(workdir).decode("utf-8"))


@pytest.fixture
def app(workdir, tk_root):
    """A stand-in main window: the Tk root, the library path and a real engine."""
    (workdir / "userfile" / "split_chars.txt").write_text("、\n", encoding="utf-8")
    (workdir / "userfile" / "replacements.txt").write_text("", encoding="utf-8")

    class App:
        root = tk_root
        json_file = LIBRARY
        text_gen = phrase_mill.PhraseMill(LIBRARY, "userfile/split_chars.txt", "userfile/replacements.txt")

    return App()


@pytest.fixture
def shelf(app):
    return LoreShelf(app)


class ReplaceWindow:
    """Opens one bulk replacement window and fills its rows."""

    def __init__(self, shelf, reload_callback=None):
        root = shelf.app.root
        before = {str(w) for w in toplevels(root)}
        if reload_callback is None:
            assert shelf.show_replace_window() is None
        else:
            shelf.show_replace_window(reload_callback)
        (self.win,) = [w for w in toplevels(root) if str(w) not in before]

    def fixed(self, row, text):
        self.win.nametowidget(f"fixed.row{row}.source").insert(0, text)
        return self

    def rule(self, row, source, replacement):
        self.win.nametowidget(f"custom.row{row}.source").insert(0, source)
        self.win.nametowidget(f"custom.row{row}.replacement").insert(0, replacement)
        return self

    def confirm(self):
        button(self.win, "確認").invoke()


class Confirmation:
    """Stands in for the confirmation dialog on one shelf: records each call
    and answers with answer(candidates)."""

    def __init__(self, shelf, answer=lambda candidates: list(candidates)):
        self.calls = []

        def ask(parent, candidates):
            self.calls.append((parent, candidates))
            return answer(candidates)

        shelf._show_replace_confirm_dialog = ask

    @property
    def candidates(self):
        (call,) = self.calls
        return call[1]

    def seen(self):
        return [(c["idx"], c["original"], c["new_text"]) for c in self.candidates]


class Reloads(list):
    def __call__(self):
        self.append(True)


# ---- the window -------------------------------------------------------------------


def test_window_rows(shelf, tk_root):
    w = ReplaceWindow(shelf)
    w.win.update()
    assert w.win.title() == "全件置換"
    tags = [w.win.nametowidget(f"fixed.row{k}").winfo_children()[2].cget("text") for k in range(5)]
    assert tags == LoreShelf._FIXED_REPLACE_TARGETS == ["＃主人公A＃", "＃主人公B＃", "＃副主人公＃", "＃性器名A＃", "＃性器名B＃"]
    custom = w.win.nametowidget("custom")
    assert [r.winfo_name() for r in custom.winfo_children()] == [f"row{k}" for k in range(6)]
    assert all(e.get() == "" for e in widgets(w.win) if e.winfo_class() == "Entry")
    other = ReplaceWindow(shelf)
    assert other.win is not w.win and len(toplevels(tk_root)) == 2


def test_the_window_opens_showing_every_widget_whole(shelf):
    # 440x450 at the least, more where the fonts at hand ask for it.
    w = ReplaceWindow(shelf)
    w.win.update()
    win = w.win
    wanted = (max(440, win.winfo_reqwidth()), max(450, win.winfo_reqheight()))
    assert win.geometry().startswith("%dx%d" % wanted)
    right, bottom = win.winfo_rootx() + win.winfo_width(), win.winfo_rooty() + win.winfo_height()
    for widget in widgets(win):
        assert widget.winfo_ismapped(), widget
        assert widget.winfo_width() >= widget.winfo_reqwidth(), widget
        assert widget.winfo_height() >= widget.winfo_reqheight(), widget
        assert widget.winfo_rootx() + widget.winfo_width() <= right, widget
        assert widget.winfo_rooty() + widget.winfo_height() <= bottom, widget


# ---- what the rules match -------------------------------------------------------------

MATCHES = [
    pytest.param({0: "太郎"}, [], [entry("太郎が来た"), entry("花子")], [(0, "太郎が来た", "＃主人公A＃が来た")],
                 id="fixed-row"),
    pytest.param({1: "　太郎 \t"}, [], [entry("太郎")], [(0, "太郎", "＃主人公B＃")], id="fixed-row-stripped"),
    pytest.param({}, [(" 走る　", "　歩く ")], [entry("走る走る")], [(0, "走る走る", "歩く歩く")], id="free-row-stripped"),
    pytest.param({}, [("a", "aa")], [entry("abab")], [(0, "abab", "aabaab")], id="inserted-text-not-rescanned"),
    pytest.param({}, [("x", "x"), ("b", "c")], [entry("x"), entry("b")], [(1, "b", "c")], id="same-replacement-no-change"),
    pytest.param({0: "太郎"}, [("主人公", "勇者")], [entry("太郎")], [(0, "太郎", "＃勇者A＃")], id="free-rule-sees-the-tag"),
    pytest.param({}, [("太郎", ""), ("花子", "桜")], [entry("太郎と花子")], [(0, "太郎と花子", "太郎と桜")],
                 id="empty-replacement-no-rule"),
    pytest.param({0: "太郎"}, [], ["太郎", entry("太郎")], [(1, "太郎", "＃主人公A＃")], id="bare-string-counts-for-index"),
    pytest.param({0: "太郎"}, [], [{"star": 1}, {"text": 5}, {"text": None}, ["太郎"], 7, entry("太郎")],
                 [(5, "太郎", "＃主人公A＃")], id="no-text-string-left-alone"),
]


@pytest.mark.parametrize("fixed, rules, library, expected", MATCHES)
def test_what_the_rules_match(shelf, workdir, boxes, fixed, rules, library, expected):
    save_library(workdir, library)
    w = ReplaceWindow(shelf)
    for row, text in fixed.items():
        w.fixed(row, text)
    for row, (source, replacement) in enumerate(rules):
        w.rule(row, source, replacement)
    asked = Confirmation(shelf, answer=lambda candidates: None)
    w.confirm()
    assert asked.seen() == expected
    assert asked.calls[0][0] is w.win
    for c in asked.candidates:
        assert list(c) == ["entry", "original", "new_text", "idx"]
        assert c["entry"] == library[c["idx"]]
    assert boxes == []


@pytest.mark.parametrize("fill", [
    pytest.param(lambda w: None, id="nothing"),
    pytest.param(lambda w: w.fixed(0, " 　\t"), id="fixed-spaces-only"),
    pytest.param(lambda w: w.rule(0, "太郎", "　"), id="free-without-replacement"),
    pytest.param(lambda w: w.rule(0, "", "花子"), id="free-without-source"),
])
def test_no_rule_is_a_warning(shelf, workdir, boxes, fill):
    save_library(workdir, [entry("太郎")])
    w = ReplaceWindow(shelf)
    fill(w)
    asked = Confirmation(shelf)
    w.confirm()
    assert boxes == [("showwarning", "警告", "置換ルールを1件以上入力してください")]
    assert boxes.parents == [w.win] and asked.calls == []


@pytest.mark.parametrize("content", [
    pytest.param(None, id="missing-file"),
    pytest.param(b"[]", id="empty"),
    pytest.param('["太郎", "太郎だ"]'.encode(), id="bare-strings-only"),
    pytest.param('[{"text": "花子"}]'.encode(), id="no-occurrence"),
])
def test_nothing_to_replace(shelf, workdir, boxes, content):
    if content is not None:
        (workdir / LIBRARY).write_bytes(content)
    w = ReplaceWindow(shelf).fixed(0, "太郎")
    asked = Confirmation(shelf)
    w.confirm()
    assert boxes == [("showinfo", "結果", "置換対象が見つかりませんでした")] and asked.calls == []
    assert (library_bytes(workdir) if content is not None else (workdir / LIBRARY).exists()) == (content or False)


@pytest.mark.parametrize("content", [
    pytest.param('[{"text": "太郎"'.encode(), id="bad-json"),
    pytest.param('\u2028[{"text": "太郎"}]'.encode(), id="line-separator"),
    pytest.param(b'\xff\xfe[]', id="not-utf-8"),
    pytest.param('{"text": "太郎"}'.encode(), id="not-an-array"),
])
def test_unreadable_library_is_reported(shelf, workdir, boxes, content):
    (workdir / LIBRARY).write_bytes(content)
    w = ReplaceWindow(shelf).fixed(0, "太郎")
    asked = Confirmation(shelf)
    w.confirm()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("データの読み込みに失敗しました: ") and len(message) > len("データの読み込みに失敗しました: ")
    assert asked.calls == [] and library_bytes(workdir) == content


# ---- the write -----------------------------------------------------------------------


def test_bytes_written(shelf, app, workdir, boxes):
    library = [
        entry("太郎が来た", star=0, note="残らない"),
        "太郎の文字列",
        {"star": None, "text": "太郎です"},
        {"text": "太郎だ", "initial": "た"},
        entry("花子", star=5),
        {"text": "太郎", "star": "4"},
    ]
    save_library(workdir, library)
    reloads = Reloads()
    w = ReplaceWindow(shelf, reloads).fixed(0, "太郎")
    Confirmation(shelf)
    w.confirm()

    def rebuilt(text, star):
        new = app.text_gen.create_word_entry(text)
        new["star"] = star
        return new

    expected = [
        rebuilt("＃主人公A＃が来た", 0),
        "太郎の文字列",
        rebuilt("＃主人公A＃です", None),
        rebuilt("＃主人公A＃だ", 3),
        entry("花子", star=5),
        rebuilt("＃主人公A＃", "4"),
    ]
    assert library_bytes(workdir) == json.dumps(expected, ensure_ascii=False, indent=2).encode("utf-8")
    assert list(expected[0]) == ["text", "initial", "vowel", "last_vowel", "star"]
    assert reloads == [True]
    assert boxes == [("showinfo", "完了", "4件 を置換しました")] and boxes.parents == [w.win]


def test_a_changed_entry_gets_the_reading_of_its_new_text(shelf, workdir, boxes):
    save_library(workdir, [{"text": "走る", "initial": "は", "vowel": "a", "last_vowel": "u", "star": 4, "note": "x"}])
    w = ReplaceWindow(shelf).rule(0, "走る", "歩く")
    Confirmation(shelf)
    w.confirm()
    assert load_library(workdir) == [{"text": "歩く", "initial": "あ", "vowel": "a", "last_vowel": "u", "star": 4}]


def test_only_the_approved_lines_change_and_the_window_stays(shelf, workdir, boxes):
    library = [entry("太郎1"), entry("花子"), entry("太郎2"), entry("太郎3")]
    save_library(workdir, library)
    w = ReplaceWindow(shelf).fixed(0, "太郎")
    asked = Confirmation(shelf, answer=lambda candidates: [candidates[0], candidates[2]])
    w.confirm()
    texts = [e["text"] for e in load_library(workdir)]
    assert texts == ["＃主人公A＃1", "花子", "太郎2", "＃主人公A＃3"]
    assert boxes[-1] == ("showinfo", "完了", "2件 を置換しました")
    # Another pass from the same rows finds the line left out.
    w.confirm()
    assert [c["original"] for c in asked.calls[1][1]] == ["太郎2"]
    assert w.win.nametowidget("fixed.row0.source").get() == "太郎"


def test_an_empty_approval_rewrites_the_same_library(shelf, workdir, boxes):
    library = [entry("太郎"), "太郎"]
    (workdir / LIBRARY).write_text(json.dumps(library, ensure_ascii=False), encoding="utf-8")
    reloads = Reloads()
    w = ReplaceWindow(shelf, reloads).fixed(0, "太郎")
    Confirmation(shelf, answer=lambda candidates: [])
    w.confirm()
    assert library_bytes(workdir) == json.dumps(library, ensure_ascii=False, indent=2).encode("utf-8")
    assert reloads == [True] and boxes == [("showinfo", "完了", "0件 を置換しました")]


def test_cancel_writes_nothing(shelf, workdir, boxes):
    save_library(workdir, [entry("太郎")])
    before = os.stat(workdir / LIBRARY)
    reloads = Reloads()
    w = ReplaceWindow(shelf, reloads).fixed(0, "太郎")
    Confirmation(shelf, answer=lambda candidates: None)
    w.confirm()
    after = os.stat(workdir / LIBRARY)
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)
    assert boxes == [] and reloads == []


def test_closing_the_window_over_its_open_dialog_writes_nothing(shelf, workdir, boxes, modal, tk_root):
    save_library(workdir, [entry("太郎")])
    before = library_bytes(workdir)
    reported = []
    tk_root.report_callback_exception = lambda *exc: reported.append(exc[1])
    w = ReplaceWindow(shelf, Reloads()).fixed(0, "太郎")
    modal.then(lambda dialog: w.win.destroy())
    w.confirm()
    assert not w.win.winfo_exists()
    assert library_bytes(workdir) == before and boxes == [] and reported == []


def test_a_line_added_meanwhile_is_kept(shelf, workdir, boxes):
    save_library(workdir, [entry("花子"), entry("太郎")])

    def meanwhile(candidates):
        # Another window puts a line in front and one at the end.
        save_library(workdir, [entry("新しい太郎")] + load_library(workdir) + [entry("最後の太郎")])
        return candidates

    w = ReplaceWindow(shelf).fixed(0, "太郎")
    Confirmation(shelf, answer=meanwhile)
    w.confirm()
    assert [e["text"] for e in load_library(workdir)] == ["新しい太郎", "花子", "＃主人公A＃", "最後の太郎"]
    assert boxes == [("showinfo", "完了", "1件 を置換しました")]


def test_an_entry_gone_meanwhile_writes_nothing(shelf, workdir, boxes):
    save_library(workdir, [entry("太郎"), entry("太郎だ")])
    left = [entry("太郎")]

    def meanwhile(candidates):
        save_library(workdir, left)
        return candidates

    reloads = Reloads()
    w = ReplaceWindow(shelf, reloads).fixed(0, "太郎")
    Confirmation(shelf, answer=meanwhile)
    w.confirm()
    assert load_library(workdir) == left
    assert list(boxes) == [("showerror", "エラー", GONE_START + "もう一度「確認」からやり直してください。")]
    assert reloads == [True]


def test_a_failed_write_is_shown_and_changes_nothing(shelf, workdir, boxes, failing_writes):
    save_library(workdir, [entry("太郎")])
    before = library_bytes(workdir)
    reloads = Reloads()
    w = ReplaceWindow(shelf, reloads).fixed(0, "太郎")
    Confirmation(shelf)
    with failing_writes():
        w.confirm()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("保存に失敗しました: ")
    assert library_bytes(workdir) == before and reloads == []
    assert [p.name for p in (workdir / "userfile").iterdir() if p.name.startswith(".")] == []


def test_a_failing_rebuild_writes_nothing(shelf, app, workdir, boxes, tk_root):
    save_library(workdir, [entry("太郎"), entry("太郎だ")])
    before = library_bytes(workdir)
    calls = []

    class Engine:
        def create_word_entry(self, text):
            calls.append(text)
            if len(calls) == 2:
                raise RuntimeError("読みが取れません")
            return {"text": text}

    app.text_gen = Engine()
    reported = []
    tk_root.report_callback_exception = lambda *exc: reported.append(exc[1])
    w = ReplaceWindow(shelf).fixed(0, "太郎")
    Confirmation(shelf)
    w.confirm()
    assert [str(e) for e in reported] == ["読みが取れません"]
    assert library_bytes(workdir) == before and boxes == []


def test_an_answer_changed_while_entries_are_rebuilt_is_applied_as_given(shelf, app, workdir, boxes):
    save_library(workdir, [entry("太郎"), entry("太郎だ"), entry("太郎か")])
    answer = []

    class Engine:
        def create_word_entry(self, text):
            # Grows and then empties the very list the dialog answered with.
            answer.extend([{}] * 1000)
            answer.clear()
            return {"text": text}

    app.text_gen = Engine()
    w = ReplaceWindow(shelf).fixed(0, "太郎")
    Confirmation(shelf, answer=lambda candidates: answer.extend(candidates) or answer)
    w.confirm()
    assert [e["text"] for e in load_library(workdir)] == ["＃主人公A＃", "＃主人公A＃だ", "＃主人公A＃か"]
    assert boxes == [("showinfo", "完了", "3件 を置換しました")]


# ---- the confirmation dialog ----------------------------------------------------------


def candidates(n):
    return [{"entry": {}, "original": f"前{i}", "new_text": f"後{i}", "idx": i} for i in range(n)]


class Dialog:
    """The confirmation dialog as the user sees it."""

    def __init__(self, dialog):
        self.dialog = dialog
        dialog.update()
        self.view = dialog.nametowidget("list_frame.rows_box.rows")
        self.scrollbar = dialog.nametowidget("list_frame.rows_box.scroll")

    def scroll(self, *how):
        """As the scroll bar does: ("moveto", fraction) or ("scroll", n, "pages")."""
        self.dialog.tk.call(self.scrollbar.cget("command"), *map(str, how))
        self.dialog.update()

    def top(self):
        return self.scrollbar.get()[0]

    def at_end(self):
        return self.scrollbar.get()[1] >= 1.0

    def shown(self):
        """Records of the rows that are on screen, top to bottom."""
        top, bottom = self.view.winfo_rooty(), self.view.winfo_rooty() + self.view.winfo_height()
        frames = [f for f in self.view.winfo_children() if f.winfo_ismapped()]
        frames = [f for f in frames if f.winfo_rooty() >= top and f.winfo_rooty() + f.winfo_height() <= bottom]
        return [f._quilmar_row_data for f in sorted(frames, key=lambda f: f.winfo_rooty())]

    def row(self, original):
        (record,) = [r for r in self.shown() if r["item"]["original"] == original]
        return record

    def right_click(self, original, widget=0):
        self.row(original)["widgets"][widget].event_generate("<Button-3>")
        self.dialog.update()

    def wheel(self, delta):
        self.dialog.event_generate("<MouseWheel>", delta=delta)
        self.dialog.update()

    def ok(self):
        button(self.dialog, "OK").invoke()


@pytest.fixture
def parent(tk_root):
    win = __import__("tkinter").Toplevel(tk_root)
    win.update()
    return win


def ask(shelf, parent, modal, items, act):
    seen = {}

    def drive(dialog):
        seen["dialog"] = Dialog(dialog)
        act(seen["dialog"])

    modal.then(drive)
    return shelf._show_replace_confirm_dialog(parent, items), seen["dialog"]


def test_dialog_layout(shelf, parent, modal):
    items = candidates(3)

    def look(d):
        assert d.dialog.title() == "置換確認" and d.dialog.geometry().startswith("780x500")
        assert d.dialog.nametowidget("heading").cget("text") == "以下 3件 を置換しますか？"
        assert str(d.dialog.wm_transient()) == str(parent) and d.dialog.grab_current() is d.dialog
        rows = d.shown()
        assert [r["item"] for r in rows] == items and all(r["item"] is c for r, c in zip(rows, items))
        for r, c in zip(rows, items):
            before, arrow, after, frame = r["widgets"]
            assert (before.cget("text"), arrow.cget("text"), after.cget("text")) == (c["original"], "→", c["new_text"])
            assert r["frame"] is frame and r["excluded"].get() is False
            assert all(w._quilmar_row_data is r for w in r["widgets"])
        d.ok()

    answer, _ = ask(shelf, parent, modal, items, look)
    assert answer == items and all(a is c for a, c in zip(answer, items))


@pytest.mark.parametrize(
    "placed, centre",
    [
        pytest.param("400x300+400+200", (600, 350), id="centred over the window acted in"),
        pytest.param("300x200+0+0", (390, 250), id="near the corner: kept on the screen"),
    ],
)
def test_the_dialog_opens_over_the_window_acted_in(shelf, parent, modal, placed, centre):
    parent.geometry(placed)
    parent.update()
    seen = {}

    def look(d):
        d.dialog.update()
        seen["centre"] = (d.dialog.winfo_rootx() + d.dialog.winfo_width() // 2,
                          d.dialog.winfo_rooty() + d.dialog.winfo_height() // 2)
        d.ok()

    ask(shelf, parent, modal, candidates(2), look)
    assert seen["centre"] == centre


@pytest.mark.parametrize("clicks, kept", [
    pytest.param([], [0, 1, 2], id="none"),
    pytest.param([("前1", 0)], [0, 2], id="second-row"),
    pytest.param([("前0", 0), ("前1", 2), ("前2", 0)], [], id="every-row"),
    pytest.param([("前1", 1)], [0, 2], id="on-the-arrow"),
    pytest.param([("前1", 3)], [0, 2], id="on-the-row-frame"),
    pytest.param([("前1", 0), ("前1", 2)], [0, 1, 2], id="twice"),
])
def test_ok_returns_the_rows_not_excluded(shelf, parent, modal, clicks, kept):
    items = candidates(3)

    def act(d):
        for original, widget in clicks:
            d.right_click(original, widget)
        d.ok()

    answer, _ = ask(shelf, parent, modal, items, act)
    assert answer == [items[k] for k in kept] and all(any(a is c for c in items) for a in answer)


def test_exclusion_greys_the_row_and_a_second_click_restores_it(shelf, parent, modal):
    def act(d):
        arrow_bg = d.row("前1")["widgets"][1].cget("background")
        d.right_click("前1", 1)
        before, arrow, after, frame = d.row("前1")["widgets"]
        assert [w.cget("foreground") for w in (before, arrow, after)] == ["#aaaaaa"] * 3
        assert (before.cget("background"), after.cget("background")) == ("#eeeeee", "#eeeeee")
        assert arrow.cget("background") == arrow_bg and d.row("前1")["excluded"].get() is True
        assert d.row("前0")["widgets"][0].cget("foreground") == "black"
        d.right_click("前1", 3)
        assert [w.cget("foreground") for w in (before, arrow, after)] == ["black"] * 3
        assert (before.cget("background"), after.cget("background")) == ("white", "white")
        d.ok()

    ask(shelf, parent, modal, candidates(3), act)


@pytest.mark.parametrize("close", [
    pytest.param(lambda d: button(d.dialog, "キャンセル").invoke(), id="cancel"),
    pytest.param(lambda d: d.dialog.tk.call(d.dialog.protocol("WM_DELETE_WINDOW")), id="window-manager"),
])
def test_cancel_returns_none(shelf, parent, modal, close):
    def act(d):
        d.right_click("前0")
        close(d)

    answer, _ = ask(shelf, parent, modal, candidates(3), act)
    assert answer is None


def test_wheel_scrolls_by_whole_units(shelf, parent, modal):
    def act(d):
        top = d.top
        d.wheel(-120)
        down = top()
        assert down > 0
        d.wheel(60)
        assert top() == down
        d.wheel(-60)
        assert top() == down
        d.wheel(120)
        assert top() == 0
        d.ok()

    ask(shelf, parent, modal, candidates(100), act)


def test_no_candidates(shelf, parent, modal):
    def act(d):
        assert d.dialog.nametowidget("heading").cget("text") == "以下 0件 を置換しますか？"
        assert d.shown() == []
        d.ok()

    answer, _ = ask(shelf, parent, modal, [], act)
    assert answer == []


def test_every_one_of_5000_rows_is_reachable(shelf, parent, modal):
    items = candidates(5000)

    def act(d):
        seen = []
        d.scroll("moveto", 0)
        while True:
            rows = d.shown()
            seen.extend(r["item"]["idx"] for r in rows)
            if d.at_end():
                break
            d.scroll("scroll", 1, "pages")
        assert set(seen) == set(range(5000))
        for r in d.shown():
            assert r["widgets"][0].cget("text") == r["item"]["original"]
        d.right_click("前4999")
        d.scroll("moveto", 0)
        d.right_click("前0")
        d.ok()

    answer, _ = ask(shelf, parent, modal, items, act)
    assert answer == items[1:4999]


def test_scrolling_through_the_rows_leaves_nothing_behind(shelf, parent, modal):
    def act(d):
        def scroll_through():
            for k in range(0, 41):
                d.scroll("moveto", k / 40)
            d.wheel(-120)
            d.wheel(120)

        assert allocated_growth(scroll_through, 10) < 400
        d.ok()

    ask(shelf, parent, modal, candidates(2000), act)


def test_scrolled_away_rows_keep_their_exclusion(shelf, parent, modal):
    items = candidates(300)

    def act(d):
        d.right_click("前2")
        d.scroll("moveto", 0.5)
        d.scroll("moveto", 0)
        assert d.row("前2")["excluded"].get() is True
        assert d.row("前2")["widgets"][0].cget("foreground") == "#aaaaaa"
        assert d.row("前3")["widgets"][0].cget("foreground") == "black"
        d.ok()

    answer, _ = ask(shelf, parent, modal, items, act)
    assert answer == items[:2] + items[3:]


def test_a_lone_surrogate_is_shown_as_a_replacement_character(shelf, parent, modal):
    # A "\ud800" escape written into texts.json by another program.
    items = [{"entry": {}, "original": "太郎\ud800", "new_text": "＃主人公A＃\ud800", "idx": 0}] + candidates(2)

    def act(d):
        before, _, after, _ = d.row("太郎\ud800")["widgets"]
        assert (before.cget("text"), after.cget("text")) == ("太郎\ufffd", "＃主人公A＃\ufffd")
        assert d.row("前1")["widgets"][0].cget("text") == "前1"
        d.ok()

    answer, _ = ask(shelf, parent, modal, items, act)
    assert answer == items and answer[0]["original"] == "太郎\ud800"


def test_a_candidate_without_its_texts_opens_no_dialog(shelf, parent, tk_root):
    with pytest.raises(KeyError):
        shelf._show_replace_confirm_dialog(parent, [{"original": "前"}])
    assert toplevels(parent) == [] and parent.grab_current() is None


# ---- the whole pass from the main window, and what windows leave behind -----------------


def test_a_pass_from_the_main_window(workdir, tk_root, modal, boxes):
    main = babblory.BabbloryApp(tk_root)
    save_library(workdir, [entry("太郎は走る"), entry("花子"), entry("太郎と次郎"), entry("次郎だけ")])
    reloads = Reloads()
    w = ReplaceWindow(main.lore_shelf, reloads).fixed(0, "太郎").rule(2, "次郎", "三郎")

    def act(d):
        assert [r["item"]["original"] for r in d.shown()] == ["太郎は走る", "太郎と次郎", "次郎だけ"]
        d.right_click("太郎と次郎")
        d.ok()

    modal.then(lambda dialog: act(Dialog(dialog)))
    w.confirm()
    assert [e["text"] for e in load_library(workdir)] == ["＃主人公A＃は走る", "花子", "太郎と次郎", "三郎だけ"]
    assert load_library(workdir)[3] == main.text_gen.create_word_entry("三郎だけ")
    assert reloads == [True] and boxes == [("showinfo", "完了", "2件 を置換しました")]


def test_windows_leave_nothing_behind(shelf, workdir, tk_root, modal, boxes):
    save_library(workdir, [entry(f"太郎{i}") for i in range(50)])

    def one_pass():
        w = ReplaceWindow(shelf).fixed(0, "太郎")
        modal.then(lambda dialog: (Dialog(dialog).right_click("太郎1"), button(dialog, "キャンセル").invoke()))
        w.confirm()
        w.win.destroy()
        return w.win

    assert_leaves_nothing_behind(tk_root, one_pass)
