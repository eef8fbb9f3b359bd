"""The library-wide similarity check run (LoreShelf.show_similarity_check_window)
up to its review window.

Covers: the skip list question (none without a file, an empty or an
unreadable one; yes empties the file even when the parameters are then
cancelled; a failed clear stops); the parameters cancelled (texts.json not
read); a missing, unreadable or non-array library, and a named pipe in its
place, refused unopened; the exact-duplicate merge
(what it writes, its message, one reload, the first element kept with its
fields, odd entries kept and taking no part, no write without duplicates, a
failed write, an entry gone meanwhile); the targets by minimum length; pairs
exactly on the threshold, transitivity and group order; the "nothing found"
messages; the skip list filter (equal sets only, either order, odd files);
every group remembered (yes runs the check again, no ends); the library
read on a worker thread with the progress window already open (shown at
once for a large library), the merge written at the end of that read as
before, also when the library changed meanwhile, and a run stopped while
the merge's box is open showing nothing more; the grouping on
a worker thread with its progress window, stopped by its button, by the
window's close or with the whole application (at once even in the middle of
comparing two very long lines), its looks at the worker leaving no memory
behind, the interpreter leaving while it runs; two
checks started one after the other; a property test of the whole
run against a plain literal reading of the definition on random libraries."""
import gc
import json
import os
import random
import subprocess
import sys
import tempfile
import time
import tkinter.messagebox

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import babblory
from check_support import (  # noqa: F401 (app and shelf are fixtures)
    LIBRARY,
    SKIP,
    App,
    Reloads,
    Review,
    app,
    entry,
    load_json,
    progress_windows,
    review_windows,
    run_check,
    save_json,
    shelf,
    stub_params,
    wait_for_grouping,
)
from fakes import library_form
from lore_shelf import LoreShelf
from list_window_support import GONE_START
from tk_support import button, run_until, toplevels

SKIP_QUESTION = (
    "前回の類似チェックでスキップしたグループが {} 件保存されています。\n\n"
    "スキップリストをクリアして全グループを再チェックしますか？\n"
    "（「いいえ」の場合はスキップ済みグループを除外してチェックします）"
)
ALL_SKIPPED = (
    "すべての類似グループはスキップ済みのため確認不要です。\n\n"
    "再度全件類似チェックを行いますか？\n"
    "（「はい」を選択するとスキップリストをクリアして再チェックします）"
)


def library(*data):
    save_json(LIBRARY, list(data))


def library_stat():
    st_ = os.stat(LIBRARY)
    return st_.st_ino, st_.st_mtime_ns


# ---- before the grouping ----------------------------------------------------------


@pytest.mark.parametrize(
    "skip_content",
    [
        pytest.param(None, id="no-file"),
        pytest.param("[]", id="empty-list"),
        pytest.param("{broken", id="unreadable"),
        pytest.param('[["a", ["nested"]]]', id="element-with-an-array"),
    ],
)
def test_no_question_without_remembered_groups(shelf, boxes, skip_content):
    if skip_content is not None:
        with open(SKIP, "w", encoding="utf-8") as f:
            f.write(skip_content)
    asked = stub_params(shelf, None)
    run_check(shelf)
    assert boxes == []
    assert asked == []


def test_question_names_the_remembered_groups_and_yes_empties_them(shelf, boxes):
    save_json(SKIP, [["あいうえお", "あいうえか"], ["かきくけこ", "かきくけさ"]])
    stub_params(shelf, None)
    run_check(shelf)
    assert boxes == [("askyesno", "スキップ済みグループあり", SKIP_QUESTION.format(2))]
    assert boxes.parents == [shelf.app.root]
    with open(SKIP, encoding="utf-8") as f:
        assert f.read() == "[]"


def test_answering_no_keeps_the_remembered_groups(shelf, boxes):
    save_json(SKIP, [["あいうえお", "あいうえか"]])
    before = open(SKIP, encoding="utf-8").read()
    boxes.answers = [False]
    library("あいうえお", "あいうえか", "かきくけこ", "かきくけさ")
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf)
    assert open(SKIP, encoding="utf-8").read() == before
    assert review.walk() == [["かきくけこ", "かきくけさ"]]


