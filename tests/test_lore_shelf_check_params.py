"""The parameters dialog of the library-wide similarity check
(LoreShelf._ask_similarity_params).

Covers: the dialog's texts, spin boxes and buttons, its modality (grab,
transient to the main window, fixed size); the answers for accepted values
(defaults, bounds, full-width digits, blanks, sign, underscores, a typed
minimum above the spin box's end); the range and conversion errors in the
"入力エラー" box over the dialog, which stays open and can then be
corrected; cancel by the button, Escape and the window's close; Return as
"実行"; nothing remembered between openings."""
import tkinter

import pytest

from lore_shelf import LoreShelf, _similarity
from tk_support import button, widgets

# Where the threshold field starts, in per cent and as the answer gives it.
DEFAULT = _similarity.CHECK_DEFAULT_PERCENT
DEFAULT_ANSWER = (4, DEFAULT / 100)
MIN_RANGE = "最小文字数は1〜100の整数を入力してください"
TH_RANGE = "類似度しきい値は1〜100の整数を入力してください"


@pytest.fixture
def shelf(tk_root):
    class App:
        root = tk_root

    return LoreShelf(App())


def spin(dialog, section):
    return dialog.nametowidget(f"{section}.row.spin")


def fill(min_chars=None, threshold=None):
    """A dialog action: types the given texts into the two fields."""

    def act(dialog):
        for section, text in (("sec1", min_chars), ("sec2", threshold)):
            if text is not None:
                spin(dialog, section).delete(0, "end")
                spin(dialog, section).insert(0, text)

    return act


def key(dialog, sequence):
    """Presses a key in the dialog (key events go to the window with the
    focus, so the test needs the main window shown: tk_show)."""
    dialog.focus_force()
    dialog.update()
    dialog.event_generate(sequence)


def then_ok(*steps):
    def act(dialog):
        for step in steps:
            step(dialog)
        button(dialog, "実行").invoke()

    return act


def test_the_dialog_as_it_opens(shelf, tk_root, modal):
    seen = {}

    def look(dialog):
        seen["title"] = dialog.title()
        seen["resizable"] = dialog.resizable()
        seen["transient"] = dialog.transient()
        seen["labels"] = [w.cget("text") for w in widgets(dialog, tkinter.Label)]
        seen["frames"] = [w.cget("text") for w in widgets(dialog, tkinter.LabelFrame)]
        seen["spins"] = [(str(s.get()), float(s.cget("from")), float(s.cget("to"))) for s in (spin(dialog, "sec1"), spin(dialog, "sec2"))]
        seen["buttons"] = [w.cget("text") for w in widgets(dialog, tkinter.Button)]
        seen["default"] = str(button(dialog, "実行").cget("default"))
        button(dialog, "キャンセル").invoke()

    modal.then(look)
    assert shelf._ask_similarity_params() is None
    assert seen["title"] == "全件類似チェック — 実施設定"
    assert seen["resizable"] == (False, False)
    assert str(seen["transient"]) == str(tk_root)
    assert seen["labels"] == [
        "類似チェックを実施します。対象条件と判定しきい値を確認・変更してください。",
        "指定した文字数以上の単語を類似チェックの対象とします。\n短い単語は偶然の一致が多いため、除外することを推奨します。",
        "最小文字数:",
        "文字以上を対象",
        "2つの単語の類似度（レーベンシュタイン距離ベース）がしきい値以上の場合に\n類似ペアとして検出します。\n"
        f"  100% → 完全一致のみ検出\n{f'{DEFAULT}%':>6} → 1〜2文字の違いまで検出（推奨）\n"
        "   60% → より緩い一致を検出（誤検知が増える場合あり）",
        "類似度しきい値:",
        "% 以上で類似と判定",
    ]
    assert seen["frames"] == ["チェック対象：最小文字数", "判定しきい値：類似度"]
    assert seen["spins"] == [("4", 1.0, 20.0), (str(DEFAULT), 1.0, 100.0)]
    assert seen["buttons"] == ["キャンセル", "実行"]
    assert seen["default"] == "active"


def test_the_dialog_holds_the_grab(shelf, modal):
    grabs = []

    def look(dialog):
        grabs.append((dialog.grab_current(), dialog))
        dialog.destroy()

    modal.then(look)
    shelf._ask_similarity_params()
    ((grab, dialog),) = grabs
    assert str(grab) == str(dialog)


