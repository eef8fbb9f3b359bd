"""The list window's rows: a pool of row widgets filled with the rows in view
plus three on each side (a 1,000-entry library at the top and in the
middle, the same row widgets all along; scrolling back and forth, or by
steps that fill no row, keeps the interpreter's memory flat), the last of
100,000 rows shown whole, rated and written, every reload back at the top,
the rows filled once the window is shown, the wheel (also Button-4/5) over
the list, over every widget of a row and elsewhere, what a row shows, star
ratings written through the library writer (k then 0, a missing or odd
star, and, written by another copy after the click's check and before its
write, an entry whose keys the file holds in another order, a line added
(then shown with the filter and the view kept), an entry gone; a bare
string, a failed write, the pick colour kept), the list read again before
a gone entry (star, delete, edit) is told, as the box says, a lone surrogate shown, copied and inserted
as U+FFFD, the row commands given an index the list does not hold (stale,
past the end, odd arguments), the copy with its toast (fading and gone by itself, leaving nothing
behind), and the word click in each mode with the insertion cases."""
import pytest

import babblory
from fakes import FakePrefs
from list_window_support import (  # noqa: F401 (fixture)
    GONE,
    LIBRARY,
    ListWindow,
    entry,
    open_with,
    read_library,
    shelf,
    stand_in_app,
    write_library,
)
from lore_shelf import LoreShelf
from tk_support import allocated_growth, changed_at_write, run_until, toplevels

# ---- virtual rows --------------------------------------------------------------------


@pytest.fixture
def thousand(workdir, tk_root, boxes):
    """A list window over 1,000 entries at the default size 960x620."""
    shelf = LoreShelf(stand_in_app(tk_root, geometry=None))
    write_library(workdir, [entry(f"せりふ{i:04}") for i in range(1000)])
    return ListWindow(shelf)


def rows_in_view(lw):
    return lw.view.winfo_height() // 30 + 1


def placed(lw):
    """View index -> the y at which its row is placed, for every row on the list."""
    return {idx: int(frame.place_info()["y"]) for idx, frame in lw.rows().items()}


def pool_frames(lw):
    return [(str(frame), frame.winfo_id()) for frame, _ in lw.pool()]


def test_a_large_library_fills_only_the_rows_in_view(thousand):
    lw = thousand
    assert lw.count_text() == "表示: 1000 / 総単語数: 1000"
    assert lw.scrollbar.get() == pytest.approx((0.0, lw.view.winfo_height() / 30000))
    built = sorted(lw.rows())
    assert built == list(range(len(built)))
    # at the top, the three rows of margin above go below the view
    assert rows_in_view(lw) <= len(built) <= rows_in_view(lw) + 7
    assert len(lw.pool()) == len(built)
    assert lw.texts()[:2] == ["せりふ0000", "せりふ0001"]
    assert placed(lw) == {i: i * 30 for i in built}


def test_scrolling_rows_in_and_out_keeps_memory_flat(thousand):
    lw = thousand

    def scroll_through():
        for fraction in [i / 10 for i in range(11)] + [1 - i / 10 for i in range(11)]:
            lw.scroll_to(fraction)

    # each pass fills some 700 rows of nine clickable widgets
    assert allocated_growth(scroll_through, 3) < 1000


def test_scroll_steps_leave_nothing_behind(thousand):
    lw = thousand
    command = lw.scrollbar.cget("command")

    def still_steps():        # each schedules a layout that fills nothing
        for _ in range(1000):
            lw.win.tk.call(command, "scroll", 0, "units")
            lw.win.update()

    # a block or more per step when each step leaves its idle callable behind
    assert allocated_growth(still_steps, 3) < 1000


