"""The line button window as it opens and closes: the main window's button,
title, filter and rating buttons in their rows, the help line, the theme
for every window, the geometry asked for, the default size that fits the top bar and a saved size
(above the least the window takes) kept as saved, a missing library (silent, empty) and an unreadable one
(reported, left as it is), two independent windows, closing that saves the
size and closes even when saving fails, a closed window that leaves
nothing behind, and scrolling a long list back and forth (pool rows filled
again and again) that keeps the interpreter's memory flat."""
import gc
import sys
import tkinter
import tkinter.ttk as ttk

import pytest

from fakes import FakePrefs
from line_keys_support import KeysWindow, entry, library_path, make_app, write_library
from line_keys_support import app  # noqa: F401  (fixture)
from tk_support import allocated_growth, button, toplevels, widgets

FILTER_ROWS = [["あ行", "か行", "さ行", "た行", "な行", "ぱ行"], ["ま行", "や行", "ら行", "わ行", "ん行", "記号行"]]
STAR_ROWS = [["☆5", "☆4", "☆3"], ["☆2", "☆1", "☆0"]]
HELP = "※ボタンをドラッグ→☆Nセクション or ☆Nボタンにドロップで☆変更 / 右クリックで☆0へ移動"


def texts_by_row(box, cls):
    rows = [f for f in box.winfo_children() if isinstance(f, tkinter.Frame)]
    return [[w.cget("text") for w in row.winfo_children() if isinstance(w, cls)] for row in rows]


def test_opens_with_its_top_bar_help_line_and_theme(app, workdir, tk_root, boxes):
    write_library(workdir, [entry("ねえ")])
    keys = KeysWindow(app)
    assert keys.win.title() == "セリフボタン"
    assert app.prefs_ledger.asked == [("line_keys", "560x520")]
    filter_box = keys.win.nametowidget("top.filter")
    assert filter_box.cget("text") == "フィルター（行選択で絞り込み・再クリックで全表示）"
    assert texts_by_row(filter_box, tkinter.Button) == FILTER_ROWS
    assert all(b.cget("bg") == "white" and b.cget("relief") == "raised" for b in widgets(filter_box, tkinter.Button))
    star_box = keys.win.nametowidget("top.stars")
    assert star_box.cget("text") == "☆ランダム入力"
    assert texts_by_row(star_box, ttk.Button) == STAR_ROWS
    assert HELP in [w.cget("text") for w in keys.win.winfo_children() if isinstance(w, tkinter.Label)]
    # the theme switch holds for the themed widgets of every window
    assert ttk.Style(tk_root).theme_use() == "clam"
    assert boxes == []


def test_main_window_button_opens_the_window(app, workdir):
    write_library(workdir, [entry("ねえ")])
    button(app.root, "セリフボタンを開く").invoke()
    (win,) = [w for w in toplevels(app.root) if w.title() == "セリフボタン"]
    win.update()
    shown = [b for b in widgets(win.nametowidget("rows_box.rows"), ttk.Button) if b.grid_info()]
    assert [b.cget("text") for b in shown] == ["ねえ"]


def test_default_size_fits_the_top_bar(app):
    keys = KeysWindow(app)
    win = keys.win
    assert win.winfo_width() >= 560 and win.winfo_height() >= 520
    right = win.winfo_rootx() + win.winfo_width()
    for n in range(6):
        b = keys.star_button(n)
        assert b.winfo_ismapped()
        assert b.winfo_width() >= b.winfo_reqwidth()
        assert b.winfo_rootx() + b.winfo_width() <= right
    for b in widgets(win.nametowidget("top.filter"), tkinter.Button):
        assert b.winfo_width() >= b.winfo_reqwidth()


def test_saved_size_is_restored_as_saved(workdir, tk_root, boxes):
    # Larger than the window's least size (a smaller one grows to it).
    app = make_app(tk_root, FakePrefs({"line_keys": "800x450+30+40"}))
    keys = KeysWindow(app)
    assert keys.win.geometry().startswith("800x450")


def test_missing_library_opens_an_empty_window_silently(app, workdir, boxes):
    library_path(workdir).unlink()
    keys = KeysWindow(app)
    assert keys.sections() == {n: [] for n in (5, 4, 3, 2, 1, 0)}
    assert keys.star_states() == {n: ("StarDisabled.TButton", True) for n in range(6)}
    assert boxes == []
    assert not library_path(workdir).exists()


@pytest.mark.parametrize("raw", [
    pytest.param(b'[{"text": "a", ', id="corrupt"),
    pytest.param(b'\xef\xbb\xbf\xef\xbb\xbf[{"text": "a"}]', id="two-byte-order-marks"),
    pytest.param(b'["\xff\xfe"]', id="not-utf-8"),
    pytest.param(b'{"text": "a"}', id="not-an-array"),
])
def test_unreadable_library_is_reported_and_left_alone(app, workdir, boxes, raw):
    library_path(workdir).write_bytes(raw)
    keys = KeysWindow(app)
    [(title, message)] = boxes.errors
    assert title == "エラー" and message.startswith("読み込みに失敗しました: ")
    assert keys.line_buttons() == []
    assert keys.star_states() == {n: ("StarDisabled.TButton", True) for n in range(6)}
    assert library_path(workdir).read_bytes() == raw


def test_two_windows_keep_their_own_filter(app, workdir):
    write_library(workdir, [entry("かき", initial="か"), entry("あい", initial="あ")])
    one, two = KeysWindow(app), KeysWindow(app)
    one.filter_button("か").invoke()
    one.update()
    assert one.sections()[3] == ["かき"]
    assert two.sections()[3] == ["あい", "かき"]
    assert two.filter_button("か").cget("relief") == "raised"


@pytest.mark.parametrize("fail", [False, True], ids=["saved", "save-fails"])
def test_closing_saves_the_size_and_always_closes(app, fail):
    keys = KeysWindow(app)
    app.prefs_ledger.fail_size = fail
    geometry = keys.win.geometry()
    keys.close()
    assert not keys.win.winfo_exists()
    assert app.prefs_ledger.size_geometries == ([] if fail else [("line_keys", geometry)])


def test_opening_and_closing_releases_the_window(app, workdir):
    write_library(workdir, [entry(f"せりふ{i}", star=i % 6) for i in range(30)])
    for _ in range(2):
        KeysWindow(app).close()
    gc.collect()
    refs = sys.getrefcount(app)
    for _ in range(5):
        keys = KeysWindow(app)
        keys.filter_button("あ").invoke()
        keys.close()
    del keys
    gc.collect()
    assert sys.getrefcount(app) == refs



def test_scrolling_rows_in_and_out_keeps_memory_flat(app, workdir):
    write_library(workdir, [entry(f"せりふ{i}", star=i % 6) for i in range(1000)])
    keys = KeysWindow(app)

    def scroll_through():
        for fraction in (0.3, 0.6, 1.0, 0.0):
            keys.scroll("moveto", fraction)

    # each pass fills the pool's rows with other lines again and again
    assert allocated_growth(scroll_through, 10) < 400
