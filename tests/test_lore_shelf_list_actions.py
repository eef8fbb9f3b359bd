"""The list window's maintenance actions: deleting the picked entries (the
question with its preview, equal texts told apart, a bare string, answering
no, a failed write that a later rating must not store, and, written by
another copy after the click's check and before the write, an entry gone
and a line added), export.txt with its content and the file opener
(started from an argument list, never waited for; a failure to start or an
error exit shown as an opening that failed after the file was written), and delete all (both
files "[]", the question, an empty library, a failed write, a line added
or changed by another copy while the question was open kept with a message
saying so, every shown text removed whatever else changed in it elsewhere, bare and odd entries, an
unreadable skip list copied aside first), and the window closed or reloaded by
another window while the question of either deletion is open; after a
deletion or an edit the list shows exactly what a new read of the file
shows, rebuilt from the writer's own read."""
import json
import subprocess
import tkinter.messagebox

import pytest

from tk_support import FakeOpener, changed_at_write
from list_window_support import GONE, LIBRARY, SKIP_LIST, ListWindow, entry, open_with, read_library, shelf, write_library  # noqa: F401 (fixture)

def pick(lw, *indexes):
    if not lw.delete_button_shown():
        lw.delete_mode.invoke()
    for i in indexes:
        lw.click(i)


# ---- delete selected ---------------------------------------------------------------------


def test_deleting_one_of_two_equal_entries(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("同じ"), entry("別"), entry("同じ")])
    assert lw.texts() == ["同じ", "別", "同じ"]
    pick(lw, 2)
    lw.delete_button.invoke()
    lw.settle()
    assert boxes == [
        ("askyesno", "削除の確認", "選択した 1 件のセリフを削除します。\nこの操作は元に戻せません。\n\n・同じ\n\n実行しますか？")
    ]
    assert boxes.parents == [lw.win] and boxes.defaults == ["no"]   # Return keeps the lines
    assert read_library(workdir) == [entry("同じ"), entry("別")]
    assert lw.texts() == ["同じ", "別"] and lw.count_text() == "表示: 2 / 総単語数: 2"
    assert lw.delete_button_shown() and lw.delete_button.cget("text") == "選択セリフを削除"


@pytest.mark.parametrize(
    "count, preview",
    [
        pytest.param(3, "・t0\n・t1\n・t2", id="three"),
        pytest.param(10, "\n".join(f"・t{i}" for i in range(10)), id="ten: no more line"),
        pytest.param(12, "\n".join(f"・t{i}" for i in (11, 10, *range(8))) + "\nほか 2 件", id="twelve, in picking order"),
    ],
)
def test_the_question_lists_the_first_ten_picks(workdir, shelf, boxes, count, preview):
    lw = open_with(workdir, shelf, [entry(f"t{i}") for i in range(count)])
    order = list(range(count)) if count != 12 else [11, 10, *range(10)]
    pick(lw, *order)
    boxes.answers = [False]
    lw.delete_button.invoke()
    (question,) = boxes.of("askyesno")
    assert question == ("削除の確認", f"選択した {count} 件のセリフを削除します。\nこの操作は元に戻せません。\n\n{preview}\n\n実行しますか？")