def test_scrolling_to_the_middle_fills_rows_near_the_middle_only(thousand):
    lw = thousand
    frames = pool_frames(lw)
    lw.scroll_to(0.5)
    built = sorted(lw.rows())
    assert built[0] == 497 and built == list(range(497, 497 + len(built)))
    assert lw.offset() == 15000
    assert placed(lw) == {i: i * 30 - 15000 for i in built}
    assert lw.texts()[3] == "せりふ0500"
    lw.win.tk.call(lw.scrollbar.cget("command"), "scroll", 1, "pages")
    lw.settle()
    assert min(lw.rows()) > 500
    # the same row widgets all along, filled again
    assert pool_frames(lw) == frames


def test_the_last_of_100000_rows_is_shown_whole_and_works(workdir, tk_root, boxes):
    app = stand_in_app(tk_root, geometry=None)
    write_library(workdir, [entry(f"せりふ{i:06}") for i in range(100_000)])
    lw = ListWindow(LoreShelf(app))
    lw.scroll_to(1.0)
    last = lw.row(99_999)
    assert last.nametowidget("word").cget("text") == "せりふ099999"
    bottom = lw.view.winfo_rooty() + lw.view.winfo_height()
    assert last.winfo_rooty() + last.winfo_height() == bottom and last.winfo_height() == 30
    assert lw.scrollbar.get()[1] == 1.0
    lw.star(99_999, 5)
    assert read_library(workdir)[-1] == entry("せりふ099999", star=5)
    assert lw.stars(99_999) == "★★★★★"


def wheel(lw, widget, sequence, at=(3, 3), **kw):
    x = widget.winfo_rootx() + (widget.winfo_width() if at[0] == "edge" else at[0])
    y = widget.winfo_rooty() + (widget.winfo_height() if at[1] == "edge" else at[1])
    widget.event_generate(sequence, rootx=x, rooty=y, **kw)
    lw.settle()


