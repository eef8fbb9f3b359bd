"""The replacement rules window and replacements.txt: reading the rules
into rows (every column under its heading), writing them back exactly, the probability wheel, adding and
deleting rows, saving before a generation, refreshing from a preset, rule
texts that the file format cannot carry, and many rules on the pooled rows
(10,000 opening, the last one reached by scrolling, edits kept while rows
show other rules, the focus leaving a row that scrolls away)."""
import contextlib
import gc
import shutil
import sys
import tkinter

import pytest

from rules_window_support import RulesWindow, app, rules_path  # noqa: F401
from tk_support import failing_writes, widgets

HEADER = "# 置換設定ファイル\n# 形式: 元文字,置換文字,有効(1=ON/0=OFF)\n"
TAGS = ["＃主人公A＃", "＃主人公B＃", "＃副主人公＃", "＃性器名A＃", "＃性器名B＃"]
EMPTY_TAGS = "".join(f"{t},,0\n" for t in TAGS)


def write_rules(workdir, text):
    rules_path(workdir).write_bytes(text.encode("utf-8"))


def read_rules(workdir):
    return rules_path(workdir).read_bytes().decode("utf-8")


def fixed_rows(app):
    return RulesWindow(app).fixed_rows()


def custom_rows(app):
    """The custom rules' rows on screen, in rule order."""
    return RulesWindow(app).custom_rows()


def close(app):
    """What the window manager's close button does."""
    RulesWindow(app).close()


def set_entry(entry, text):
    entry.delete(0, "end")
    entry.insert(0, text)


# ---- opening ----------------------------------------------------------------------


def test_opening_on_the_new_file(app, workdir, capsys):
    app.open_replacements_window()
    win = app._replacement_window
    assert win.title() == "文字置換設定"
    rows = fixed_rows(app)
    assert [r.source.get() for r in rows] == TAGS
    assert all(r.to.get() == "" and not r.enabled for r in rows)
    assert all(str(r.source.cget("state")) == "readonly" for r in rows)
    assert custom_rows(app) == []
    assert capsys.readouterr().out == ""
    assert callable(app._replacement_save_func) and callable(app._replacement_refresh_func)
    close(app)
    assert read_rules(workdir) == HEADER + EMPTY_TAGS
    assert app._replacement_save_func is None
    assert app._replacement_refresh_func is None
    assert app._replacement_window is None
    assert app.prefs_ledger.size_windows == [("replace", str(win))]
    assert not win.winfo_exists()


def test_opening_without_a_file(app, workdir, capsys):
    rules_path(workdir).unlink()
    app.open_replacements_window()
    assert capsys.readouterr().out.startswith("置換ルールの読み込みに失敗しました: ")
    assert custom_rows(app) == []
    close(app)
    assert read_rules(workdir) == HEADER + EMPTY_TAGS


RULES_IN = (
    "# my own comment\n"
    "＃主人公A＃,タロウ,1\n"
    "＃副主人公＃,ハナコ,0,50\n"
    "＃副主人公＃,ジロウ,1\n"
    "あ,ア,1,50\n"
    "い,,0,5\n"
    "う\n"
    "え,エ\n"
    "お,オ,1,50%\n"
    "か,カ,1,150\n"
    "\n"
    "  き,キ,1,20\r\n"
    "く, ケ ,1,-5\n"
    ",source-less,1,100\n"
)
RULES_OUT = (
    HEADER
    + "＃主人公A＃,タロウ,1\n＃主人公B＃,,0\n＃副主人公＃,ジロウ,1\n＃性器名A＃,,0\n＃性器名B＃,,0\n"
    + "あ,ア,1,50\nい,,0,5\nう,,1,100\nえ,エ,1,100\nお,オ,1,100\nか,カ,1,150\nき,キ,1,20\nく, ケ ,1,-5\n"
)