def test_a_failed_clear_stops_before_the_parameters(shelf, boxes, failing_writes):
    save_json(SKIP, [["あいうえお", "あいうえか"]])
    asked = stub_params(shelf, (4, 0.8))
    with failing_writes():
        run_check(shelf)
    ((kind, title, message),) = boxes[1:]
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("スキップリストのクリアに失敗しました: ")
    assert asked == [(4, 0.8)]
    assert load_json(SKIP) == [["あいうえお", "あいうえか"]]


def test_cancelled_parameters_end_the_run_without_reading(shelf, boxes):
    with open(LIBRARY, "w", encoding="utf-8") as f:
        f.write("{not json")
    stub_params(shelf, None)
    reloads = Reloads()
    assert run_check(shelf, reloads) is None
    assert boxes == [] and reloads == []
    assert toplevels(shelf.app.root) == []


@pytest.mark.parametrize(
    "content, reason",
    [
        pytest.param(None, "texts.json が見つかりません", id="missing"),
        pytest.param("{not json", "Expecting property name", id="broken"),
        pytest.param("\u00a0[]", "texts.json: Expecting value", id="no-break-space"),
        pytest.param('{"text": "a"}', "配列ではありません", id="not-an-array"),
    ],
)
def test_unreadable_library_is_reported(shelf, boxes, content, reason):
    if content is not None:
        with open(LIBRARY, "w", encoding="utf-8") as f:
            f.write(content)
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    assert run_check(shelf, reloads) is None
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("データの読み込みに失敗しました: ") and reason in message
    assert reloads == []


# ---- the exact-duplicate merge ---------------------------------------------------------


def test_merge_of_bare_strings(shelf, boxes):
    library("あいう", "かき", "あいう", "あいう", "かき")
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    assert run_check(shelf, reloads) is None
    assert load_json(LIBRARY) == ["あいう", "かき"]
    with open(LIBRARY, encoding="utf-8") as f:
        assert f.read() == json.dumps(["あいう", "かき"], ensure_ascii=False, indent=2)
    assert boxes == [
        (
            "showinfo",
            "重複統合",
            "完全同一の単語が見つかったため、1件に統合しました。\n削除件数: 3件\n対象単語種類: 2件\n\n"
            "統合した単語:\n・あいう : 3件 → 1件\n・かき : 2件 → 1件",
        ),
        ("showinfo", "結果", "対象単語（4文字以上）が2件未満のためチェックできません"),
    ]
    assert boxes.parents == [shelf.app.root, shelf.app.root]
    assert reloads == [True]


def test_merge_keeps_the_first_element_with_its_fields_and_leaves_odd_ones(shelf, boxes):
    data = [
        {"star": 2},
        entry("さしすせそ", star=5, extra=1),
        {"text": None, "star": 1},
        7,
        entry("さしすせそ", star=1),
        "さしすせそ",
        {"star": 2},
        {"text": None, "star": 1},
        entry("たちつてと", star=0),
    ]
    library(*data)
    stub_params(shelf, (4, 0.8))
    run_check(shelf)
    assert load_json(LIBRARY) == [data[0], data[1], data[2], 7, data[6], data[7], data[8]]
    assert boxes[0][2].endswith("削除件数: 2件\n対象単語種類: 1件\n\n統合した単語:\n・さしすせそ : 3件 → 1件")
    assert boxes[1:] == [("showinfo", "結果", "類似単語は見つかりませんでした（4文字以上・80%以上を対象）")]


def test_no_duplicates_no_write_and_no_reload(shelf, boxes):
    library("あいうえお", "あいうえか")
    before = library_stat()
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    review = run_check(shelf, reloads)
    assert library_stat() == before
    assert reloads == [] and boxes == []
    review.close()
    assert reloads == [True]


def test_a_failed_merge_write_stops_the_run(shelf, boxes, failing_writes):
    library("あいうえお", "あいうえお", "あいうえか")
    before = open(LIBRARY, "rb").read()
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    with failing_writes():
        run_check(shelf, reloads)
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("重複統合の保存に失敗しました: ")
    assert open(LIBRARY, "rb").read() == before
    assert reloads == [] and review_windows(shelf.app.root) == []


# ---- targets and groups ----------------------------------------------------------


