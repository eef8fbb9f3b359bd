"""The direct input area of the main window: insert buttons and the N
counter, the placeholder text, clearing, last-word deletion, space marks and
wheel stepping of the digits of the placeholder notation."""
import tkinter
from types import SimpleNamespace

import pytest

import babblory
from tk_support import widgets

PLACEHOLDER = "空欄の場合、保存済みテキストからランダムに抽出"
SPLIT_COMMENTS = "# comment\n"


@pytest.fixture
def app(workdir, tk_root):
    tk_root.deiconify()
    app = babblory.BabbloryApp(tk_root)
    tk_root.update()
    return app


def button(app, text):
    (b,) = [b for b in widgets(app.input_text_frame, tkinter.Button) if b.cget("text") == text]
    return b


def n_display(app):
    (label,) = [l for l in widgets(app.input_text_frame, tkinter.Label) if l.cget("cursor") == "sb_v_double_arrow"]
    return label


def box_text(app):
    return app.input_text.get("1.0", "end-1c")


def set_box(app, text):
    app._input_hide_placeholder()
    app.input_text.delete("1.0", "end")
    app.input_text.insert("1.0", text)


def focus_box(app, root):
    app.input_text.focus_force()
    root.update()
    assert str(root.tk.call("focus")) == str(app.input_text)


def focus_elsewhere(app, root):
    app.random_button.focus_force()
    root.update()


# ---- insert buttons and N ----------------------------------------------------------


def turn_n(app, root, turns):
    for _ in range(abs(turns)):
        n_display(app).event_generate("<MouseWheel>", delta=120 if turns > 0 else -120)
    root.update()


@pytest.mark.parametrize(
    "turns, space, label, written",
    [
        (0, True, "繰-分", "｛２｝ "),
        (0, True, "繰-結", "｛｛２｝｝ "),
        (0, True, "独-分", "〔２〕 "),
        (-2, True, "繰-分", "｛０｝ "),
        (-2, True, "☆R", "◇０"),
        (-5, True, "☆R", "◇０"),          # N stays at 0
        (7, True, "独-結", "〔〔９〕〕 "),
        (7, True, "☆R", "◇５"),            # 6..9 write 5
        (3, True, "☆R", "◇５"),
        (2, True, "☆R", "◇４"),
        (0, True, "頭文字R", "＄"),
        (0, True, "母音R", "＄＄"),
        (0, True, "含むR", "＄？"),
        (0, True, "全R", "＄？？"),
        (0, True, "主A", "＃主人公A＃ "),
        (0, True, "主B", "＃主人公B＃ "),
        (0, True, "副主", "＃副主人公＃ "),
        (0, True, "精A", "＃性器名A＃ "),
        (0, True, "精B", "＃性器名B＃ "),
        (0, False, "主A", "＃主人公A＃"),
        (0, False, "繰-分", "｛２｝"),
        (0, False, "全R", "＄？？"),
    ],
)
def test_insert_buttons_write_the_notation(app, tk_root, turns, space, label, written):
    app.insert_trailing_space_var.set(space)
    turn_n(app, tk_root, turns)
    button(app, label).invoke()
    assert box_text(app) == written
    assert app._input_placeholder_active is False
    assert app.input_text.tag_names("1.0") == ()          # no placeholder grey left


def test_insert_buttons_stand_in_order_left_to_right(app):
    order = ["繰-分", "繰-結", "独-分", "独-結", "頭文字R", "母音R", "含むR", "全R", "☆R",
             "主A", "主B", "副主", "精A", "精B"]
    buttons = [b for b in widgets(app.input_text_frame, tkinter.Button) if b.cget("text") in order]
    xs = {b.cget("text"): b.winfo_x() for b in buttons}
    assert sorted(order, key=xs.get) == order


@pytest.mark.parametrize("turns, shown", [(0, "2"), (1, "3"), (-2, "0"), (-3, "0"), (7, "9"), (9, "9")])
def test_n_display_follows_the_wheel_within_0_to_9(app, tk_root, turns, shown):
    turn_n(app, tk_root, turns)
    assert n_display(app).cget("text") == shown
    assert app._insert_n == int(shown)


def test_x11_wheel_buttons_step_n(app, tk_root):
    n_display(app).event_generate("<Button-4>")
    n_display(app).event_generate("<Button-4>")
    n_display(app).event_generate("<Button-5>")
    tk_root.update()
    assert app._insert_n == 3


def test_wheel_over_n_also_scrolls_the_main_frame(app, tk_root):
    tk_root.geometry("800x300")
    tk_root.update()
    top = app.main_canvas.yview()[0]
    turn_n(app, tk_root, -1)
    assert app._insert_n == 1
    assert app.main_canvas.yview()[0] > top