def test_rules_are_read_into_rows(app, workdir):
    write_rules(workdir, RULES_IN)
    app.open_replacements_window()
    fixed = {r.source.get(): (r.to.get(), r.enabled) for r in fixed_rows(app)}
    assert fixed["＃主人公A＃"] == ("タロウ", True)
    assert fixed["＃副主人公＃"] == ("ジロウ", True)       # the later line wins
    assert fixed["＃性器名B＃"] == ("", False)
    rows = [(r.source.get(), r.to.get(), r.enabled, r.prob) for r in custom_rows(app)]
    assert rows == [
        ("あ", "ア", True, "50%"), ("い", "", False, "5%"), ("う", "", True, "100%"), ("え", "エ", True, "100%"),
        ("お", "オ", True, "100%"), ("か", "カ", True, "150%"), ("き", "キ", True, "20%"),
        ("く", " ケ ", True, "-5%"), ("", "source-less", True, "100%"),
    ]


def test_every_column_stands_under_its_heading(app, workdir, tk_root):
    write_rules(workdir, HEADER + EMPTY_TAGS + "あ,ア,1,50\n")
    app.open_replacements_window()
    rules = RulesWindow(app)
    tk_root.deiconify()
    rules.win.update()
    (source_heading,) = [w for w in widgets(rules.list_frame, tkinter.Label) if w.cget("text") == "元文字"]
    headings = {w.cget("text"): w for w in source_heading.master.winfo_children()}
    arrow = lambda row: [w for w in row.frame.winfo_children() if isinstance(w, tkinter.Label) and w.cget("text") == "→"]
    columns = {"元文字": lambda r: [r.source], "→": arrow, "置換文字": lambda r: [r.to], "有効": lambda r: [r.check]}
    custom_only = {"確率": lambda r: [r.menu], "削除": lambda r: r.delete}
    rows = [(row, columns) for row in fixed_rows(app)] + [(row, columns | custom_only) for row in custom_rows(app)]
    span = lambda w: (w.winfo_rootx(), w.winfo_rootx() + w.winfo_width())
    for row, cells in rows:
        for title, cells_of in cells.items():
            (cell,) = cells_of(row)
            (left, right), (cell_left, cell_right) = span(headings[title]), span(cell)
            # Each centred over the other: the cell under its heading, never under its neighbour's.
            assert left <= (cell_left + cell_right) / 2 <= right, (title, row.source.get())
            assert cell_left <= (left + right) / 2 <= cell_right, (title, row.source.get())


def test_rows_come_from_the_engines_reading(app, workdir, monkeypatch):
    """The window fills its rows from the engine's load_all_replacements()."""
    rules = [("＃主人公B＃", "ハナコ", True, 100), ("さ", "サ", False, 30)]
    monkeypatch.setattr(type(app.text_gen), "load_all_replacements", lambda self: rules, raising=False)
    app.open_replacements_window()
    fixed = {r.source.get(): (r.to.get(), r.enabled) for r in fixed_rows(app)}
    assert fixed["＃主人公B＃"] == ("ハナコ", True)
    assert [(r.source.get(), r.to.get(), r.enabled, r.prob) for r in custom_rows(app)] == [("さ", "サ", False, "30%")]


def test_rules_round_trip_exactly(app, workdir):
    write_rules(workdir, RULES_IN)
    app.open_replacements_window()
    close(app)
    assert read_rules(workdir) == RULES_OUT
    app.open_replacements_window()
    close(app)
    assert read_rules(workdir) == RULES_OUT


def test_second_press_brings_the_open_window_forward(app, tk_root):
    app.open_replacements_window()
    win = app._replacement_window
    app.open_replacements_window()
    assert app._replacement_window is win
    assert [w for w in tk_root.winfo_children() if isinstance(w, tkinter.Toplevel)] == [win]


# ---- editing rows ------------------------------------------------------------------