def test_short_texts_take_no_part(shelf, boxes):
    library("あいう", "あいえ", entry("かきくけ"), {"text": 12345}, None)
    stub_params(shelf, (4, 0.8))
    assert run_check(shelf) is None
    assert boxes == [("showinfo", "結果", "対象単語（4文字以上）が2件未満のためチェックできません")]


@pytest.mark.parametrize(
    "texts, params, groups",
    [
        pytest.param(["あいうえお", "あいうえか"], (4, 0.8), [["あいうえお", "あいうえか"]], id="exactly-on-threshold"),
        pytest.param(["あいうえ", "あいうか"], (4, 0.8), None, id="just-below-threshold"),
        pytest.param(["あいうえ", "あいうか"], (4, 0.75), [["あいうえ", "あいうか"]], id="three-quarters"),
        pytest.param(["あいうえお", "あいうきか", "あいうえか"], (4, 0.8), [["あいうえお", "あいうきか", "あいうえか"]], id="transitive"),
        pytest.param(
            ["ＡＡＡＡＡ", "ＢＢＢＢＢ", "ＣＣＣＣＣ", "ＣＣＣＣＤ", "ＡＡＡＡＥ"],
            (4, 0.8),
            [["ＡＡＡＡＡ", "ＡＡＡＡＥ"], ["ＣＣＣＣＣ", "ＣＣＣＣＤ"]],
            id="order-of-first-member",
        ),
        pytest.param(
            ["ＡＡＡＡＡ", "ＢＢＢＢＢ", "ＡＡＡＡＥ", "ＢＢＢＢＦ"],
            (4, 0.8),
            [["ＡＡＡＡＡ", "ＡＡＡＡＥ"], ["ＢＢＢＢＢ", "ＢＢＢＢＦ"]],
            id="interleaved",
        ),
        pytest.param(["あいうえお", "アイウエオ"], (4, 0.01), None, id="kana-differ"),
        pytest.param(["あいうえお", "あいうえか"], (6, 0.8), "short", id="min-chars-6"),
    ],
)
def test_groups(shelf, boxes, texts, params, groups):
    library(*texts)
    stub_params(shelf, params)
    review = run_check(shelf)
    if groups is None:
        percent = round(params[1] * 100)
        assert boxes == [("showinfo", "結果", f"類似単語は見つかりませんでした（{params[0]}文字以上・{percent}%以上を対象）")]
    elif groups == "short":
        assert boxes == [("showinfo", "結果", f"対象単語（{params[0]}文字以上）が2件未満のためチェックできません")]
    else:
        assert review.walk() == groups


def test_nothing_found_names_the_entered_percentage(shelf, boxes):
    library("あいうえお", "かきくけこ")
    stub_params(shelf, (4, 29 / 100.0))
    run_check(shelf)
    assert boxes == [("showinfo", "結果", "類似単語は見つかりませんでした（4文字以上・29%以上を対象）")]


@pytest.mark.parametrize(
    "texts, remembered, shown",
    [
        pytest.param(["Ａあいうえ", "Ｂあいうえ"], [["Ａあいうえ", "Ｂあいうえ"]], False, id="same-set"),
        pytest.param(["Ａあいうえ", "Ｂあいうえ"], [["Ｂあいうえ", "Ａあいうえ"]], False, id="other-order"),
        pytest.param(["Ａあいうえ", "Ｂあいうえ"], [["Ａあいうえ", "Ｂあいうえ", "Ｃあいうえ"]], True, id="larger-set"),
        pytest.param(["Ａあいうえ", "Ｂあいうえ"], [["Ａあいうえ"]], True, id="smaller-set"),
        pytest.param(["Ａあいうえ", "Ｂあいうえ", "Ｃあいうえ"], [["Ａあいうえ", "Ｂあいうえ"]], True, id="group-grew"),
    ],
)
def test_skip_list_hides_only_equal_sets(shelf, boxes, texts, remembered, shown):
    library(*texts)
    save_json(SKIP, remembered)
    boxes.answers = [False, False]
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf)
    if shown:
        assert review.walk() == [texts]
    else:
        assert review is None
        assert boxes[-1] == ("askyesno", "スキップ済み", ALL_SKIPPED)