@pytest.mark.parametrize(
    "where, sequence, delta, units",
    [
        pytest.param("view", "<MouseWheel>", -120, 1, id="one notch down"),
        pytest.param("view", "<MouseWheel>", -240, 2, id="two notches down"),
        pytest.param("view", "<MouseWheel>", 360, -3, id="three notches up"),
        pytest.param("view", "<MouseWheel>", 60, 0, id="less than a notch"),
        pytest.param("view", "<Button-5>", None, 1, id="X11 Button-5"),
        pytest.param("view", "<Button-4>", None, -1, id="X11 Button-4"),
        pytest.param("word", "<Button-5>", None, 1, id="over a row's word"),
        pytest.param("info", "<Button-4>", None, -1, id="over a row's reading"),
        pytest.param("stars.star3", "<MouseWheel>", -120, 1, id="over a row's star"),
        pytest.param("edge", "<MouseWheel>", -120, 1, id="on the right and bottom edge"),
        pytest.param("filters", "<MouseWheel>", -120, 0, id="over the filter bar"),
        pytest.param("count", "<Button-5>", None, 0, id="over the count line"),
    ],
)
def test_the_wheel_scrolls_over_the_list_only(thousand, where, sequence, delta, units):
    lw = thousand
    lw.scroll_to(0.5)
    start = lw.offset()
    if where in ("view", "edge"):
        widget = lw.view
    elif where == "filters":
        widget = lw.button("か行")
    elif where == "count":
        widget = lw.count
    else:
        widget = lw.row(start // 30 + 5).nametowidget(where)
    kw = {} if delta is None else {"delta": delta}
    wheel(lw, widget, sequence, at=("edge", "edge") if where == "edge" else (3, 3), **kw)
    assert lw.offset() == start + units * 30          # a notch is one row
    assert min(lw.rows()) == start // 30 + units - 3


@pytest.mark.parametrize("action", ["☆0", "フィルタ全選択"])
def test_every_reload_brings_the_view_back_to_the_top(thousand, action):
    lw = thousand
    lw.scroll_to(0.5)
    lw.press(action)
    assert lw.offset() == 0 and lw.scrollbar.get()[0] == 0.0
    assert min(lw.rows()) == 0 and lw.texts()[0] == "せりふ0000"


def test_rows_fill_the_view_once_the_window_is_shown(workdir, tk_root, boxes):
    shelf = LoreShelf(stand_in_app(tk_root))
    write_library(workdir, [entry(f"あ{i:02}") for i in range(12)])
    before = set(toplevels(tk_root))
    shelf.show_text_list_window()
    (win,) = set(toplevels(tk_root)) - before
    win.withdraw()
    tk_root.after(300, tk_root.quit)
    tk_root.mainloop()
    win.deiconify()
    lw = ListWindow(win=win)
    run_until(tk_root, lambda: len(lw.texts()) == 12)
    assert lw.texts() == [f"あ{i:02}" for i in range(12)]
    assert placed(lw) == {i: i * 30 for i in range(12)}
    assert all(frame.winfo_ismapped() for frame in lw.rows().values())


def test_a_taller_window_fills_more_rows_and_every_row_takes_the_width(thousand):
    lw = thousand
    before = len(lw.rows())
    lw.win.geometry("1200x900")
    lw.settle()
    assert len(lw.rows()) > before
    assert {frame.winfo_width() for frame in lw.rows().values()} == {lw.view.winfo_width()}


# ---- what a row shows ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "element, info, stars, colour",
    [
        pytest.param(entry("か", "か", "a", "o", 5), "[か行 / 母音:a / 末尾:o]", "★★★★★", "white", id="full"),
        pytest.param(entry("か", "か", "a", "", 1), "[か行 / 母音:a]", "★☆☆☆☆", "white", id="no last vowel"),
        pytest.param(entry("x", None, None, None, 0), "[行 / 母音:]", "☆☆☆☆☆", "#ffe8e8", id="nulls, rating 0"),
        pytest.param("bare", "[行 / 母音:]", "★★★☆☆", "white", id="bare string"),
        pytest.param({"text": "bare keys"}, "[行 / 母音:]", "★★★☆☆", "white", id="no keys"),
        pytest.param(entry("x", star="abc"), "[あ行 / 母音:a]", "★★★☆☆", "white", id="star that is no number"),
        pytest.param(entry("x", star=None), "[あ行 / 母音:a]", "★★★☆☆", "white", id="null star"),
    ],
)
def test_a_row_shows_its_entry(workdir, shelf, element, info, stars, colour):
    lw = open_with(workdir, shelf, [element])
    for rating in ("☆5", "☆4", "☆3"):          # no rating filter: every entry listed
        lw.press(rating)
    assert (lw.info(0), lw.stars(0), lw.colour(0)) == (info, stars, colour)
    star = lw.row(0).nametowidget("stars.star1")
    assert star.cget("fg") == ("#FFD700" if stars[0] == "★" else "#AAAAAA")


def test_a_lone_surrogate_is_shown_copied_and_inserted_as_a_replacement_character(workdir, app, tk_root, monkeypatch):
    errors = []
    monkeypatch.setattr(tk_root, "report_callback_exception", lambda *exc: errors.append(exc))
    # Written by another program: JSON escapes of lone surrogates.
    (workdir / LIBRARY).write_text(
        '[{"text": "\\ud800x", "initial": "\\udc00", "vowel": "a", "star": 3}, "bare\\udfff", '
        '{"text": "\u3042", "initial": "\u3042", "vowel": "a", "star": 3}]',
        encoding="utf-8",
    )
    lw = ListWindow(app.lore_shelf)
    assert errors == []
    assert lw.texts() == ["\u3042", "bare\ufffd", "\ufffdx"]
    assert lw.info(2) == "[\ufffd行 / 母音:a]"
    lw.click(2, button=3)
    assert lw.win.clipboard_get() == "\ufffdx"
    app.insert_trailing_space_var.set(False)
    fill(app, "")
    lw.click(1)
    assert box(app) == "bare\ufffd"
    assert errors == []