@pytest.mark.parametrize(
    "start, delta, shown",
    [
        ("95", 120, "100%"), ("100", 120, "100%"), ("5", -120, "0%"), ("50", -120, "40%"), ("50", 1, "60%"),
        ("50", 0, "40%"), ("150", 120, "100%"), ("150", -120, "100%"), ("-20", -120, "0%"), ("-20", 120, "0%"),
        ("-5", 120, "5%"), ("37", 120, "47%"),
        ("99999999999999999999", -120, "100%"), ("-99999999999999999999", 120, "0%"),   # any whole number
    ],
)
def test_wheel_over_a_probability(app, workdir, tk_root, start, delta, shown):
    write_rules(workdir, f"あ,ア,1,{start}\nい,イ,1,50\n")
    app.open_replacements_window()
    tk_root.update()
    first, second = custom_rows(app)
    first.menu.event_generate("<MouseWheel>", delta=delta)
    tk_root.update()
    assert [r.prob for r in custom_rows(app)] == [shown, "50%"]


def test_x11_wheel_buttons_step_a_probability(app, workdir, tk_root):
    write_rules(workdir, "あ,ア,1,50\n")
    app.open_replacements_window()
    tk_root.update()
    (row,) = custom_rows(app)
    row.menu.event_generate("<Button-4>")
    row.menu.event_generate("<Button-4>")
    row.menu.event_generate("<Button-5>")
    tk_root.update()
    assert custom_rows(app)[0].prob == "60%"


def add_button(app):
    return RulesWindow(app).add_button()


def test_added_rows_and_deleted_rows(app, workdir):
    write_rules(workdir, "あ,ア,1,50\nい,イ,0,10\n")
    app.open_replacements_window()
    add_button(app).invoke()
    add_button(app).invoke()
    rows = custom_rows(app)
    assert [(r.source.get(), r.to.get(), r.enabled, r.prob) for r in rows[2:]] == [("", "", True, "100%")] * 2
    set_entry(rows[3].source, "う")
    set_entry(rows[3].to, "ウ")
    rows[0].delete[0].invoke()
    assert [r.source.get() for r in custom_rows(app)] == ["い", "", "う"]
    close(app)
    assert read_rules(workdir) == HEADER + EMPTY_TAGS + "い,イ,0,10\nう,ウ,1,100\n"


def test_fixed_rows_keep_edits(app, workdir):
    app.open_replacements_window()
    row = fixed_rows(app)[1]
    set_entry(row.to, "ケン")
    row.check.invoke()
    close(app)
    assert read_rules(workdir) == HEADER + EMPTY_TAGS.replace("＃主人公B＃,,0", "＃主人公B＃,ケン,1")


# ---- saving ------------------------------------------------------------------------


class ReadingEngine:
    """A stand-in engine whose generation reads the rules file."""

    def __init__(self, workdir, real):
        self.workdir = workdir
        self.real = real
        self.seen = []

    def generate_babblory(self, *args):
        self.seen.append(read_rules(self.workdir))
        return ("x", [], [])

    def __getattr__(self, name):
        return getattr(self.real, name)


def test_generation_uses_the_rows_on_screen(app, workdir):
    app.open_replacements_window()
    set_entry(fixed_rows(app)[0].to, "タロウ")
    app.text_gen = ReadingEngine(workdir, app.text_gen)
    app.show_babblory()
    assert app.text_gen.seen == [HEADER + EMPTY_TAGS.replace("＃主人公A＃,,0", "＃主人公A＃,タロウ,0")]
    assert app._replacement_window.winfo_exists()


@contextlib.contextmanager
def folder_gone(workdir):
    """The user folder is gone (an unplugged drive): writes fail until it is back."""
    shutil.move(workdir / "userfile", workdir / "away")
    try:
        yield
    finally:
        shutil.move(workdir / "away", workdir / "userfile")


@pytest.mark.parametrize("failing", [pytest.param(folder_gone, id="folder gone"),
                                     pytest.param(lambda workdir: failing_writes(), id="size limit or full disk")])