@pytest.mark.parametrize(
    "content",
    [
        pytest.param("[1, 2]", id="numbers"),
        pytest.param('["Ａあいうえ", ["Ａあいうえ", 1]]', id="only-odd-elements"),
        pytest.param('[["Ａあいうえ", "Ｂあいうえ", 3]]', id="a-number-in-a-group"),
        pytest.param('{"Ａあいうえ": 1}', id="an-object"),
        pytest.param("", id="empty-file"),
    ],
)
def test_a_skip_list_of_another_shape_counts_as_empty(shelf, boxes, content):
    library("Ａあいうえ", "Ｂあいうえ")
    with open(SKIP, "w", encoding="utf-8") as f:
        f.write(content)
    stub_params(shelf, (4, 0.8))
    review = run_check(shelf)
    assert boxes == []
    assert review.texts() == ["Ａあいうえ", "Ｂあいうえ"]
    with open(SKIP, encoding="utf-8") as f:
        assert f.read() == content


def test_every_group_remembered_then_yes_runs_the_check_again(shelf, boxes):
    library("Ａあいうえ", "Ｂあいうえ")
    save_json(SKIP, [["Ａあいうえ", "Ｂあいうえ"]])
    boxes.answers = [False, True]
    asked = stub_params(shelf, (4, 0.8), (4, 0.8))
    reloads = Reloads()
    run_check(shelf, reloads)
    assert [b[:2] for b in boxes] == [("askyesno", "スキップ済みグループあり"), ("askyesno", "スキップ済み")]
    assert boxes.defaults == ["no", "no"]          # both empty the skip list
    assert asked == []
    (win,) = review_windows(shelf.app.root)
    review = Review(win)
    assert review.texts() == ["Ａあいうえ", "Ｂあいうえ"]
    assert load_json(SKIP) == []
    review.close()
    assert reloads == [True]


def test_every_group_remembered_then_no_ends(shelf, boxes):
    library("Ａあいうえ", "Ｂあいうえ")
    save_json(SKIP, [["Ａあいうえ", "Ｂあいうえ"]])
    boxes.answers = [False, False]
    stub_params(shelf, (4, 0.8))
    assert run_check(shelf) is None
    assert load_json(SKIP) == [["Ａあいうえ", "Ｂあいうえ"]]


# ---- the worker and its progress window -------------------------------------------------


def big_library(n=4000, seed=7):
    rng = random.Random(seed)
    kana = "あいうえおかきくけこさしすせそ"
    return ["".join(rng.choice(kana) for _ in range(rng.randint(20, 40))) for _ in range(n)]


def test_the_run_returns_while_grouping_and_shows_it(shelf, app):
    library(*big_library(300))
    stub_params(shelf, (4, 0.3))
    assert shelf.show_similarity_check_window() is None
    (progress,) = progress_windows(app.root)
    # The targets are counted once the library is read, off the Tk thread.
    bar = progress.nametowidget("bar")
    maxima, configure = [], bar.configure
    bar.configure = lambda **options: (maxima.append(options.get("maximum")), configure(**options))[1]
    wait_for_grouping(app)
    assert not progress.winfo_exists()
    assert [m for m in maxima if m is not None] == [300]


@pytest.mark.parametrize(
    "stop",
    [
        pytest.param(lambda w: button(w, "中止").invoke(), id="stop-button"),
        pytest.param(lambda w: w.tk.call(w.protocol("WM_DELETE_WINDOW")), id="window-close"),
    ],
)
def test_stopping_the_grouping_opens_nothing(shelf, app, boxes, stop):
    library(*big_library())
    stub_params(shelf, (4, 0.05))
    shelf.show_similarity_check_window()
    (progress,) = progress_windows(app.root)
    app.root.update()
    stop(progress)
    assert progress_windows(app.root) == []
    for _ in range(5):
        app.root.update()
    assert review_windows(app.root) == [] and boxes == [] and app.callback_errors == []


def test_closing_the_application_while_grouping(workdir, tk_root, monkeypatch):
    library(*big_library())
    main = babblory.BabbloryApp(tk_root)
    stub_params(main.lore_shelf, (4, 0.05))
    main.lore_shelf.show_similarity_check_window()
    assert progress_windows(tk_root)
    tk_root.update()
    tk_root.destroy()   # the worker is stopped and joined with its window


STOP_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_stop_child.py")