@pytest.mark.parametrize(
    "min_chars, threshold, answer",
    [
        pytest.param(None, None, DEFAULT_ANSWER, id="defaults"),
        pytest.param("50", None, (50, DEFAULT / 100), id="typed-minimum-above-spin-end"),
        pytest.param("100", "100", (100, 1.0), id="upper-bounds"),
        pytest.param("1", "1", (1, 0.01), id="lower-bounds"),
        pytest.param(None, "８０", (4, 0.8), id="full-width-digits"),
        pytest.param(" 5 ", None, (5, DEFAULT / 100), id="blanks-around"),
        pytest.param("+7", "2_9", (7, 0.29), id="sign-and-underscore"),
    ],
)
def test_accepted_values(shelf, modal, boxes, min_chars, threshold, answer):
    modal.then(then_ok(fill(min_chars, threshold)))
    result = shelf._ask_similarity_params()
    assert result == answer
    assert type(result) is tuple and type(result[0]) is int and type(result[1]) is float
    assert boxes == []


def conversion(field, text):
    return f"{field}「{text}」を整数として読み取れません"


@pytest.mark.parametrize(
    "min_chars, threshold, message",
    [
        pytest.param("0", None, MIN_RANGE, id="minimum-0"),
        pytest.param("101", None, MIN_RANGE, id="minimum-101"),
        pytest.param("-3", None, MIN_RANGE, id="minimum-negative"),
        pytest.param("99999999999999999999999", None, MIN_RANGE, id="minimum-huge"),
        pytest.param(None, "0", TH_RANGE, id="threshold-0"),
        pytest.param(None, "101", TH_RANGE, id="threshold-101"),
        pytest.param(None, "5.0", conversion("類似度しきい値", "5.0"), id="threshold-fraction"),
        pytest.param("abc", None, conversion("最小文字数", "abc"), id="minimum-letters"),
        pytest.param("", None, conversion("最小文字数", ""), id="minimum-empty"),
        pytest.param("0", "abc", conversion("類似度しきい値", "abc"), id="conversion-before-range"),
    ],
)
def test_refused_values_keep_the_dialog_open(shelf, modal, boxes, min_chars, threshold, message):
    seen = {}

    def act(dialog):
        then_ok(fill(min_chars, threshold))(dialog)
        seen["open"] = bool(dialog.winfo_exists())
        seen["texts"] = (spin(dialog, "sec1").get(), spin(dialog, "sec2").get())
        seen["parent"] = boxes.parents[-1]
        seen["dialog"] = dialog
        # Corrected, the values are taken.
        then_ok(fill("6", "70"))(dialog)

    modal.then(act)
    assert shelf._ask_similarity_params() == (6, 0.7)
    assert boxes == [("showerror", "入力エラー", message)]
    assert seen["open"]
    assert seen["texts"] == (min_chars if min_chars is not None else "4",
                             threshold if threshold is not None else str(DEFAULT))
    assert seen["parent"] is seen["dialog"]


@pytest.mark.parametrize(
    "close",
    [
        pytest.param(lambda d: button(d, "キャンセル").invoke(), id="cancel-button"),
        pytest.param(lambda d: key(d, "<Escape>"), id="escape"),
        pytest.param(lambda d: d.destroy(), id="window-close"),
    ],
)
def test_cancelling_gives_none(shelf, modal, boxes, tk_show, close):
    modal.then(lambda d: (fill("7", "60")(d), close(d)))
    assert shelf._ask_similarity_params() is None
    assert boxes == []


def test_return_accepts_like_the_button(shelf, modal, tk_show):
    modal.then(lambda d: (fill("9", "55")(d), key(d, "<Return>")))
    assert shelf._ask_similarity_params() == (9, 0.55)


def test_return_with_a_refused_value_shows_the_error(shelf, modal, boxes, tk_show):
    modal.then(lambda d: (fill("0")(d), key(d, "<Return>"), key(d, "<Escape>")))
    assert shelf._ask_similarity_params() is None
    assert boxes.errors == [("入力エラー", MIN_RANGE)]


def test_each_opening_starts_from_the_defaults(shelf, modal):
    modal.then(then_ok(fill("12", "33")))
    assert shelf._ask_similarity_params() == (12, 0.33)
    modal.then(then_ok())
    assert shelf._ask_similarity_params() == DEFAULT_ANSWER