def test_a_failed_save_keeps_the_window_and_the_typed_rule(app, workdir, capsys, boxes, failing):
    write_rules(workdir, "あ,ア,1,50\n")
    before = read_rules(workdir)
    app.open_replacements_window()
    win = app._replacement_window
    add_button(app).invoke()
    set_entry(custom_rows(app)[1].source, "う")
    set_entry(custom_rows(app)[1].to, "ウ")
    with failing(workdir):
        app._replacement_save_func()                     # a generation's automatic save
        close(app)
    assert [(kind, title) for kind, title, _ in boxes] == [("showerror", "エラー")] * 2
    assert all(m.startswith("置換ルールの保存に失敗しました: ") for _, _, m in boxes)
    assert boxes.parents == [win, win]
    assert capsys.readouterr().out.count("置換ルールの保存に失敗しました: ") == 2
    assert win.winfo_exists() and app._replacement_window is win
    assert [(r.source.get(), r.to.get()) for r in custom_rows(app)] == [("あ", "ア"), ("う", "ウ")]
    assert read_rules(workdir) == before
    close(app)                                           # the writes work again
    assert not win.winfo_exists()
    assert read_rules(workdir) == HEADER + EMPTY_TAGS + "あ,ア,1,50\nう,ウ,1,100\n"


def test_refresh_from_a_preset(app, workdir):
    write_rules(workdir, "＃主人公B＃,ケン,1\nあ,ア,1,50\n")
    app.open_replacements_window()
    app._replacement_refresh_func([
        {"from": "＃主人公A＃", "to": "タロウ", "enabled": True},
        {"from": "い", "to": "イ", "enabled": False, "probability": 30},
        {"from": "う"},
        {"from": "", "to": "ignored"},
        {"from": "＃主人公A＃", "to": "ジロウ", "enabled": 1},
    ])
    assert [(r.source.get(), r.to.get()) for r in fixed_rows(app)][:2] == [("＃主人公A＃", "ジロウ"), ("＃主人公B＃", "")]
    assert [(r.source.get(), r.to.get(), r.enabled, r.prob) for r in custom_rows(app)] == [
        ("い", "イ", False, "30%"), ("う", "", True, "100%"),
    ]
    assert read_rules(workdir) == (
        HEADER + "＃主人公A＃,ジロウ,1\n" + "".join(f"{t},,0\n" for t in TAGS[1:]) + "い,イ,0,30\nう,,1,100\n"
    )


def test_a_preset_rule_as_read_keeps_another_copys_change_to_it(app, workdir):
    """A preset's rules that equal rules the window read stand for them: a
    change another copy made to such a rule meanwhile stays, and the rules the
    window read and the preset leaves out go."""
    write_rules(workdir, "あ,ア,1,50\nい,イ,1,100\n")
    app.open_replacements_window()
    write_rules(workdir, "あ,ア,0,10\nい,イ,1,100\n")        # another copy switches あ off meanwhile
    app._replacement_refresh_func([{"from": "あ", "to": "ア", "enabled": True, "probability": 50},
                                   {"from": "う", "to": "ウ"}])
    assert read_rules(workdir) == HEADER + EMPTY_TAGS + "あ,ア,0,10\nう,ウ,1,100\n"


def test_refresh_with_a_bad_probability_raises_and_saves_nothing(app, workdir):
    app.open_replacements_window()
    before = read_rules(workdir)
    with pytest.raises(ValueError):
        app._replacement_refresh_func([{"from": "あ", "probability": "lots"}])
    assert read_rules(workdir) == before


# ---- texts the file cannot carry -------------------------------------------------------