@pytest.mark.parametrize("mode", ["stop-button", "window-close", "app-close", "exit"])
def test_a_long_comparison_stops_at_once(tmp_path, mode):
    # The child compares two lines of two million characters, which takes
    # minutes; a way out that waited for the comparison would not end in time.
    done = subprocess.run([sys.executable, STOP_CHILD, str(tmp_path), mode], capture_output=True, text=True,
                          timeout=90, env=os.environ.copy())
    assert (done.returncode, done.stdout, done.stderr) == (0, "stopped\n", "")


def test_waiting_for_the_grouping_leaves_nothing_behind(shelf, app, boxes):
    # The progress window looks at the worker every few milliseconds; each
    # look used to leave a little memory behind, so a long check grew.
    from check_stop_child import long_pair

    library(*long_pair())
    stub_params(shelf, (4, 0.5))
    shelf.show_similarity_check_window()
    (progress,) = progress_windows(app.root)
    pending = set()

    def let_polls_run(count):
        # Each look sets a new timer: counts the timers that turn up.
        nonlocal pending
        while count > 0:
            app.root.update()
            now = set(app.root.tk.call("after", "info"))
            count -= len(now - pending)
            pending = now
            time.sleep(0.002)

    let_polls_run(50)
    gc.collect()
    blocks = sys.getallocatedblocks()
    let_polls_run(200)
    gc.collect()
    growth = sys.getallocatedblocks() - blocks
    assert progress_windows(app.root) == [progress]   # still grouping all along
    button(progress, "中止").invoke()
    # About two blocks a look before; what stays now is well below one.
    assert growth < 300 and app.callback_errors == [] and boxes == []


def worker_threads_ended(baseline):
    """Waits until the process is back to `baseline` threads (the check's
    worker has read the library and ended), without running Tk's loop, so
    nothing of the run happens on the Tk side meanwhile."""
    deadline = time.monotonic() + 30
    while len(os.listdir("/proc/self/task")) > baseline:
        assert time.monotonic() < deadline, "the worker did not end"
        time.sleep(0.002)


@pytest.mark.timeout(60)   # opening a named pipe for reading would wait for good
def test_a_named_pipe_for_the_library_is_refused_unopened(shelf, app, boxes):
    os.mkfifo(LIBRARY)
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    assert run_check(shelf, reloads) is None
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("データの読み込みに失敗しました: ") and "texts.json は通常のファイルではない" in message
    assert reloads == [] and progress_windows(app.root) == []


@pytest.mark.parametrize("pad, shown_at_once", [pytest.param(0, False, id="small"), pytest.param(1_600_000, True, id="large")])
def test_a_large_library_shows_the_progress_window_at_once(shelf, app, boxes, pad, shown_at_once):
    library({"text": "あいうえお", "pad": "x" * pad}, "あいうえか", *big_library(2000))
    stub_params(shelf, (4, 0.05))
    shelf.show_similarity_check_window()
    (progress,) = progress_windows(app.root)
    assert (progress.state() == "normal") == shown_at_once
    button(progress, "中止").invoke()
    assert progress_windows(app.root) == [] and boxes == []


A, A5, B = "あいうえお", entry("あいうえお", star=5), entry("かきくけこ")


def drop_second(data):
    del data[1]


def drop_first(data):
    del data[0]


def star_first(data):
    data[0]["star"] = 1


def add_line(data):
    data.append("さしすせそ")