def test_insert_goes_to_the_cursor_and_keeps_the_focus(app, tk_root):
    set_box(app, "あいう")
    app.input_text.mark_set("insert", "1.1")
    focus_elsewhere(app, tk_root)
    button(app, "頭文字R").invoke()
    button(app, "主A").invoke()
    assert box_text(app) == "あ＄＃主人公A＃ いう"
    assert str(tk_root.tk.call("focus")) == str(app.random_button)


def test_insert_over_the_placeholder_replaces_it(app):
    assert app._input_placeholder_active and box_text(app) == PLACEHOLDER
    button(app, "繰-分").invoke()
    assert box_text(app) == "｛２｝ "


# ---- placeholder -------------------------------------------------------------------


def test_placeholder_at_start_and_around_the_focus(app, tk_root):
    assert box_text(app) == PLACEHOLDER
    assert app._input_placeholder_active is True
    assert "placeholder" in app.input_text.tag_names("1.0")
    assert app.input_text.tag_cget("placeholder", "foreground") == "#aaaaaa"
    focus_box(app, tk_root)
    assert box_text(app) == "" and app._input_placeholder_active is False
    focus_elsewhere(app, tk_root)
    assert box_text(app) == PLACEHOLDER and app._input_placeholder_active is True


@pytest.mark.parametrize("content", [" ", "\n", "あ"])
def test_leaving_a_box_with_content_shows_no_placeholder(app, tk_root, content):
    focus_box(app, tk_root)
    app.input_text.insert("1.0", content)
    focus_elsewhere(app, tk_root)
    assert box_text(app) == content and app._input_placeholder_active is False


def test_show_and_hide_are_idempotent(app):
    app._input_show_placeholder()
    assert box_text(app) == PLACEHOLDER
    set_box(app, "＄あ")
    app._input_hide_placeholder()
    assert box_text(app) == "＄あ"


@pytest.mark.parametrize("focused, expected", [(False, PLACEHOLDER), (True, "")])
def test_clear(app, tk_root, focused, expected):
    set_box(app, "＄あ ＄い")
    if focused:
        focus_box(app, tk_root)
    else:
        focus_elsewhere(app, tk_root)
    button(app, "クリア").invoke()
    assert box_text(app) == expected
    assert app._input_placeholder_active is (not focused)


# ---- deleting the last word --------------------------------------------------------


@pytest.mark.parametrize(
    "split_chars, before, after",
    [
        ("、\n。", "＄あ ＄い", "＄あ"),
        ("、\n。", "＄あ　＄い", "＄あ"),
        ("、\n。", "＄あ\t＄い", "＄あ"),
        ("、\n。", "あいう、えお", "あいう"),
        ("、\n。", "あいう、", "あいう"),
        ("、\n。", "あいう 、", "あいう"),
        ("、\n。", "  あ い", "あ"),
        ("、\n。", "あいう", PLACEHOLDER),
        ("、\n。", "あいう\nえお", PLACEHOLDER),       # a line break is no separator here
        ("、\n。", "   ", "   "),                     # only blanks: unchanged
        ("。。", "あ。。い", PLACEHOLDER),            # two-character entries never match
        (None, "あ、い う", "あ、い"),                 # no split_chars.txt: blanks and tabs only
    ],
)
def test_delete_last_word(app, workdir, tk_root, split_chars, before, after):
    path = workdir / "userfile" / "split_chars.txt"
    if split_chars is None:
        path.unlink()
    else:
        path.write_text(SPLIT_COMMENTS + split_chars, encoding="utf-8")
    focus_elsewhere(app, tk_root)
    set_box(app, before)
    button(app, "1単語削除").invoke()
    assert box_text(app) == after


def test_delete_last_word_on_the_placeholder_changes_nothing(app):
    app.delete_last_word()
    assert box_text(app) == PLACEHOLDER and app._input_placeholder_active is True


# ---- space marks -------------------------------------------------------------------


def ranges(box, tag):
    r = [str(i) for i in box.tag_ranges(tag)]
    return list(zip(r[::2], r[1::2]))


def test_spaces_are_marked_and_tabs_are_not(app):
    set_box(app, "あ い　う\tえ  お\n か")
    app.update_input_space_highlight()
    assert ranges(app.input_text, "space_half") == [("1.1", "1.2"), ("1.7", "1.9"), ("2.0", "2.1")]
    assert ranges(app.input_text, "space_full") == [("1.3", "1.4")]
    assert app.input_text.tag_names()[-1] == "sel"
    assert app._space_highlight_job is None


def test_marks_follow_changes_after_the_refresh(app, tk_root):
    set_box(app, "あ い")
    app.on_input_text_modified()
    job = app._space_highlight_job
    assert job is not None
    tk_root.after(60)          # the refresh is 20 ms away
    tk_root.update()
    assert app._space_highlight_job is None
    assert ranges(app.input_text, "space_half") == [("1.1", "1.2")]


