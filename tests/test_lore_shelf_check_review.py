"""The similar group review window of the library-wide similarity check.

Covers: its title, header, member labels (ratings missing, null, text,
above 5 repeating ★, below 0; a lone surrogate shown as U+FFFD) and geometry, widened at its default size for its
instructions; the warning when nothing is ticked; what
"選択を残して他を削除" deletes from texts.json and does to the skip list (one
kept, several kept, all kept), and "維持（スキップ）"; the end of the walk
and closing mid-walk (size saved, one reload), also while one of its
message boxes is shown (nothing more happens after the box); a line added
to texts.json from outside is kept; an entry changed from outside; a failed
library write (group stays, nothing deleted later by another save, retry);
a failed skip list write (its decision stored by the next write); two
review windows keeping groups (each decision applied to the skip list as
the file holds it); skip list elements that are no group passed over; an
unreadable skip list kept aside before its first rewrite (a folder in its
place stays); a group of hundreds of
members reachable by scrolling with few widgets, scrolled again and again
without leaving memory behind; the whole check from the
real main window through its parameters dialog; runs that leave no window
or Tcl command behind."""
import contextlib
import json
import math
import os
import tkinter
import tkinter.messagebox

import pytest

import babblory
from lore_shelf import _similarity
from check_support import app, shelf  # noqa: F401 (fixtures)
from check_support import LIBRARY, SKIP, Reloads, entry, load_json, run_check, save_json, stub_params
from list_window_support import GONE_START
from tk_support import allocated_growth, assert_leaves_nothing_behind, button

A, B, C, D = "Ａあいうえ", "Ｂあいうえ", "Ｃあいうえ", "Ｄあいうえ"
OTHER = ["かきくけこ", "かきくけさ"]
THIRD = ["さしすせそ", "さしすせた"]


def open_review(shelf, data, skip=None, reload_callback=None, boxes=None):
    save_json(LIBRARY, data)
    if skip is not None:
        save_json(SKIP, skip)
    if boxes is not None:
        boxes.answers = [False]   # keep the remembered groups
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf, reload_callback)
    assert review is not None
    return review


def texts_of(path=LIBRARY):
    return [e if isinstance(e, str) else e.get("text") for e in load_json(path)]


def library_stat():
    s = os.stat(LIBRARY)
    return s.st_ino, s.st_mtime_ns


# ---- the window --------------------------------------------------------------------


def test_title_header_and_labels(shelf, app):
    review = open_review(
        shelf,
        [
            entry(A, star=4),
            {"text": B},
            entry(C, star=0),
            *OTHER,
            entry(THIRD[0], star=None),
            entry(THIRD[1], star="x"),
            {"text": "さしすせち", "star": 9},
        ],
    )
    assert review.win.title() == "全件類似チェック — 3 グループ検出"
    assert review.header == "グループ 1 / 3  ―  3 件の類似単語"
    assert review.labels() == [f"  {A}　★★★★☆", f"  {B}　★★★☆☆", f"  {C}　☆☆☆☆☆"]
    assert app.prefs_ledger.asked == [("text_check", "640x520")]
    review.skip()
    assert review.labels() == [f"  {OTHER[0]}　★★★☆☆", f"  {OTHER[1]}　★★★☆☆"]
    review.skip()
    assert review.header == "グループ 3 / 3  ―  3 件の類似単語"
    assert review.labels() == [f"  {THIRD[0]}　★★★☆☆", f"  {THIRD[1]}　★★★☆☆", "  さしすせち　★★★★★★★★★"]


@pytest.mark.parametrize(
    "star, marks",
    [
        pytest.param(7, "★" * 7, id="7: seven, no ☆"),
        pytest.param(5, "★★★★★", id="5: no ☆"),
        pytest.param(6.9, "★" * 6, id="a real number cut toward zero"),
        pytest.param(1, "★☆☆☆☆", id="1"),
        pytest.param(0, "☆☆☆☆☆", id="0"),
        pytest.param(-1, "☆" * 6, id="-1: no ★, six ☆"),
        pytest.param(10**9, "★" * 100, id="an absurd rating stays a short label"),
    ],
)
def test_a_label_repeats_the_marks_star_times(shelf, app, star, marks):
    review = open_review(shelf, [entry(A, star=star), entry(B, star=3)])
    assert review.labels() == [f"  {A}　{marks}", f"  {B}　★★★☆☆"]