@pytest.mark.parametrize(
    "data, change, written, merged",
    [
        pytest.param([A, A, B], None, [A, B], True, id="bare-strings"),
        pytest.param([A5, entry(A, star=1), A, B, 7, None, {"star": 2}], None, [A5, B, 7, None, {"star": 2}], True,
                     id="entries-and-odd-ones"),
        pytest.param([A, B, {"text": 1.5}, 2.5], None, [A, B, {"text": 1.5}, 2.5], False, id="floats-no-duplicates"),
        pytest.param([A5, A5, 2.5, B], None, [A5, 2.5, B], True, id="floats-read-by-the-interpreter"),
        pytest.param([A, "あい\ud800", A, "あい\ud800"], None, [A, "あい\ud800"], True, id="lone-surrogate"),
        pytest.param([A5, A5, B], add_line, [A5, B, "さしすせそ"], True, id="line-added-meanwhile"),
        pytest.param([A5, A5, B], drop_second, "gone", False, id="duplicate-deleted-meanwhile"),
        pytest.param([A5, entry(A, star=1), B], drop_first, "gone", False, id="kept-one-deleted-meanwhile"),
        pytest.param([A5, A5, B], star_first, "gone", False, id="kept-one-changed-meanwhile"),
    ],
)
def test_merge_when_read_off_the_tk_thread(shelf, app, boxes, data, change, written, merged):
    """The merge writes what it wrote when the library was read on the Tk
    thread; a library changed between the read and the write is left as the
    other window wrote it ("gone" when an entry of the merge went)."""
    with open(LIBRARY, "w", encoding="utf-8") as f:
        f.write(json.dumps(data, indent=2))   # a lone surrogate as its escape
    stub_params(shelf, (4, 0.8))
    reloads = Reloads()
    baseline = len(os.listdir("/proc/self/task"))
    assert shelf.show_similarity_check_window(reloads) is None
    if change is not None:
        worker_threads_ended(baseline)   # read, not yet merged: the Tk loop has not run
        now = load_json(LIBRARY)
        change(now)
        save_json(LIBRARY, now)
    before = open(LIBRARY, "rb").read()
    wait_for_grouping(app)
    for win in review_windows(app.root):
        win.destroy()
    errors = boxes.of("showerror")
    if written == "gone":
        assert errors == [("エラー", GONE_START + "もう一度類似チェックを実行してください。")]
        assert open(LIBRARY, "rb").read() == before
    else:
        assert errors == []
        assert open(LIBRARY, encoding="utf-8").read() == (
            library_form(written) if merged else before.decode("utf-8"))
    assert ("重複統合" in [title for title, _ in boxes.of("showinfo")]) == merged
    assert reloads == ([True] if merged else [])


@pytest.mark.parametrize("kind, failing", [pytest.param("showinfo", False, id="merge-message"),
                                           pytest.param("showerror", True, id="failed-merge-write")])
def test_stopped_while_a_merge_box_is_open(shelf, app, boxes, monkeypatch, failing_writes, kind, failing):
    library("あいうえお", "あいうえお", "あいうえか")
    stub_params(shelf, (4, 0.8))
    shown = getattr(tkinter.messagebox, kind)

    def close_progress_then_show(*args, **options):
        for win in progress_windows(app.root):
            win.tk.call(win.protocol("WM_DELETE_WINDOW"))
        return shown(*args, **options)

    monkeypatch.setattr(tkinter.messagebox, kind, close_progress_then_show)
    reloads = Reloads()
    if failing:
        with failing_writes():
            run_check(shelf, reloads)
    else:
        run_check(shelf, reloads)
    assert [k for k, _, _ in boxes] == [kind]   # nothing after the stop
    assert reloads == ([] if failing else [True]) and review_windows(app.root) == []
    assert load_json(LIBRARY) == (["あいうえお", "あいうえお", "あいうえか"] if failing else ["あいうえお", "あいうえか"])


@pytest.mark.parametrize("stop_first", [False, True], ids=["both-finish", "first-stopped"])
def test_two_checks_started_one_after_the_other(shelf, app, boxes, stop_first):
    library("あいうえお", "あいうえか", "かきくけこ", "さしすせそ", "さしすせた")
    stub_params(shelf, (4, 0.8), (5, 0.8))
    shelf.show_similarity_check_window()
    shelf.show_similarity_check_window()
    first, second = progress_windows(app.root)
    if stop_first:
        button(first, "中止").invoke()
        assert progress_windows(app.root) == [second]
    wait_for_grouping(app)
    reviews = [Review(w) for w in review_windows(app.root)]
    assert len(reviews) == (1 if stop_first else 2)
    for review in reviews:
        assert review.walk() == [["あいうえお", "あいうえか"], ["さしすせそ", "さしすせた"]]
    assert boxes.of("showinfo") == [("完了", "すべてのグループの確認が完了しました")] * len(reviews)
    assert load_json(SKIP) == [["あいうえお", "あいうえか"], ["さしすせそ", "さしすせた"]]


# ---- the whole run against a literal reading ------------------------------------------------


def literal_similarity(a, b):
    if not a or not b:
        return 0.0
    if a == b:
        return 1.0
    rows = [list(range(len(b) + 1))]
    for i in range(1, len(a) + 1):
        row = [i]
        for j in range(1, len(b) + 1):
            cost = 0 if a[i - 1] == b[j - 1] else 1
            row.append(min(rows[i - 1][j] + 1, row[j - 1] + 1, rows[i - 1][j - 1] + cost))
        rows.append(row)
    return 1.0 - rows[len(a)][len(b)] / max(len(a), len(b))


