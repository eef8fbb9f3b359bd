"""The line library list window as a whole: its state at opening, the row
and rating filters with the sort order (bare strings, odd initials and
ratings), the count line, reading failures, the edit and delete modes
excluding each other, picks emptied by every reload, the three window
buttons with the reload they hand out (also after the window closed),
closing with its geometry, and releasing the window."""
import gc
import sys

import pytest

from fakes import FakePrefs
from list_window_support import LIBRARY, ListWindow, entry, open_with, shelf, write_library  # noqa: F401 (fixture)

ROWS = ["あ", "か", "さ", "た", "な", "ぱ", "ま", "や", "ら", "わ", "ん", "記号"]


def looks(lw, labels):
    return [(lw.button(t).cget("relief"), lw.button(t).cget("bg")) for t in labels]


def mode_vars(lw):
    def on(check):
        return lw.win.getboolean(lw.win.getvar(check.cget("variable")))

    return on(lw.delete_mode), on(lw.edit_mode)


def test_opening_state(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あいう"), entry("かき", "か", star=1), "はだか"])
    assert lw.win.title() == "セリフライブラリ"
    assert shelf.app.prefs_ledger.asked == [("text_list", "960x620")]
    assert lw.count_text() == "表示: 2 / 総単語数: 3"
    assert lw.texts() == ["あいう", "はだか"]
    assert looks(lw, [k + "行" for k in ROWS]) == [("sunken", "lightblue")] * 12
    assert looks(lw, ["☆5", "☆4", "☆3"]) == [("sunken", "lightyellow")] * 3
    assert looks(lw, ["☆2", "☆1", "☆0"]) == [("raised", "white")] * 3
    assert lw.hint() == "単語を左クリックで直接入力欄に追加 / 右クリックでクリップボードにコピー"
    assert not lw.delete_button_shown()
    assert mode_vars(lw) == (False, False)
    assert boxes == []


def test_an_empty_library(workdir, shelf):
    lw = open_with(workdir, shelf, [])
    assert lw.count_text() == "表示: 0 / 総単語数: 0"
    assert lw.rows() == {}
    assert lw.scrollbar.get() == (0.0, 1.0)


# ---- filters and sort ----------------------------------------------------------------

MIXED = [
    entry("か1", "か"),
    "bare",
    entry("null", None, None),
    entry("長音", "ー"),
    entry("あ1", "あ"),
    {"text": "no-initial", "vowel": "a", "star": 3},
    entry("ん1", "ん"),
    entry("きょ", "きょ"),
    entry("number", 5),
    entry("latin", "A"),
    entry("が1", "が"),
    entry("ぱ1", "ぱ"),
    entry("は1", "は"),
    entry("empty", ""),
    entry("か2", "か"),
]
KANA_SORTED = ["あ1", "か1", "か2", "が1", "きょ", "は1", "ぱ1", "ん1"]
NO_ROW = ["bare", "null", "no-initial", "number", "empty", "latin", "長音"]


@pytest.mark.parametrize(
    "clicks, shown",
    [
        pytest.param([], KANA_SORTED + NO_ROW, id="opening: kana rows by initial, then no initial, then other initials"),
        pytest.param(["か行"], ["か1", "か2", "が1", "きょ", "bare"], id="first row click shows that row alone"),
        pytest.param(["か行", "か行"], ["bare"], id="second click leaves no row on"),
        pytest.param(["か行", "か行", "ぱ行"], ["は1", "ぱ1", "bare"], id="then a click toggles one row"),
        pytest.param(["か行", "あ行"], ["あ1", "か1", "か2", "が1", "きょ", "bare"], id="rows add up"),
        pytest.param(["記号行"], NO_ROW, id="symbol row: missing, null, empty, odd initials"),
        pytest.param(["ん行"], ["ん1", "bare"], id="row ん"),
        pytest.param(["フィルタ全解除"], ["bare"], id="deselect all keeps bare strings"),
        pytest.param(["か行", "フィルタ全選択"], KANA_SORTED + NO_ROW, id="select all"),
    ],
)
def test_row_filters_and_order(workdir, shelf, clicks, shown):
    lw = open_with(workdir, shelf, MIXED)
    for text in clicks:
        lw.press(text)
    assert lw.texts() == shown
    assert lw.count_text() == f"表示: {len(shown)} / 総単語数: {len(MIXED)}"


def test_a_library_the_interpreter_reads_lists_each_line_once(workdir, shelf):
    # A real number in the last entry: the C++ reader has taken the keys of
    # the lines before it when it leaves the file to the interpreter, and the
    # keys start again from the first line.
    lw = open_with(workdir, shelf, MIXED + [entry("小数", "し", star=4.0)])
    assert lw.texts() == KANA_SORTED[:5] + ["小数"] + KANA_SORTED[5:] + NO_ROW
    assert lw.count_text() == f"表示: {len(MIXED) + 1} / 総単語数: {len(MIXED) + 1}"


def test_row_button_looks_follow_their_filters(workdir, shelf):
    lw = open_with(workdir, shelf, MIXED)
    lw.press("か行")
    assert looks(lw, ["か行", "さ行"]) == [("sunken", "lightblue"), ("raised", "white")]
    lw.press("さ行")
    lw.press("か行")
    assert looks(lw, ["か行", "さ行"]) == [("raised", "white"), ("sunken", "lightblue")]
    lw.press("☆3")
    lw.press("☆0")
    assert looks(lw, ["☆3", "☆0"]) == [("raised", "white"), ("sunken", "lightyellow")]
    lw.press("フィルタ全選択")
    assert looks(lw, ["か行", "☆3"]) == [("sunken", "lightblue"), ("raised", "white")]


RATED = [
    entry("s5", star=5),
    entry("s0", star=0),
    {"text": "missing", "initial": "あ", "vowel": "a", "last_vowel": ""},
    entry("null", star=None),
    entry("word", star="abc"),
    entry("s7", star=7),
    entry("minus", star=-1),
    entry("float", star=3.0),
    "bare",
    entry("s1", star=1),
]


@pytest.mark.parametrize(
    "clicks, shown",
    [
        pytest.param([], ["s5", "missing", "null", "word", "float", "bare"], id="opening: 5 4 3, odd ratings as 3"),
        pytest.param(["☆3"], ["s5", "bare"], id="3 off"),
        pytest.param(["☆0"], ["s5", "s0", "missing", "null", "word", "float", "bare"], id="0 on"),
        pytest.param(["☆5", "☆4", "☆3"], [e["text"] for e in RATED if e != "bare"] + ["bare"], id="all off lists all"),
        pytest.param(["☆5", "☆4", "☆3", "☆1"], ["s1", "bare"], id="1 alone"),
    ],
)
def test_rating_filters(workdir, shelf, clicks, shown):
    lw = open_with(workdir, shelf, RATED)
    for text in clicks:
        lw.press(text)
    assert lw.texts() == shown


def test_row_filters_do_not_touch_the_rating_filters(workdir, shelf):
    lw = open_with(workdir, shelf, RATED)
    lw.press("☆0")
    lw.press("フィルタ全解除")
    lw.press("フィルタ全選択")
    assert lw.texts() == ["s5", "s0", "missing", "null", "word", "float", "bare"]


# ---- loading failures ------------------------------------------------------------------


@pytest.mark.parametrize(
    "content, message",
    [
        pytest.param("[{", "読み込みに失敗しました: texts.json: Expecting property name", id="broken JSON"),
        pytest.param('{"text": "a"}', "読み込みに失敗しました: texts.json の形式が正しくありません", id="not an array"),
    ],
)
def test_an_unreadable_library_is_shown_and_keeps_the_list(workdir, shelf, boxes, content, message):
    lw = open_with(workdir, shelf, [entry("あ"), entry("か", "か")])
    (workdir / LIBRARY).write_text(content, encoding="utf-8")
    lw.press("か行")
    ((kind, title, text),) = boxes
    assert (kind, title) == ("showerror", "エラー") and text.startswith(message)
    assert boxes.parents == [None]
    assert lw.texts() == ["あ", "か"] and lw.count_text() == "表示: 2 / 総単語数: 2"


def test_an_unreadable_library_at_opening(workdir, shelf, boxes):
    (workdir / LIBRARY).write_text("[1,", encoding="utf-8")
    lw = ListWindow(shelf)
    assert [b[:2] for b in boxes] == [("showerror", "エラー")]
    assert lw.count_text() == "" and lw.rows() == {}


# ---- modes -----------------------------------------------------------------------------------

DELETE_HINT = "削除モードON: 単語をクリックして選択 / 「選択セリフを削除」で一括削除"
EDIT_HINT = "編集モードON: 単語をクリックして編集"


def test_delete_mode_shows_its_button_between_the_check_boxes(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.edit_mode.invoke()
    assert lw.hint() == EDIT_HINT
    lw.delete_mode.invoke()
    assert mode_vars(lw) == (True, False)
    assert lw.hint() == DELETE_HINT
    order = [str(w).rsplit(".", 1)[1] for w in lw.delete_button.master.pack_slaves()]
    assert order[:3] == ["delete_mode", "delete_selected", "edit_mode"]


@pytest.mark.parametrize("leave", ["untick delete", "tick edit"])
def test_leaving_delete_mode_empties_the_picks_and_hides_the_button(workdir, shelf, boxes, leave):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い"), entry("う")])
    lw.delete_mode.invoke()
    for i in range(3):
        lw.click(i)
    assert lw.delete_button.cget("text") == "選択セリフを削除 (3件)"
    (lw.delete_mode if leave == "untick delete" else lw.edit_mode).invoke()
    lw.settle()
    assert mode_vars(lw) == (False, leave == "tick edit")
    assert lw.hint() == (EDIT_HINT if leave == "tick edit" else "単語を左クリックで直接入力欄に追加 / 右クリックでクリップボードにコピー")
    assert not lw.delete_button_shown()
    assert [lw.colour(i) for i in range(3)] == ["white"] * 3
    if leave == "tick edit":
        lw.edit_mode.invoke()
    lw.delete_mode.invoke()
    assert lw.delete_button.cget("text") == "選択セリフを削除"
    lw.delete_button.invoke()
    assert boxes == [("showwarning", "警告", "削除するセリフが選択されていません")]


def test_unticking_edit_mode_brings_back_the_normal_hint(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.edit_mode.invoke()
    lw.edit_mode.invoke()
    assert lw.hint() == "単語を左クリックで直接入力欄に追加 / 右クリックでクリップボードにコピー"


def test_every_reload_empties_the_picks(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あ"), entry("い")])
    lw.delete_mode.invoke()
    lw.click(0)
    lw.click(1)
    lw.press("☆0")
    assert lw.delete_button.cget("text") == "選択セリフを削除"
    assert lw.delete_button_shown() and [lw.colour(i) for i in range(2)] == ["white", "white"]
    lw.delete_button.invoke()
    assert boxes == [("showwarning", "警告", "削除するセリフが選択されていません")]


# ---- the windows it opens, and their reload -------------------------------------------------------

# The similarity check opens its dialogs and boxes over the window it was
# started from; the other two open windows of their own.
WINDOW_BUTTONS = [
    ("セリフ追加ウィンドウを開く", "open_add_text_window", False),
    ("全件類似チェック", "show_similarity_check_window", True),
    ("全件置換", "show_replace_window", False),
]


@pytest.mark.parametrize("text, method, with_parent", WINDOW_BUTTONS)
def test_window_buttons_hand_out_the_reload(workdir, shelf, monkeypatch, text, method, with_parent):
    calls = []
    monkeypatch.setattr(shelf, method, lambda *args, **kw: calls.append((args, kw)), raising=False)
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.press(text)
    ((args, kw),) = calls
    assert args == () and set(kw) == ({"reload_callback", "parent"} if with_parent else {"reload_callback"})
    if with_parent:
        assert kw["parent"] is lw.win
    write_library(workdir, [entry("あ"), entry("い")])
    assert kw["reload_callback"]() is None
    lw.settle()
    assert lw.texts() == ["あ", "い"] and lw.count_text() == "表示: 2 / 総単語数: 2"


def test_a_reload_after_the_window_closed_does_nothing(workdir, shelf, monkeypatch, boxes):
    calls = []
    monkeypatch.setattr(shelf, "show_replace_window", lambda reload_callback=None: calls.append(reload_callback), raising=False)
    lw = open_with(workdir, shelf, [entry("あ")])
    lw.press("全件置換")
    lw.close()
    (workdir / LIBRARY).write_text("broken", encoding="utf-8")
    assert calls[0]() is None
    assert boxes == []


# ---- closing ---------------------------------------------------------------------------------------


def test_closing_saves_the_geometry(workdir, shelf):
    lw = open_with(workdir, shelf, [entry("あ")])
    path = str(lw.win)
    lw.close()
    assert shelf.app.prefs_ledger.size_windows == [("text_list", path)]
    assert not lw.win.winfo_exists()


@pytest.mark.parametrize("prefs", [FakePrefs(fail_size=True), None], ids=["save fails", "no settings store"])
def test_the_window_closes_even_when_saving_its_size_fails(workdir, shelf, capsys, prefs):
    lw = open_with(workdir, shelf, [entry("あ")])
    shelf.app.prefs_ledger = prefs
    lw.close()
    assert not lw.win.winfo_exists()
    assert "ウィンドウサイズの保存に失敗しました" in capsys.readouterr().out


def test_two_windows_keep_their_own_state(workdir, shelf):
    write_library(workdir, [entry("あ"), entry("か", "か")])
    first, second = ListWindow(shelf), ListWindow(shelf)
    first.press("か行")
    second.delete_mode.invoke()
    assert first.texts() == ["か"] and second.texts() == ["あ", "か"]
    assert mode_vars(first) == (False, False)


def test_opening_and_closing_releases_the_window(workdir, shelf):
    write_library(workdir, [entry(f"あ{i}") for i in range(50)])
    app = shelf.app
    for _ in range(2):
        ListWindow(shelf).close()
    gc.collect()
    refs = sys.getrefcount(app)
    for _ in range(5):
        lw = ListWindow(shelf)
        lw.scroll_to(0.5)
        lw.delete_mode.invoke()
        lw.click(min(lw.rows()))
        lw.close()
    gc.collect()
    assert sys.getrefcount(app) == refs