def test_a_text_with_a_lone_surrogate_is_shown(shelf, app):
    # Another program may write "\ud800" into texts.json; Tk cannot show it.
    with open(LIBRARY, "w", encoding="utf-8") as f:
        json.dump(["\ud800あいうえ", "\ud800あいうか", *OTHER], f)
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf)
    assert review.labels() == ["  \ufffdあいうえ　★★★☆☆", "  \ufffdあいうか　★★★☆☆"]
    assert app.callback_errors == []
    review.skip()
    assert review.texts() == OTHER


@pytest.mark.parametrize("saved", [None, "800x450"], ids=["default", "saved"])
def test_opening_size(shelf, app, saved):
    """At its default size the instructions show whole (the window widens
    with the fonts at hand); a size the user saved, larger than the least
    the window takes, is kept as saved."""
    if saved:
        app.prefs_ledger.get_window_geometry = lambda name, default: saved
    review = open_review(shelf, [A, B])
    win = review.win
    width, height = win.winfo_width(), win.winfo_height()
    if saved:
        assert (width, height) == (800, 450)
    else:
        instructions = [w for w in win.winfo_children()
                        if isinstance(w, tkinter.Label) and w.cget("text").startswith("残したい")]
        assert height == 520 and width >= 640
        assert instructions[0].winfo_width() >= instructions[0].winfo_reqwidth()


def test_every_member_starts_ticked(shelf):
    review = open_review(shelf, [A, B, C, *OTHER])
    review.untick(B)
    review.skip()
    shown = review._shown()
    assert all(cb.getvar(cb.cget("variable")) for cb in shown.values())


def test_nothing_ticked_warns_and_changes_nothing(shelf, boxes):
    review = open_review(shelf, [A, B])
    before = library_stat()
    review.untick(A, B).keep_selection()
    assert boxes == [("showwarning", "警告", "1つ以上の単語を選択してください")]
    assert boxes.parents == [review.win]
    assert library_stat() == before and not os.path.exists(SKIP)
    assert review.open and review.header.startswith("グループ 1 / 1")


# ---- decisions -------------------------------------------------------------------------


def test_one_kept_deletes_the_others_everywhere(shelf, boxes):
    data = [entry(A, star=5), B, entry(C, star=1), *OTHER]
    review = open_review(shelf, data, skip=[[B, D], [A, D], ["x", C]], boxes=boxes)
    review.untick(B, C).keep_selection()
    assert load_json(LIBRARY) == [entry(A, star=5), *OTHER]
    assert load_json(SKIP) == [[A, D]]
    assert review.texts() == OTHER


def test_two_kept_replace_an_older_set(shelf, boxes):
    review = open_review(shelf, [A, B, C], skip=[[A, B], [C, D], ["x", "y"]], boxes=boxes)
    review.untick(C).keep_selection()
    assert texts_of() == [A, B]
    assert load_json(SKIP) == [["x", "y"], [A, B]]
    assert boxes.of("showinfo") == [("完了", "すべてのグループの確認が完了しました")]


def test_all_kept_writes_no_library_and_remembers_the_group(shelf):
    review = open_review(shelf, [C, A, B, *OTHER])
    before = library_stat()
    review.keep_selection()
    assert library_stat() == before
    assert load_json(SKIP) == [[A, B, C]]
    with open(SKIP, encoding="utf-8") as f:
        assert f.read() == json.dumps([[A, B, C]], ensure_ascii=False, indent=2)


def test_skip_replaces_subsets_and_keeps_the_rest(shelf, boxes):
    review = open_review(shelf, [A, B, C, *OTHER], skip=[[A, B], [A, D]], boxes=boxes)
    review.untick(A)   # ticks do not matter for "維持"
    before = library_stat()
    review.skip()
    assert load_json(SKIP) == [[A, D], [A, B, C]]
    assert library_stat() == before
    assert review.texts() == OTHER


def test_end_of_the_walk(shelf, app, boxes):
    reloads = Reloads()
    review = open_review(shelf, [A, B, *OTHER], reload_callback=reloads)
    review.skip()
    assert reloads == [] and review.open
    review.untick(OTHER[1]).keep_selection()
    assert boxes == [("showinfo", "完了", "すべてのグループの確認が完了しました")]
    assert boxes.parents == [review.win]
    assert not review.open
    assert app.prefs_ledger.sizes == ["text_check"]
    assert reloads == [True]
    assert texts_of() == [A, B, OTHER[0]]