@pytest.mark.parametrize(
    "source, to",
    [("あ", "ア,イ"), ("あ,い", "ア"), ("あ", "ア\nイ"), ("あ\r", "ア"), (" あ", "ア"), ("　あ", "ア"), ("#あ", "ア")],
)
def test_unsafe_rule_text_is_refused_not_corrupted(app, workdir, boxes, source, to):
    write_rules(workdir, "あ,ア,1,50\n")
    app.open_replacements_window()
    (row,) = custom_rows(app)
    set_entry(row.source, source)
    set_entry(row.to, to)
    before = read_rules(workdir)

    app._replacement_save_func()
    assert read_rules(workdir) == before
    assert len(boxes.errors) == 1 and boxes.errors[0][0] == "エラー"
    assert "保存できない文字" in boxes.errors[0][1]

    boxes.answers[:] = [False, True]       # "close without saving?" — no, then yes
    close(app)
    assert app._replacement_window is not None and app._replacement_window.winfo_exists()
    close(app)
    assert app._replacement_window is None
    assert read_rules(workdir) == before
    assert len(boxes.of("askyesno")) == 2 and boxes.defaults[-2:] == ["no", "no"]   # Return keeps the rows


def test_unsafe_text_in_a_name_tag_row_is_refused(app, workdir, boxes):
    app.open_replacements_window()
    set_entry(fixed_rows(app)[0].to, "タ,ロウ")
    app._replacement_save_func()
    assert read_rules(workdir).startswith("# 置換設定ファイル\n# 形式: 元文字,置換文字\n")   # the old file
    assert len(boxes.errors) == 1


def test_inner_spaces_and_hash_are_fine(app, workdir, boxes):
    app.open_replacements_window()
    add_button(app).invoke()
    (row,) = custom_rows(app)
    set_entry(row.source, "あ #い")
    set_entry(row.to, " ア　#")
    close(app)
    assert boxes == []
    assert read_rules(workdir) == HEADER + EMPTY_TAGS + "あ #い, ア　#,1,100\n"
    app.open_replacements_window()
    assert [(r.source.get(), r.to.get()) for r in custom_rows(app)] == [("あ #い", " ア　#")]


# ---- window life -------------------------------------------------------------------


def test_opening_and_closing_releases_the_window(app, workdir, tk_root):
    write_rules(workdir, "あ,ア,1,50\n")
    for _ in range(2):
        app.open_replacements_window()
        close(app)
    gc.collect()
    refs = sys.getrefcount(app)
    for _ in range(5):
        app.open_replacements_window()
        add_button(app).invoke()
        close(app)
    gc.collect()
    assert sys.getrefcount(app) == refs


def test_handlers_of_a_destroyed_window_do_nothing(app, workdir):
    app.open_replacements_window()
    save = app._replacement_save_func
    app._replacement_window.destroy()       # gone with the main window, say
    before = read_rules(workdir)
    save()
    assert read_rules(workdir) == before
    app.open_replacements_window()          # a new one opens
    assert app._replacement_window.winfo_exists()


# ---- a rules file that cannot be read ----------------------------------------------------


CP932_RULES = (HEADER + "＃主人公A＃,タロウ,1\nあ,ア,1,50\n").encode("cp932")


@pytest.mark.parametrize("answer", [False, True], ids=["keep-the-file", "replace-it"])
def test_an_unreadable_rules_file_is_replaced_only_when_the_user_agrees(app, workdir, boxes, capsys, answer):
    rules_path(workdir).write_bytes(CP932_RULES)
    app.open_replacements_window()
    assert [k for k, _, _ in boxes] == ["showerror"]
    assert boxes.errors[0][1].startswith("置換ルールファイルを読み込めませんでした: ")

    boxes.answers[:] = [False]
    app._replacement_save_func()                 # a generation while the window is open
    assert rules_path(workdir).read_bytes() == CP932_RULES

    boxes.answers[:] = [answer]
    close(app)
    assert app._replacement_window is None
    if answer:
        assert (workdir / "userfile" / "replacements.txt.broken").read_bytes() == CP932_RULES
        assert read_rules(workdir) == HEADER + EMPTY_TAGS
        assert "replacements.txt.broken" in capsys.readouterr().out
    else:
        assert rules_path(workdir).read_bytes() == CP932_RULES
        assert not (workdir / "userfile" / "replacements.txt.broken").exists()