def test_answering_no_keeps_everything(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あ"), "bare"])
    before = (workdir / LIBRARY).read_bytes()
    pick(lw, 1, 0)
    boxes.answers = [False, False]
    lw.delete_button.invoke()
    lw.delete_button.invoke()
    (first, second) = boxes.of("askyesno")
    assert first == second and "・bare\n・あ" in first[1]
    assert (workdir / LIBRARY).read_bytes() == before
    assert lw.delete_button.cget("text") == "選択セリフを削除 (2件)"


def test_a_bare_string_is_deleted_like_an_entry(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ"), "bare", "bare"])
    pick(lw, 1)
    lw.delete_button.invoke()
    assert read_library(workdir) == [entry("あ"), "bare"]


def test_a_deletion_keeps_a_line_added_from_outside(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    pick(lw, 0)
    with changed_at_write(workdir / LIBRARY, lambda: write_library(workdir, [entry("あ"), entry("い"), entry("新しい")])):
        lw.delete_button.invoke()
    lw.settle()
    assert read_library(workdir) == [entry("い"), entry("新しい")]
    assert lw.texts() == ["い", "新しい"]


def test_a_failed_deletion_is_never_stored_by_a_later_rating(workdir, shelf, boxes, failing_writes):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    before = (workdir / LIBRARY).read_bytes()
    pick(lw, 0)
    with failing_writes():
        lw.delete_button.invoke()
    lw.settle()
    (error,) = boxes.errors
    assert error[0] == "エラー" and error[1].startswith("保存に失敗しました: ")
    assert (workdir / LIBRARY).read_bytes() == before
    assert lw.texts() == ["あ", "い"] and lw.delete_button.cget("text") == "選択セリフを削除 (1件)"
    lw.star(1, 5)
    assert read_library(workdir) == [entry("あ"), entry("い", star=5)]


def test_a_pick_gone_from_the_file_deletes_nothing_and_reloads(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    pick(lw, 0, 1)
    with changed_at_write(workdir / LIBRARY, lambda: write_library(workdir, [entry("い"), entry("う")])):
        lw.delete_button.invoke()
    lw.settle()
    assert boxes.errors == [("エラー", GONE)]
    assert read_library(workdir) == [entry("い"), entry("う")]
    assert lw.texts() == ["い", "う"] and lw.delete_button.cget("text") == "選択セリフを削除"


# ---- export -----------------------------------------------------------------------------------


@pytest.fixture
def opener(monkeypatch):
    """The file opener's process starts, recorded; each exits at once with 0."""
    return FakeOpener(monkeypatch).started


def test_export_writes_every_text_in_library_order_and_opens_it(workdir, shelf, boxes, opener):
    data = [
        entry("か", "か", star=0),
        entry("あ"),
        "bare",
        entry(""),
        {"initial": "う", "star": 3},
        entry("二\n行"),
        entry(None),
        entry("ん", "ん", star=1),
    ]
    lw = open_with(workdir, shelf, data)
    lw.press("か行")
    lw.press("エクスポート")
    export = workdir / "userfile" / "export.txt"
    assert export.read_bytes() == "か\nあ\nbare\n二\n行\nん".encode("utf-8")
    assert opener == [(["xdg-open", "userfile/export.txt"], {})]
    assert boxes == []
    write_library(workdir, [entry("別")])
    lw.press("フィルタ全選択")
    lw.press("エクスポート")
    assert export.read_text(encoding="utf-8") == "別"


def test_an_empty_library_exports_an_empty_file(workdir, shelf, opener):
    lw = open_with(workdir, shelf, [entry("")])
    lw.press("エクスポート")
    assert (workdir / "userfile" / "export.txt").read_bytes() == b""


OPENED_NOT = "エクスポートしました（userfile/export.txt）が、ファイルを開けませんでした: "


@pytest.mark.parametrize(
    "fake, closed_first, message",
    [
        pytest.param(dict(missing=True), False, OPENED_NOT + "xdg-open が見つかりません",
                     id="opener-missing"),
        pytest.param(dict(status=4), False, OPENED_NOT + "xdg-open が終了コード 4 で終了しました", id="opener-exits-4"),
        pytest.param(dict(status=3), True, OPENED_NOT + "xdg-open が終了コード 3 で終了しました",
                     id="opener-exits-3-after-the-window-closed"),
    ],
)
def test_a_failed_opening_says_the_export_was_written(workdir, shelf, boxes, monkeypatch, fake, closed_first, message):
    opener = FakeOpener(monkeypatch, **fake)
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.press("エクスポート")
    root = lw.win._root()
    if closed_first:
        lw.win.destroy()
    opener.run_until_seen(root)
    assert boxes == [("showerror", "エラー", message)]
    assert boxes.parents == [None if closed_first else lw.win]
    assert (workdir / "userfile" / "export.txt").read_text(encoding="utf-8") == "あ"


def test_a_succeeding_opener_is_not_waited_for_and_reports_nothing(workdir, shelf, boxes, monkeypatch):
    monkeypatch.setattr(subprocess.Popen, "wait", lambda *a, **kw: pytest.fail("the window waited for the opener"))
    opener = FakeOpener(monkeypatch)
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.press("エクスポート")
    opener.run_until_seen(lw.win)
    assert boxes == [] and len(opener.started) == 1


def test_a_failed_export_write_is_shown(workdir, shelf, boxes, opener, failing_writes):
    lw = open_with(workdir, shelf, [entry("あ")])
    with failing_writes():
        lw.press("エクスポート")
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("エクスポートに失敗しました: ")
    assert opener == []


# ---- delete all ----------------------------------------------------------------------------------


@pytest.mark.parametrize("skip_list", [None, '[\n  [\n    "あ",\n    "あい"\n  ]\n]'], ids=["no skip list", "skip list"])
def test_delete_all_leaves_both_files_empty(workdir, shelf, boxes, skip_list):
    if skip_list is not None:
        (workdir / SKIP_LIST).write_text(skip_list, encoding="utf-8")
    lw = open_with(workdir, shelf, [entry("あ", star=0), "bare", entry("い")])
    lw.delete_mode.invoke()
    lw.press("全削除")
    assert boxes == [("askyesno", "全削除の確認", "セリフライブラリの全 3 件を削除します。\nこの操作は元に戻せません。\n\n実行しますか？")]
    assert boxes.parents == [lw.win] and boxes.defaults == ["no"]
    assert (workdir / LIBRARY).read_bytes() == b"[]"
    assert (workdir / SKIP_LIST).read_bytes() == b"[]"
    assert lw.rows() == {} and lw.count_text() == "表示: 0 / 総単語数: 0"
    assert lw.delete_button_shown()


@pytest.mark.parametrize(
    "skip_list",
    ["[[broken", '{"あ": 1}', '[["あ", "い"], [1, 2]]'],
    ids=["not-json", "not-an-array", "an-odd-element"],
)
def test_delete_all_keeps_an_unreadable_skip_list_aside_first(workdir, shelf, boxes, capsys, skip_list):
    (workdir / SKIP_LIST).write_text(skip_list, encoding="utf-8")
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.press("全削除")
    assert (workdir / LIBRARY).read_bytes() == b"[]"
    assert (workdir / SKIP_LIST).read_bytes() == b"[]"
    aside = workdir / (SKIP_LIST + ".broken")
    assert aside.read_text(encoding="utf-8") == skip_list
    assert str(SKIP_LIST) + ".broken" in capsys.readouterr().out


def test_delete_all_with_no_copy_possible_leaves_the_skip_list(workdir, shelf, boxes, capsys, monkeypatch):
    import shutil

    (workdir / SKIP_LIST).write_text("[[broken", encoding="utf-8")
    lw = open_with(workdir, shelf, [entry("あ")])

    def disk_full(src, dst):
        raise OSError(28, "No space left on device", dst)

    monkeypatch.setattr(shutil, "copyfile", disk_full)
    lw.press("全削除")
    assert (workdir / LIBRARY).read_bytes() == b"[]"
    assert (workdir / SKIP_LIST).read_text(encoding="utf-8") == "[[broken"
    assert "類似スキップリストの削除に失敗しました: " in capsys.readouterr().out


def test_delete_all_on_an_empty_library_only_tells(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [])
    lw.press("全削除")
    assert boxes == [("showinfo", "情報", "セリフライブラリは既に空です")]
    assert not (workdir / SKIP_LIST).exists()


def test_delete_all_on_a_library_it_cannot_read_says_so(workdir, shelf, boxes):
    """A library the window could not read shows no line; 全削除 then says
    the library cannot be read, not that it is empty, and writes nothing."""
    raw = "\ufeff".encode() + json.dumps([entry(f"行{i}") for i in range(8)], ensure_ascii=False).encode()
    (workdir / LIBRARY).write_bytes(raw)
    lw = ListWindow(shelf)
    boxes.clear()                                         # the window's own box at opening
    lw.press("全削除")
    assert boxes == [("showerror", "エラー", "読み込みに失敗しました: texts.json の先頭に BOM があります。"
                                           "BOM なしの UTF-8 で保存し直してください")]
    assert (workdir / LIBRARY).read_bytes() == raw


def test_delete_all_answered_no_changes_nothing(workdir, shelf, boxes):
    (workdir / SKIP_LIST).write_text('[["あ"]]', encoding="utf-8")
    lw = open_with(workdir, shelf, [entry("あ")])
    before = (workdir / LIBRARY).read_bytes()
    boxes.answers = [False]
    lw.press("全削除")
    assert (workdir / LIBRARY).read_bytes() == before
    assert (workdir / SKIP_LIST).read_text(encoding="utf-8") == '[["あ"]]'
    assert lw.texts() == ["あ"]


def test_a_failed_delete_all_leaves_both_files(workdir, shelf, boxes, failing_writes):
    (workdir / SKIP_LIST).write_text('[["あ"]]', encoding="utf-8")
    lw = open_with(workdir, shelf, [entry("あ")])
    before = (workdir / LIBRARY).read_bytes()
    with failing_writes():
        lw.press("全削除")
    (error,) = boxes.errors
    assert error[0] == "エラー" and error[1].startswith("削除に失敗しました: ")
    assert (workdir / LIBRARY).read_bytes() == before
    assert (workdir / SKIP_LIST).read_text(encoding="utf-8") == '[["あ"]]'
    assert lw.texts() == ["あ"]


KEPT = "一覧の読み込み後に追加または変更された {} 件のセリフは削除せずに残しました。"


def written_while_asked(monkeypatch, write):
    """The question of a deletion is answered after another copy called
    write() (wrote the library): the list showed the file when the user
    clicked, and the file changed while the question was open."""
    real = tkinter.messagebox.askyesno

    def answer(*args, **options):
        write()
        return real(*args, **options)

    monkeypatch.setattr(tkinter.messagebox, "askyesno", answer)


def test_delete_all_keeps_a_line_added_from_outside(workdir, shelf, boxes, monkeypatch):
    lw = open_with(workdir, shelf, [entry("あ"), "bare"])
    written_while_asked(monkeypatch, lambda: write_library(workdir, [entry("あ"), "bare", entry("新しい")]))
    lw.press("全削除")
    assert boxes.of("askyesno")[0][1].startswith("セリフライブラリの全 2 件を削除します。")
    assert read_library(workdir) == [entry("新しい")]
    assert (workdir / SKIP_LIST).read_bytes() == b"[]"
    assert lw.texts() == ["新しい"] and lw.count_text() == "表示: 1 / 総単語数: 1"
    assert boxes.of("showinfo") == [("情報", KEPT.format(1))]
    assert boxes.parents[-1] == lw.win


def test_delete_all_removes_a_line_re_rated_elsewhere(workdir, shelf, boxes, monkeypatch):
    # 17 lines; another copy re-rates one while the question is open.
    data = [entry(f"セリフ{i}") for i in range(17)]
    lw = open_with(workdir, shelf, data)
    written_while_asked(monkeypatch, lambda: write_library(workdir, [*data[:5], entry("セリフ5", star=1), *data[6:]]))
    lw.press("全削除")
    assert boxes.errors == [] and boxes.of("showinfo") == []
    assert (workdir / LIBRARY).read_bytes() == b"[]"
    assert lw.rows() == {} and lw.count_text() == "表示: 0 / 総単語数: 0"


@pytest.mark.parametrize(
    "shown, now, left",
    [
        pytest.param(
            [entry("あ"), entry("い")], [entry("い"), entry("う")], [entry("う")], id="one gone, one added: the shown one goes"
        ),
        pytest.param(
            [entry("同じ"), entry("別")],
            [entry("同じ", star=5), entry("別"), entry("同じ")],
            [entry("同じ")],
            id="a text shown once goes once: the later copy stays",
        ),
        pytest.param(
            [entry("あ"), "bare", {"text": None, "star": 2}, {"star": 1}, 7],
            [entry("あ", initial="か"), "bare", {"text": None, "star": 2}, {"star": 1}, 7, {"text": 3}],
            [{"text": 3}],
            id="bare and odd entries shown go, an odd one added stays",
        ),
        pytest.param([entry("前")], [entry("後")], [entry("後")], id="a text changed elsewhere stays"),
    ],
)
def test_delete_all_removes_every_shown_text(workdir, shelf, boxes, monkeypatch, shown, now, left):
    (workdir / SKIP_LIST).write_text('[["あ"]]', encoding="utf-8")
    lw = open_with(workdir, shelf, shown)
    written_while_asked(monkeypatch, lambda: write_library(workdir, now))
    lw.press("全削除")
    assert boxes.errors == []
    assert read_library(workdir) == left
    assert (workdir / SKIP_LIST).read_bytes() == b"[]"
    assert boxes.of("showinfo") == [("情報", KEPT.format(len(left)))]
    assert lw.count_text() == f"表示: {len(left)} / 総単語数: {len(left)}"


@pytest.mark.parametrize(
    "action, left",
    [
        pytest.param(lambda lw: lw.delete_button, [entry("あ"), entry("う"), entry("外")], id="delete selected"),
        pytest.param(lambda lw: lw.button("全削除"), [entry("外")], id="delete all"),
    ],
)
def test_a_reload_while_the_question_is_open_deletes_what_was_asked(workdir, shelf, boxes, monkeypatch, action, left):
    reloads = []
    monkeypatch.setattr(shelf, "show_replace_window", lambda reload_callback=None: reloads.append(reload_callback), raising=False)
    lw = open_with(workdir, shelf, [entry("あ"), entry("い"), entry("う")])
    lw.press("全件置換")
    pick(lw, 1)

    def answer(*args, **kw):
        # another window writes the library and reloads this list meanwhile
        write_library(workdir, read_library(workdir) + [entry("外")])
        reloads[0]()
        return True

    monkeypatch.setattr(tkinter.messagebox, "askyesno", answer)
    action(lw).invoke()
    lw.settle()
    assert read_library(workdir) == left
    assert lw.count_text() == f"表示: {len(left)} / 総単語数: {len(left)}"


@pytest.mark.parametrize(
    "action, left",
    [
        pytest.param(lambda lw: lw.delete_button, [entry("い")], id="delete selected"),
        pytest.param(lambda lw: lw.button("全削除"), [], id="delete all"),
    ],
)
def test_closing_the_window_while_its_question_is_open(workdir, shelf, boxes, tk_root, monkeypatch, action, left):
    errors = []
    monkeypatch.setattr(tk_root, "report_callback_exception", lambda *exc: errors.append(exc))
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    pick(lw, 0)

    def answer(*args, **kw):
        lw.close()
        return True

    monkeypatch.setattr(tkinter.messagebox, "askyesno", answer)
    action(lw).invoke()
    assert errors == []
    assert read_library(workdir) == left


# ---- the list after an action: the file as written, not read again ------------------------

def view(lw):
    """What a list window shows: each row's text, reading, stars and colour, and the count."""
    rows = lw.rows()
    return [(lw.texts()[n], lw.info(i), lw.stars(i), lw.colour(i)) for n, i in enumerate(sorted(rows))], lw.count_text()


def delete_picked(lw):
    pick(lw, lw.index_of("消す"))
    lw.delete_button.invoke()


@pytest.mark.parametrize(
    "action, asked, told",
    [
        pytest.param(delete_picked, False, [], id="delete-picked"),
        pytest.param(lambda lw: lw.press("全削除"), True, [("showinfo", "情報")], id="delete-all"),
        pytest.param(lambda lw: lw.edit_text("直す", "なおした"), False, [], id="edit-save"),
    ],
)
def test_the_list_after_an_action_is_what_a_new_read_shows(workdir, shelf, boxes, monkeypatch, action, asked, told):
    import contextlib
    import json

    # Odd entries, another program's layout, and a line another copy added
    # after the click (while the question was open, or just before the
    # write): the list must show the file as written.
    data = [entry("直す", star=4), entry("消す", star=5), "はだか", {"text": "ほし", "star": None},
            {"text": "もじ", "star": "2"}, {"text": "かぎなし"}, entry("のこる", initial="の", star=0)]
    (workdir / LIBRARY).write_text(json.dumps(data, ensure_ascii=False, indent=4), encoding="utf-8")
    lw = ListWindow(shelf)
    added = data + [entry("そとから", initial="そ", star=4)]

    def add():
        (workdir / LIBRARY).write_text(json.dumps(added, ensure_ascii=False, indent=4), encoding="utf-8")

    if asked:
        written_while_asked(monkeypatch, add)
    loads = []
    real_loads = json.loads
    monkeypatch.setattr(json, "loads", lambda *a, **k: loads.append(1) or real_loads(*a, **k))
    with contextlib.nullcontext() if asked else changed_at_write(workdir / LIBRARY, add):
        action(lw)
    lw.settle()
    # The list is rebuilt from the writer's own read, and the file's JSON is
    # read in C++, never by the interpreter.
    assert loads == []
    monkeypatch.setattr(json, "loads", real_loads)
    assert [b[:2] for b in boxes if b[0] != "askyesno"] == told
    after = view(lw)
    assert "そとから" in [row[0] for row in after[0]]
    assert after == view(ListWindow(shelf))