@pytest.mark.parametrize(
    "close",
    [
        pytest.param(lambda r: r.close(), id="close-button"),
        pytest.param(lambda r: r.win.tk.call(r.win.protocol("WM_DELETE_WINDOW")), id="window-close"),
    ],
)
def test_closing_mid_walk(shelf, app, boxes, close):
    reloads = Reloads()
    review = open_review(shelf, [A, B, *OTHER, *THIRD], reload_callback=reloads)
    review.untick(B).keep_selection()
    close(review)
    assert not review.open
    assert app.prefs_ledger.sizes == ["text_check"]
    assert reloads == [True]
    assert texts_of() == [A, *OTHER, *THIRD]
    assert load_json(SKIP) == []
    assert boxes == []


def close_during(review, monkeypatch, kind):
    """While the next box of `kind` is shown, the user closes the window."""
    shown = getattr(tkinter.messagebox, kind)

    def closing(*args, **options):
        review.win.tk.call(review.win.protocol("WM_DELETE_WINDOW"))
        return shown(*args, **options)

    monkeypatch.setattr(tkinter.messagebox, kind, closing)


def keep_all(review):
    review.skip()


def delete_b(review):
    review.untick(B).keep_selection()


@pytest.mark.parametrize(
    "data, kind, act, failing, library_after",
    [
        pytest.param([A, B], "showinfo", keep_all, False, [A, B], id="completion-box"),
        pytest.param([A, B, *OTHER], "showerror", keep_all, True, [A, B, *OTHER], id="skip-list-error"),
        pytest.param([A, B, *OTHER], "showerror", delete_b, True, [A, B, *OTHER], id="library-error"),
        pytest.param([A, B, *OTHER], "showerror", delete_b, False, [A, *OTHER], id="skip-list-error-after-delete"),
    ],
)
def test_closing_the_window_while_a_box_is_shown(shelf, app, boxes, monkeypatch, failing_writes, data, kind, act,
                                                 failing, library_after):
    reloads = Reloads()
    review = open_review(shelf, data, reload_callback=reloads)
    close_during(review, monkeypatch, kind)
    if kind == "showerror" and not failing:
        os.mkdir(SKIP)   # the skip list alone cannot be written
    with failing_writes() if failing else contextlib.nullcontext():
        act(review)
    assert not review.open
    assert app.prefs_ledger.sizes == ["text_check"]
    assert reloads == [True]
    assert app.callback_errors == []
    assert texts_of() == library_after


def test_closes_even_when_saving_its_size_fails(shelf, app, capsys):
    def broken(name, window):
        raise OSError("disk full")

    app.prefs_ledger.save_window_size = broken
    reloads = Reloads()
    review = open_review(shelf, [A, B], reload_callback=reloads)
    review.close()
    assert not review.open and reloads == [True]
    assert "disk full" in capsys.readouterr().out


# ---- texts.json as it is at write time ------------------------------------------------------


def test_a_line_added_from_outside_is_kept(shelf):
    review = open_review(shelf, [A, B, *OTHER])
    data = load_json(LIBRARY)
    save_json(LIBRARY, [entry("新しいセリフ"), *data, B])
    review.untick(B).keep_selection()
    # The window deletes what it saw: B in its copy; the B added since is
    # another window's line.
    assert texts_of() == ["新しいセリフ", A, *OTHER, B]
    review.untick(OTHER[0]).keep_selection()
    assert texts_of() == ["新しいセリフ", A, OTHER[1], B]


def test_an_entry_changed_from_outside(shelf, boxes):
    review = open_review(shelf, [A, entry(B, star=2), *OTHER])
    save_json(LIBRARY, [A, entry(B, star=5), *OTHER])
    review.untick(B).keep_selection()
    assert [b[:2] for b in boxes] == [("showerror", "エラー")]
    assert boxes[0][2] == GONE_START + "今のライブラリを読み込み直しました。もう一度お試しください。"
    assert review.header.startswith("グループ 1 / 2")
    assert texts_of() == [A, B, *OTHER]
    # The next try works on the library as it is now.
    review.keep_selection()
    assert texts_of() == [A, *OTHER]
    assert review.header.startswith("グループ 2 / 2")


def test_a_failed_library_write(shelf, boxes, failing_writes):
    review = open_review(shelf, [A, B, *OTHER])
    before = open(LIBRARY, "rb").read()
    review.untick(B)
    with failing_writes():
        review.keep_selection()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("保存に失敗しました: ")
    assert boxes.parents == [review.win]
    assert open(LIBRARY, "rb").read() == before
    assert not os.path.exists(SKIP)
    assert review.header.startswith("グループ 1 / 2")
    # The user changes their mind: the deletion reported as failed is
    # never made by a later save.
    review._button_of(1).invoke()
    review.keep_selection()
    review.untick(OTHER[1]).keep_selection()
    assert texts_of() == [A, B, OTHER[0]]