def test_an_earlier_copy_aside_is_never_overwritten(app, workdir, boxes):
    (workdir / "userfile" / "replacements.txt.broken").write_bytes(b"older")
    rules_path(workdir).write_bytes(CP932_RULES)
    app.open_replacements_window()
    close(app)                                   # answers yes
    assert (workdir / "userfile" / "replacements.txt.broken").read_bytes() == b"older"
    assert (workdir / "userfile" / "replacements.txt.broken-2").read_bytes() == CP932_RULES


def test_a_folder_in_place_of_the_rules_file_is_left_alone(app, workdir, boxes, capsys):
    rules_path(workdir).unlink()
    rules_path(workdir).mkdir()
    app.open_replacements_window()
    assert len(boxes.errors) == 1
    win = app._replacement_window
    close(app)                                   # yes, but no copy can be kept
    assert rules_path(workdir).is_dir() and win.winfo_exists()
    assert "置換ルールの保存に失敗しました: " in capsys.readouterr().out
    assert boxes.errors[-1][1].startswith("置換ルールの保存に失敗しました: 元のファイルの控えを残せないため保存しません: ")


def test_a_byte_order_mark_is_not_read_as_a_rule(app, workdir, boxes):
    rules_path(workdir).write_bytes(("\ufeff" + HEADER + "あ,ア,1,50\n").encode("utf-8"))
    app.open_replacements_window()
    assert boxes == []
    assert [(r.source.get(), r.to.get(), r.prob) for r in custom_rows(app)] == [("あ", "ア", "50%")]
    close(app)
    assert read_rules(workdir) == HEADER + EMPTY_TAGS + "あ,ア,1,50\n"


# ---- many rules ----------------------------------------------------------------------------


def test_ten_thousand_rules_open_on_pooled_rows(app, workdir, tk_root):
    n = 10_000
    write_rules(workdir, HEADER + EMPTY_TAGS + "".join(f"r{i},R{i},{i % 2},{i % 101}\n" for i in range(n)))
    app.open_replacements_window()
    w = RulesWindow(app)
    tk_root.update()
    assert len(w.view._pool()) < 100                         # a pool of rows, not one per rule
    shown = w.shown()
    assert min(shown) == 0 and shown[0].source.get() == "r0"
    set_entry(shown[0].to, "最初")                             # an edit kept while its row shows other rules
    w.scroll(1.0)
    shown = w.shown()
    assert max(shown) == n - 1
    last = shown[n - 1]
    assert (last.source.get(), last.to.get(), last.enabled, last.prob) == (f"r{n - 1}", f"R{n - 1}", True, "0%")
    assert last.frame.winfo_ismapped()
    last.check.invoke()
    w.scroll(0.0)
    assert w.shown()[0].to.get() == "最初"
    close(app)
    lines = read_rules(workdir).splitlines()
    assert len(lines) == 2 + len(TAGS) + n
    assert lines[2 + len(TAGS)] == "r0,最初,0,0"
    assert lines[-1] == f"r{n - 1},R{n - 1},0,0"
    assert lines[2 + len(TAGS) + 1: -1] == [f"r{i},R{i},{i % 2},{i % 101}" for i in range(1, n - 1)]


def test_a_focused_row_scrolled_away_gives_up_the_focus(app, workdir, tk_root):
    write_rules(workdir, "".join(f"r{i},R{i},1,100\n" for i in range(500)))
    app.open_replacements_window()
    w = RulesWindow(app)
    tk_root.update()
    first = w.shown()[0]
    first.source.focus_force()
    tk_root.update()
    w.scroll(0.5)
    tk_root.update()
    assert w.view._item_of(first.source) != 0
    assert first.source.focus_get() is not first.source     # typing goes to no other rule
    close(app)