def row_scripts(lw, idx):
    """The Tcl scripts of row idx: its word click, its copy and its star 1."""
    word = str(lw.row(idx).nametowidget("word"))
    star = lw.row(idx).nametowidget("stars.star1")
    return {
        "click": lw.win.tk.call("bind", word, "<Button-1>"),
        "copy": lw.win.tk.call("bind", word, "<Button-3>").replace("%X %Y", "5 5"),
        "star": str(star.cget("command")),
    }


@pytest.mark.parametrize(
    "args",
    [
        pytest.param("{idx}", id="the row's own script, after the list shrank"),
        pytest.param("7 1", id="past the end"),
        pytest.param("-1 1", id="negative"),
        pytest.param("99999999999999999999999 1", id="huge"),
        pytest.param("x y", id="not numbers"),
        pytest.param("", id="no arguments"),
    ],
)
def test_row_commands_ignore_indexes_the_list_does_not_hold(workdir, shelf, tk_root, monkeypatch, args):
    errors = []
    monkeypatch.setattr(tk_root, "report_callback_exception", lambda *exc: errors.append(exc))
    lw = open_with(workdir, shelf, [entry("あ"), entry("か", "か"), entry("さ", "さ")])
    scripts = row_scripts(lw, 2)
    lw.press("あ行")                         # the list now holds あ alone
    before = (workdir / LIBRARY).read_bytes()
    lw.win.clipboard_clear()
    lw.win.clipboard_append("前")
    for kind in ("click", "copy", "star"):
        name, *own = scripts[kind].split()
        tail = " ".join(own) if args == "{idx}" else args
        lw.win.tk.eval(f"{name} {tail}")
        lw.settle()
    assert errors == []
    assert (workdir / LIBRARY).read_bytes() == before and lw.win.clipboard_get() == "前"
    assert lw.texts() == ["あ"] and toplevels(lw.win) == []


# ---- star rating -------------------------------------------------------------------------------


def keyed(text, **kw):
    return {"text": text, "initial": "あ", "vowel": "a", "last_vowel": "", **kw}


@pytest.mark.parametrize(
    "stored, k, written, stars, colour",
    [
        pytest.param(keyed("x", star=3), 3, keyed("x", star=0), "☆☆☆☆☆", "#ffe8e8", id="same star resets to 0"),
        pytest.param(keyed("x", star=3), 5, keyed("x", star=5), "★★★★★", "white", id="another star sets it"),
        pytest.param(keyed("x", star=0), 2, keyed("x", star=2), "★★☆☆☆", "white", id="from 0"),
        pytest.param(keyed("x"), 3, keyed("x", star=0), "☆☆☆☆☆", "#ffe8e8", id="missing counts as 3, key added last"),
        pytest.param(keyed("x"), 4, keyed("x", star=4), "★★★★☆", "white", id="missing, another star"),
        pytest.param(keyed("x", star=None), 3, keyed("x", star=0), "☆☆☆☆☆", "#ffe8e8", id="null counts as 3"),
        pytest.param(keyed("x", star="abc"), 3, keyed("x", star=0), "☆☆☆☆☆", "#ffe8e8", id="text counts as 3"),
        pytest.param(keyed("x", star=3.0), 3, keyed("x", star=0), "☆☆☆☆☆", "#ffe8e8", id="3.0 equals 3"),
    ],
)
def test_a_star_click_writes_the_rating(workdir, shelf, stored, k, written, stars, colour):
    lw = open_with(workdir, shelf, [entry("other"), stored])
    for rating in ("☆5", "☆4", "☆3"):
        lw.press(rating)
    idx = lw.index_of("x")
    lw.star(idx, k)
    (_, got) = read_library(workdir)
    assert list(got.items()) == list(written.items())
    assert (lw.stars(idx), lw.colour(idx)) == (stars, colour)
    assert [lw.row(idx).nametowidget(n).cget("bg") for n in ("stars", "info", "word", "stars.star1")] == [colour] * 4


