"""Click insertion and the random pick of the line button window: the
spacing rules of the trailing-space switch, the placeholder removed first, a
press that moved less than six pixels (even off the button) counting as a
click, and the random pick among exactly the lines the filter shows under
that rating."""
import pytest

from _babblory_common_hooks import input_box
from line_keys_support import KeysWindow, entry
from line_keys_support import app  # noqa: F401  (fixture)


@pytest.mark.parametrize("content, line, space, result", [
    pytest.param("", "ねえ", True, "ねえ ", id="empty-box"),
    pytest.param("abc", "ねえ", True, " ねえ ", id="space-in-front"),
    pytest.param("abc ", "ねえ", True, "ねえ ", id="ends-with-space"),
    pytest.param("abc\u3000", "ねえ", True, "ねえ ", id="ends-with-ideographic-space"),
    pytest.param("abc\t", "ねえ", True, "ねえ ", id="ends-with-tab"),
    pytest.param("abc\n", "ねえ", True, "ねえ ", id="ends-with-line-feed"),
    pytest.param("abc\r", "ねえ", True, " ねえ ", id="carriage-return-is-no-separator"),
    pytest.param("  \u3000", "ねえ", True, "ねえ ", id="white-space-only-is-no-content"),
    pytest.param("abc", "xyz", False, "xyz", id="switch-off"),
    pytest.param("abc", "  ねえ\u3000\n\t\r ", True, "   ねえ ", id="trailing-stripped-leading-kept"),
    pytest.param("", " \u3000", True, " ", id="blank-line-empty-box"),
    pytest.param("abc", "", True, "  ", id="blank-line-after-content"),
    pytest.param("abc", "\n", False, "", id="blank-line-switch-off"),
    pytest.param("\u2003\x1c\x85", "ねえ", True, "ねえ ", id="unicode-white-space-only-is-no-content"),
    pytest.param("abc\u2003", "ねえ", True, " ねえ ", id="em-space-end-is-no-separator"),
    pytest.param("abc", "ねえ\u2003", True, " ねえ\u2003 ", id="em-space-not-stripped-from-line"),
    pytest.param("abc", "𠮷\r\n", True, " 𠮷 ", id="astral-line"),
])
def test_insertion_rules(content, line, space, result):
    assert input_box.insertion(content, line, space) == result


def set_input(app, text):
    app._input_hide_placeholder()
    app.input_text.delete("1.0", "end")
    app.input_text.insert("1.0", text)


def input_of(app):
    return app.input_text.get("1.0", "end-1c")


@pytest.fixture
def keys(app, workdir):
    return KeysWindow.over(app, workdir, [
        entry("かきくけこさしす", star=3, initial="か"),
        entry("あいう\u3000\n", star=3, initial="あ"),
        entry("がぎ", star=3, initial="が"),
        entry("かか", star=9, initial="か"),
        entry("ここ", star=3, initial="こ"),
        entry("けけ", star=2, initial="け"),
    ])


def test_click_hides_the_placeholder_and_appends_the_whole_line(app, keys):
    assert app._input_placeholder_active
    keys.click(keys.line_button("かきくけこさしす"))
    assert not app._input_placeholder_active
    assert input_of(app) == "かきくけこさしす "
    keys.click(keys.line_button("あいう\u3000\n"))
    assert input_of(app) == "かきくけこさしす あいう "


def test_click_with_the_switch_off_appends_the_line_alone(app, keys):
    set_input(app, "abc")
    app.insert_trailing_space_var.set(False)
    keys.click(keys.line_button("ここ"))
    assert input_of(app) == "abcここ"


@pytest.mark.parametrize("dx, dy", [(5, 5), (-5, 0), (0, 5)])
def test_press_moved_less_than_six_pixels_is_a_click(app, keys, dx, dy):
    set_input(app, "")
    btn = keys.line_button("ここ")
    # pressed on the button's top left corner, so the release lies off it
    x, y = btn.winfo_rootx(), btn.winfo_rooty()
    keys.press(btn, (x, y))
    keys.move(btn, x + dx, y + dy)
    keys.release(btn, x + dx, y + dy)
    keys.update()
    assert input_of(app) == "ここ "
    assert keys.ghosts() == []


def test_random_pick_chooses_among_the_filtered_section(app, keys, draws):
    set_input(app, "")
    draws.script("choice", lambda seq: seq[-1])
    keys.filter_button("か").invoke()
    keys.star_button(3).invoke()
    assert [[e["text"] for e in seq] for (seq,) in draws.of("choice")] == [["かきくけこさしす", "がぎ", "ここ"]]
    assert input_of(app) == "ここ "


def test_random_pick_counts_odd_stars_by_their_rating(app, keys, draws):
    set_input(app, "")
    draws.script("choice", lambda seq: seq[0])
    keys.star_button(5).invoke()
    assert [[e["text"] for e in seq] for (seq,) in draws.of("choice")] == [["かか"]]
    assert input_of(app) == "かか "