def text_of(element):
    if isinstance(element, str):
        return element
    if isinstance(element, dict) and isinstance(element.get("text"), str):
        return element["text"]
    return None


def literal_run(data, min_chars, threshold, skip):
    """What a run does, read literally: (library after the merge, merge
    lines, outcome), the outcome being "short", "none", "skipped" or the
    groups as lists of texts. Elements without a text string take no part."""
    seen, counts, deduped = set(), {}, []
    for element in data:
        text = text_of(element)
        if text is not None:
            counts[text] = counts.get(text, 0) + 1
            if text in seen:
                continue
            seen.add(text)
        deduped.append(element)
    merged = [f"・{t} : {c}件 → 1件" for t, c in sorted(counts.items()) if c > 1]
    targets = [text_of(e) for e in deduped if text_of(e) is not None and len(text_of(e)) >= min_chars]
    if len(targets) < 2:
        return deduped, merged, "short"
    parent = list(range(len(targets)))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for i in range(len(targets)):
        for j in range(i + 1, len(targets)):
            if literal_similarity(targets[i], targets[j]) >= threshold:
                ri, rj = find(i), find(j)
                if ri != rj:
                    parent[ri] = rj
    by_root = {}
    for i in range(len(targets)):
        by_root.setdefault(find(i), []).append(i)
    groups = [[targets[i] for i in g] for g in by_root.values() if len(g) >= 2]
    if not groups:
        return deduped, merged, "none"
    skip_sets = [frozenset(s) for s in skip]
    left = [g for g in groups if frozenset(g) not in skip_sets]
    return deduped, merged, left or "skipped"


# Few characters, so that similar pairs, exact repeats and scores exactly on
# the threshold are common.
texts = st.one_of(st.text(alphabet="あい", min_size=3, max_size=6), st.text(alphabet="あいうA", max_size=7))
elements = st.one_of(
    texts,
    texts,
    st.builds(lambda t, s: {"text": t, "star": s}, texts, st.one_of(st.integers(-1, 6), st.none(), st.just("x"))),
    st.sampled_from([{"star": 2}, {"text": None}, {"text": 5}, 7, None, ["あいう"]]),
)


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(
    data=st.lists(elements, min_size=2, max_size=16),
    min_chars=st.integers(1, 4),
    percent=st.one_of(st.sampled_from([50, 60, 75, 80]), st.integers(1, 100)),
    skip_picks=st.lists(st.lists(st.integers(0, 15), min_size=1, max_size=3), max_size=4),
)
def test_whole_run_matches_the_literal_reading(tk_root, boxes, data, min_chars, percent, skip_picks):
    present = [t for t in map(text_of, data) if t is not None] or ["x"]
    skip = [sorted({present[k % len(present)] for k in pick}) for pick in skip_picks]
    threshold = percent / 100.0
    expected_library, merged, outcome = literal_run(data, min_chars, threshold, skip)
    with tempfile.TemporaryDirectory() as folder:
        app = App(tk_root, os.path.join(folder, "texts.json"))
        save_json(app.json_file, data)
        save_json(os.path.join(folder, "texts_similarity_skip.json"), skip)
        shelf = LoreShelf(app)
        stub_params(shelf, (min_chars, threshold))
        boxes.clear()
        boxes.answers = [False, False]   # keep the skip list; do not run again
        review = run_check(shelf)
        assert load_json(app.json_file) == expected_library
        infos = boxes.of("showinfo")
        if merged:
            assert infos.pop(0)[1].endswith("統合した単語:\n" + "\n".join(merged))
        if outcome == "short":
            assert infos == [("結果", f"対象単語（{min_chars}文字以上）が2件未満のためチェックできません")]
        elif outcome == "none":
            assert infos == [("結果", f"類似単語は見つかりませんでした（{min_chars}文字以上・{percent}%以上を対象）")]
        elif outcome == "skipped":
            assert boxes[-1] == ("askyesno", "スキップ済み", ALL_SKIPPED)
        if isinstance(outcome, list):
            assert review.walk() == outcome
        else:
            assert review is None