def test_repeated_clicks_alternate_and_leave_the_list_as_it_is(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ", star=3), entry("い", star=4)])
    for expected in (1, 0, 1):
        lw.star(0, 1)
        assert read_library(workdir)[0]["star"] == expected
    assert lw.texts() == ["あ", "い"] and lw.count_text() == "表示: 2 / 総単語数: 2"
    lw.press("☆0")
    assert lw.texts() == ["い"]


def test_a_star_click_finds_the_entry_whatever_the_order_of_its_keys(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("い"), entry("あ")])
    # Another program writes the same entries with their keys in another order.
    with changed_at_write(workdir / LIBRARY, lambda: (workdir / LIBRARY).write_text(
            '[{"star": 3, "last_vowel": "", "vowel": "a", "initial": "あ", "text": "い"},'
            ' {"star": 3, "text": "あ", "initial": "あ", "vowel": "a", "last_vowel": ""}]', encoding="utf-8")):
        lw.star(lw.index_of("あ"), 5)
    assert boxes == []
    assert [list(e.items()) for e in read_library(workdir)] == [
        [("star", 3), ("last_vowel", ""), ("vowel", "a"), ("initial", "あ"), ("text", "い")],
        [("star", 5), ("text", "あ"), ("initial", "あ"), ("vowel", "a"), ("last_vowel", "")],
    ]


def test_a_bare_string_cannot_be_rated(workdir, shelf):
    lw = open_with(workdir, shelf, ["bare"])
    before = (workdir / LIBRARY).read_bytes()
    lw.star(0, 5)
    assert (workdir / LIBRARY).read_bytes() == before and lw.stars(0) == "★★★☆☆"


def test_a_star_click_keeps_a_line_added_by_another_copy_and_shows_it(workdir, shelf):
    lines = [entry(f"せりふ{i:03}") for i in range(60)]
    lw = open_with(workdir, shelf, lines)
    lw.press("☆0")                       # a filter of its own: ☆0 and ☆3-5 shown, not ☆1
    lw.scroll_to(0.5)
    top = lw.offset()
    idx = lw.index_of("せりふ030")
    added = [*lines, entry("新しい"), entry("隠れる", star=1)]
    with changed_at_write(workdir / LIBRARY, lambda: write_library(workdir, added)):
        lw.star(idx, 5)
    assert read_library(workdir) == [*lines[:30], entry("せりふ030", star=5), *lines[31:], entry("新しい"),
                                     entry("隠れる", star=1)]
    # The list shows the file as written, with its filter, where its view was.
    assert lw.count_text() == "表示: 61 / 総単語数: 62"
    assert lw.offset() == top and lw.stars(lw.index_of("せりふ030")) == "★★★★★"