def test_a_failed_library_write_can_be_retried(shelf, boxes, failing_writes):
    review = open_review(shelf, [A, B, *OTHER])
    review.untick(B)
    with failing_writes():
        review.keep_selection()
    review.keep_selection()
    assert texts_of() == [A, *OTHER]
    assert review.texts() == OTHER


def test_a_failed_skip_list_write_goes_on(shelf, boxes, failing_writes):
    review = open_review(shelf, [A, B, *OTHER, *THIRD])
    with failing_writes():
        review.skip()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("スキップリストの保存に失敗しました: ")
    assert review.texts() == OTHER
    review.skip()
    assert load_json(SKIP) == [[A, B], OTHER]


@pytest.mark.parametrize("earlier_copy", [False, True], ids=["first-copy", "name-taken"])
def test_an_unreadable_skip_list_is_kept_aside(shelf, capsys, earlier_copy):
    with open(SKIP, "w", encoding="utf-8") as f:
        f.write("[[broken")
    if earlier_copy:
        with open(SKIP + ".broken", "w", encoding="utf-8") as f:
            f.write("older")
    review = open_review(shelf, [A, B, *OTHER])
    review.skip()
    aside = SKIP + (".broken-2" if earlier_copy else ".broken")
    with open(aside, encoding="utf-8") as f:
        assert f.read() == "[[broken"
    assert load_json(SKIP) == [[A, B]]
    said, kept = capsys.readouterr().out.splitlines()
    assert said.startswith("類似スキップリストを読み込めませんでした（空として扱います）: ") and aside in kept
    review.skip()
    assert load_json(SKIP) == [[A, B], OTHER]
    assert sorted(os.listdir("userfile")) == sorted(
        ["texts.json", "texts_similarity_skip.json", "texts_similarity_skip.json.lock", "texts_similarity_skip.json.broken"]
        + (["texts_similarity_skip.json.broken-2"] if earlier_copy else [])
    )


def test_two_review_windows_keep_each_others_groups(shelf, boxes):
    """Each decision is applied to the skip list as the file holds it: a
    group kept in one window is not dropped by the other's next write."""
    first = open_review(shelf, [A, B, *OTHER, *THIRD])
    first.skip()                              # keeps A, B
    boxes.answers = [False]
    stub_params(shelf, (4, 0.8))
    second = run_check(shelf)                 # its own copy, A and B hidden
    assert second.texts() == OTHER
    second.skip()                             # keeps OTHER
    second.skip()                             # keeps THIRD
    first.skip()                              # keeps OTHER again: THIRD stays
    assert load_json(SKIP) == [[A, B], THIRD, OTHER]
    # a deletion in one window forgets only the sets holding what it deleted
    save_json(LIBRARY, [A, B, C, *OTHER, *THIRD])
    save_json(SKIP, [OTHER])
    boxes.answers = [False, False]
    stub_params(shelf, (4, 0.8), (4, 0.8))
    third = run_check(shelf)
    fourth = run_check(shelf)
    assert third.texts() == [A, B, C]
    third.skip()                              # keeps A, B, C
    fourth.untick(A).keep_selection()         # deletes A: sets holding A go; B, C kept
    assert load_json(SKIP) == [OTHER, [B, C]]
    assert texts_of() == [B, C, *OTHER, *THIRD]


def test_a_decision_a_failed_write_left_is_stored_by_the_next(shelf, boxes, failing_writes):
    review = open_review(shelf, [A, B, *OTHER, *THIRD])
    with failing_writes():
        review.skip()                         # A, B: not stored
    save_json(SKIP, [THIRD])                  # meanwhile another window kept THIRD
    review.skip()
    assert load_json(SKIP) == [THIRD, [A, B], OTHER]


def test_skip_list_elements_that_are_no_group_are_passed_over_and_kept_aside(shelf, boxes, capsys):
    """The groups still count; the first rewrite keeps a copy of the file
    with the odd elements."""
    content = json.dumps([[A, B], [1, 2], "x", OTHER], ensure_ascii=False)
    with open(SKIP, "w", encoding="utf-8") as f:
        f.write(content)
    save_json(LIBRARY, [A, B, *OTHER, *THIRD])
    boxes.answers = [False]
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf)
    assert boxes[0][2].startswith("前回の類似チェックでスキップしたグループが 2 件保存されています。")
    assert review.texts() == THIRD
    review.skip()
    with open(SKIP + ".broken", encoding="utf-8") as f:
        assert f.read() == content
    assert load_json(SKIP) == [[A, B], OTHER, THIRD]
    assert SKIP + ".broken" in capsys.readouterr().out