def test_a_burst_of_changes_leaves_one_pending_refresh(app, tk_root):
    app.on_input_text_modified()      # settle the flag of the set-up
    jobs = []
    for ch in "a b c d":
        app.input_text.insert("end", ch)
        app.on_input_text_modified(None)
        jobs.append(app._space_highlight_job)
    pending = set(tk_root.tk.splitlist(tk_root.tk.call("after", "info")))
    assert jobs[-1] in pending
    assert not pending & set(jobs[:-1])


def test_modified_without_a_change_does_nothing(app):
    app.input_text.edit_modified(False)
    app._space_highlight_job = None
    app.on_input_text_modified()
    assert app._space_highlight_job is None


# ---- wheel over digits ------------------------------------------------------------


def wheel_at(app, tk_root, offset, delta):
    tk_root.update()
    x, y, w, h = app.input_text.bbox(f"1.0 + {offset} chars")
    return app._on_input_mousewheel(SimpleNamespace(x=x + w // 2, y=y + h // 2, delta=delta))


@pytest.mark.parametrize(
    "text, offset, delta, result, after",
    [
        ("＄あ｛２｝", 3, 120, "break", "＄あ｛3｝"),
        ("＄あ｛２｝", 3, -120, "break", "＄あ｛1｝"),
        ("＄あ｛1｝", 3, -120, "break", "＄あ｛1｝"),
        ("＄あ｛２｝", 3, 1, "break", "＄あ｛3｝"),          # only the sign counts
        ("＄あ｛２｝", 3, 0, "break", "＄あ｛1｝"),          # zero counts as down
        ("◇5", 1, 120, "break", "◇5"),
        ("◇0", 1, -120, "break", "◇0"),
        ("◇0", 1, 120, "break", "◇1"),
        ("◇7", 1, 120, "break", "◇5"),
        ("｛0｝", 1, -120, "break", "｛1｝"),
        ("｛0｝", 1, 120, "break", "｛1｝"),
        ("＄い〔〔４〕〕 ", 4, 120, "break", "＄い〔〔5〕〕 "),
        ("＄い〔４〕", 3, -120, "break", "＄い〔3〕"),
        ("＄い｛｛９｝｝", 4, 120, "break", "＄い｛｛９｝｝"),
        ("＄あ◇３｛２｝", 3, 120, "break", "＄あ◇4｛２｝"),
        ("＄あ◇３｛２｝", 5, -120, "break", "＄あ◇３｛1｝"),
        ("｛12｝", 1, 120, None, "｛12｝"),                 # two digits: never stepped
        ("abc3", 3, 120, None, "abc3"),
        ("＄あ｛２｝", 2, 120, None, "＄あ｛２｝"),          # on the bracket
        ("◇3", 0, 120, None, "◇3"),                       # on the diamond
    ],
)
def test_wheel_steps_placeholder_digits(app, tk_root, text, offset, delta, result, after):
    set_box(app, text)
    assert wheel_at(app, tk_root, offset, delta) == result
    assert box_text(app) == after


def test_wheel_right_of_a_line_end_changes_nothing(app, tk_root):
    set_box(app, "｛２｝\nあ")
    tk_root.update()
    x, y, w, h = app.input_text.bbox("1.2")
    event = SimpleNamespace(x=x + w + 200, y=y + h // 2, delta=120)
    assert app._on_input_mousewheel(event) is None
    assert box_text(app) == "｛２｝\nあ"


def test_wheel_edit_keeps_the_cursor(app, tk_root):
    set_box(app, "＄あ｛２｝ ＄い")
    app.input_text.mark_set("insert", "1.6")
    wheel_at(app, tk_root, 3, 120)
    assert app.input_text.index("insert") == "1.6"
    assert box_text(app) == "＄あ｛3｝ ＄い"


def test_wheel_event_on_a_digit_stops_there(app, tk_root):
    """Through the real binding: an edited digit keeps the turn from the
    main window; a turn elsewhere in the box goes on to it."""
    seen = []
    tk_root.bind("<MouseWheel>", lambda e: seen.append(e.delta), "+")
    set_box(app, "｛２｝ abc")
    tk_root.update()
    for offset in (1, 5):
        x, y, w, h = app.input_text.bbox(f"1.{offset}")
        app.input_text.event_generate("<MouseWheel>", delta=120, x=x + w // 2, y=y + h // 2)
        tk_root.update()
    assert box_text(app) == "｛3｝ abc"
    assert seen == [120]
    x, y, w, h = app.input_text.bbox("1.1")
    app.input_text.event_generate("<Button-5>", x=x + w // 2, y=y + h // 2)
    tk_root.update()
    assert box_text(app) == "｛2｝ abc"