def test_a_star_click_on_an_entry_gone_from_the_file_reloads(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    with changed_at_write(workdir / LIBRARY, lambda: write_library(workdir, [entry("い")])):
        lw.star(0, 5)
    assert boxes == [("showerror", "エラー", GONE)]
    assert read_library(workdir) == [entry("い")]
    assert lw.texts() == ["い"]


def _pick_and_delete(lw):
    lw.delete_mode.invoke()
    lw.click(0)
    lw.delete_button.invoke()


def _edit(lw):
    lw.edit_mode.invoke()
    lw.click(0)
    dialog = lw.dialog()
    dialog.set(text="あお")
    dialog.save()


@pytest.mark.parametrize("act", [
    pytest.param(lambda lw: lw.star(0, 5), id="star"),
    pytest.param(_pick_and_delete, id="delete"),
    pytest.param(_edit, id="edit"),
])
def test_a_gone_entry_is_told_once_the_list_shows_the_file(workdir, shelf, boxes, monkeypatch, act):
    """The box says the list was read again: by the time it shows, it was."""
    import tkinter.messagebox

    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    counts = []
    record = tkinter.messagebox.showerror

    def showerror(*args, **options):
        counts.append(lw.count_text())
        return record(*args, **options)

    monkeypatch.setattr(tkinter.messagebox, "showerror", showerror)
    with changed_at_write(workdir / LIBRARY, lambda: write_library(workdir, [entry("い"), entry("う"), entry("え")])):
        act(lw)
    assert boxes.errors == [("エラー", GONE)]
    assert counts == ["表示: 3 / 総単語数: 3"]
    assert read_library(workdir) == [entry("い"), entry("う"), entry("え")]


def test_a_failed_star_write_changes_nothing(workdir, shelf, boxes, failing_writes):
    lw = open_with(workdir, shelf, [entry("あ", star=3)])
    before = (workdir / LIBRARY).read_bytes()
    with failing_writes():
        lw.star(0, 5)
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("保存に失敗しました: ")
    assert boxes.parents == [lw.win]          # over the list window the user clicked in
    assert (workdir / LIBRARY).read_bytes() == before
    assert lw.stars(0) == "★★★☆☆"
    lw.star(0, 3)                        # the entry still holds 3: this click resets it
    assert read_library(workdir)[0]["star"] == 0


def test_a_picked_row_keeps_its_pick_colour_after_a_star_click(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    lw.delete_mode.invoke()
    lw.click(0)
    lw.star(0, 3)
    assert (lw.colour(0), lw.stars(0)) == ("#ff9999", "☆☆☆☆☆")
    assert lw.delete_button.cget("text") == "選択セリフを削除 (1件)"


# ---- copy and toast ----------------------------------------------------------------------------------


def toasts(lw):
    return [w for w in toplevels(lw.win) if w.title() != "単語を編集"]


@pytest.mark.parametrize("label", ["word", "info"])
def test_a_right_click_copies_the_word_and_shows_a_toast(workdir, shelf, label):
    lw = open_with(workdir, shelf, [entry(" あいう\n"), "bare"])
    lw.win.clipboard_clear()
    lw.win.clipboard_append("前の内容")
    lw.click(0, label, button=3)
    assert lw.win.clipboard_get() == " あいう\n"
    (toast,) = toasts(lw)
    assert toast.wm_overrideredirect() and float(toast.attributes("-alpha")) == 1.0
    (text,) = toast.winfo_children()
    assert (text.cget("text"), text.cget("bg"), text.cget("fg")) == ("コピーしました", "#333333", "white")
    assert toast.winfo_rooty() == lw.row(0).nametowidget(label).winfo_rooty() + 3 - 28
    lw.click(1, label, button=3)
    assert lw.win.clipboard_get() == "bare" and len(toasts(lw)) == 2


def test_a_copy_leaves_modes_and_picks_alone(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    lw.delete_mode.invoke()
    lw.click(0)
    lw.click(1, button=3)
    assert lw.win.clipboard_get() == "い"
    assert lw.delete_button.cget("text") == "選択セリフを削除 (1件)"
    assert (lw.colour(0), lw.colour(1)) == ("#ff9999", "white")


def test_closing_while_a_toast_is_shown_reports_nothing(workdir, shelf, tk_root, monkeypatch):
    errors = []
    monkeypatch.setattr(tk_root, "report_callback_exception", lambda *exc: errors.append(exc))
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.click(0, button=3)
    lw.close()

    def no_timer_left():
        return not tk_root.tk.splitlist(tk_root.tk.call("after", "info"))

    run_until(tk_root, no_timer_left)
    assert errors == []


def test_a_toast_fades_and_goes_by_itself(workdir, shelf, tk_root):
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.click(0, button=3)
    (toast,) = toasts(lw)
    seen = []

    def toast_gone():
        if not toast.winfo_exists():
            return True
        seen.append(float(toast.attributes("-alpha")))
        return False

    run_until(tk_root, toast_gone)
    assert seen[0] == 1.0 and any(0 < alpha < 1 for alpha in seen)
    assert seen == sorted(seen, reverse=True)
    assert toasts(lw) == []


def test_copies_leave_nothing_behind_once_their_toasts_are_gone(workdir, shelf, tk_root):
    lw = open_with(workdir, shelf, [entry("あ")])

    def copies():
        for _ in range(30):
            lw.click(0, button=3)

        def toasts_gone():
            return toasts(lw) == []

        run_until(tk_root, toasts_gone)

    # some thirty blocks a copy when each fade step leaves its callables behind
    assert allocated_growth(copies, 3) < 600


# ---- word click --------------------------------------------------------------------------------------------


@pytest.fixture
def app(workdir, tk_root, boxes):
    app = babblory.BabbloryApp(tk_root)
    app.prefs_ledger = FakePrefs("960x900")
    return app


def box(app):
    return app.input_text.get("1.0", "end-1c")


def fill(app, content):
    app._input_hide_placeholder()
    app.input_text.delete("1.0", "end")
    app.input_text.insert("1.0", content)


@pytest.mark.parametrize(
    "space, content, words, expected",
    [
        pytest.param(True, None, ["あいう"], "あいう ", id="placeholder"),
        pytest.param(True, "", ["あいう"], "あいう ", id="empty"),
        pytest.param(True, "こんにちは", ["あいう"], "こんにちは あいう ", id="after text"),
        pytest.param(True, "こんにちは ", ["あいう"], "こんにちは あいう ", id="after a space"),
        pytest.param(True, "こんにちは\u3000", ["あいう"], "こんにちは\u3000あいう ", id="after an ideographic space"),
        pytest.param(True, "こんにちは\t", ["あいう"], "こんにちは\tあいう ", id="after a tab"),
        pytest.param(True, "こんにちは\n", ["あいう"], "こんにちは\nあいう ", id="after a line feed"),
        pytest.param(True, "こんにちは\r", ["あいう"], "こんにちは\r あいう ", id="after a carriage return"),
        pytest.param(True, " \u3000", ["あいう"], " \u3000あいう ", id="white space only"),
        pytest.param(False, "こんにちは", ["あいう"], "こんにちはあいう", id="toggle off"),
        pytest.param(True, "", ["あいう", "えお"], "あいう えお ", id="two clicks"),
        pytest.param(True, "", ["あいう\n\u3000 "], "あいう ", id="trailing blanks dropped"),
        pytest.param(True, "", [" あいう"], " あいう ", id="leading space kept"),
        pytest.param(False, "", ["bare"], "bare", id="bare string"),
    ],
)
def test_a_word_click_appends_to_the_input_box(workdir, app, space, content, words, expected):
    write_library(workdir, [w if w == "bare" else entry(w) for w in words])
    lw = ListWindow(app.lore_shelf)
    if content is not None:
        fill(app, content)
    app.insert_trailing_space_var.set(space)
    app.input_text.mark_set("insert", "1.0")
    for w in words:
        lw.click(lw.index_of(w), "info")
    assert box(app) == expected
    assert lw.win.winfo_exists()


def test_delete_mode_picks_entries_with_equal_text_one_by_one(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("同じ"), entry("同じ"), entry("別")])
    lw.delete_mode.invoke()
    lw.click(1)
    assert [lw.colour(i) for i in range(3)] == ["white", "#ff9999", "white"]
    lw.click(0, "info")
    assert lw.delete_button.cget("text") == "選択セリフを削除 (2件)"
    lw.click(1)
    assert [lw.colour(i) for i in range(3)] == ["#ff9999", "white", "white"]
    assert lw.delete_button.cget("text") == "選択セリフを削除 (1件)"


def test_edit_mode_click_opens_the_dialog_and_inserts_nothing(workdir, app):
    write_library(workdir, [entry("あいう")])
    lw = ListWindow(app.lore_shelf)
    fill(app, "前")
    lw.edit_mode.invoke()
    lw.click(0)
    assert lw.dialog().values()[0] == "あいう"
    assert box(app) == "前"