def test_a_folder_in_the_skip_list_place_stays(shelf, boxes):
    os.mkdir(SKIP)
    review = open_review(shelf, [A, B, *OTHER])
    review.skip()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("スキップリストの保存に失敗しました: ")
    assert os.path.isdir(SKIP) and os.listdir(SKIP) == []
    assert review.texts() == OTHER


def test_a_skip_list_that_cannot_be_kept_aside_is_not_overwritten(shelf, boxes, monkeypatch):
    import shutil

    with open(SKIP, "w", encoding="utf-8") as f:
        f.write("[[broken")
    review = open_review(shelf, [A, B, *OTHER])

    def refuse(*args):
        raise PermissionError("not allowed")

    monkeypatch.setattr(shutil, "copyfile", refuse)
    review.skip()
    assert boxes == [("showerror", "エラー", "スキップリストの保存に失敗しました: not allowed")]
    with open(SKIP, encoding="utf-8") as f:
        assert f.read() == "[[broken"
    assert review.texts() == OTHER


def test_checks_leave_nothing_behind(shelf, tk_root):
    save_json(LIBRARY, [A, B, *OTHER])

    def one_pass():
        stub_params(shelf, (4, 0.8))
        review = run_check(shelf)
        win = review.win
        review.untick(B)
        review.close()
        return win

    assert_leaves_nothing_behind(tk_root, one_pass)


# ---- a large group --------------------------------------------------------------------------


def test_a_large_group_is_reachable_with_few_widgets(shelf):
    # Every text differs from the first in its last character only: one group.
    members = [f"あいうえおかきくけこ{chr(0x4E00 + k)}" for k in range(400)]
    review = open_review(shelf, members)
    assert review.header == "グループ 1 / 1  ―  400 件の類似単語"
    assert review.pool_size() < 60
    assert review.texts() == members
    assert review.pool_size() < 60
    review.untick(members[399], members[0])
    review.scroll_to(0.5)
    review.keep_selection()
    assert texts_of() == members[1:399]


def test_the_wheel_scrolls_the_members(shelf):
    members = [f"あいうえおかきくけこ{chr(0x4E00 + k)}" for k in range(100)]
    review = open_review(shelf, members)
    for _ in range(10):
        review.win.event_generate("<Button-5>")
    assert review.view()[0] > 0
    shown = review._shown()
    assert min(shown) > 0 and max(shown) < 99
    review.win.event_generate("<Button-4>")
    review.win.update()
    assert min(review._shown()) < min(shown)


# ---- from the main window ----------------------------------------------------------------------


def test_whole_check_from_the_main_window(workdir, tk_root, modal, boxes):
    # Pairs that differ in one character and are similar at the dialog's
    # default threshold: long enough that one change scores at least it.
    length = math.ceil(100 / (100 - _similarity.CHECK_DEFAULT_PERCENT))
    tail = "あいうえおかきくけこさしすせそ"[:length - 1]
    A, B = "Ａ" + tail, "Ｂ" + tail
    OTHER = ["た" + tail[:-1] + "こ", "た" + tail[:-1] + "さ"]
    save_json(LIBRARY, [entry(A), entry(B), entry(A), entry(OTHER[0]), entry(OTHER[1]), entry("たちつ")])
    app = babblory.BabbloryApp(tk_root)
    app.callback_errors = []
    tk_root.report_callback_exception = lambda *exc: app.callback_errors.append(exc[1])

    def accept(dialog):
        button(dialog, "実行").invoke()

    modal.then(accept)
    reloads = Reloads()
    review = run_check(app.lore_shelf, reloads)
    assert modal.seen == ["全件類似チェック — 実施設定"]
    assert [b[:2] for b in boxes] == [("showinfo", "重複統合")]
    assert reloads == [True]
    assert review.texts() == [A, B]
    review.untick(A).keep_selection()
    review.skip()
    assert texts_of() == [B, *OTHER, "たちつ"]
    assert load_json(SKIP) == [OTHER]
    assert reloads == [True, True]
    assert not review.open


def test_scrolling_the_members_leaves_nothing_behind(shelf):
    # Each scroll step used to leave a little memory behind (about three
    # blocks); what the first passes keep (pool rows, caches) is warmed up.
    members = [f"あいうえおかきくけこ{chr(0x4E00 + k)}" for k in range(400)]
    review = open_review(shelf, members)

    def scroll_through():
        for step in range(40):
            review.scroll_to(step / 40)
        for _ in range(20):
            review.win.event_generate("<Button-4>")
            review.win.update()

    for _ in range(10):
        scroll_through()
    assert allocated_growth(scroll_through, runs=20) < 400
