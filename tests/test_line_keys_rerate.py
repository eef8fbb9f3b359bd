"""Re-rating in the line button window: a generated drag onto a rating
section or a rating button (a disabled one too) writes that entry's new
star and leaves every other byte of texts.json as it was; drops onto the
line's own rating or outside every target change nothing, while one below
the list rates by the section that lies there, and one on any rim pixel of
a rating button (its right and bottom edge included) by that button; the drag label
(started by six pixels along either axis) and the highlighting of the
target under the pointer; the right click to
☆0; a line another copy added after the drag's check and before its write
is kept and shown; an entry gone so is told once the window shows the file,
and a failed write is told, both changing nothing (odd stored values stay as
they were); a right click during a drag ends the drag with
the label and highlight gone; the view keeps its place after a re-rating; the
window closed in the middle of a drag or while its error box is shown goes
quietly, writing nothing; after a drag or a right click every line button
on screen, anywhere the view goes, wears its line's rating style (pool rows
whose buttons were left out of the grid for a while included)."""
import json
import tkinter

import pytest

from line_keys_support import KeysWindow, entry, library_path, read_library, write_library
from line_keys_support import app  # noqa: F401  (fixture)
from tk_support import changed_at_write

LIBRARY = [
    entry("さんばん", star=3, initial="さ"),
    "はだか",
    {"star": 4, "text": "じゅんばん", "initial": "じ"},
    entry("ななつ", star=7, initial="な"),
    {"text": "ほしなし", "initial": "ほ"},
    entry("にばん", star=2, initial="に"),
    entry("よんばん", star=4, initial="よ"),
]


@pytest.fixture
def keys(app, workdir):
    return KeysWindow.over(app, workdir, LIBRARY)


def expected_bytes(data, position, star):
    data = json.loads(json.dumps(data))
    data[position]["star"] = star
    return json.dumps(data, ensure_ascii=False, indent=2).encode("utf-8")


def section_point(keys, rating):
    """A screen point on the header of a rating's section."""
    return keys.centre(keys.header(rating))


def star_point(keys, rating):
    return keys.centre(keys.star_button(rating))


@pytest.mark.parametrize("target", [section_point, star_point], ids=["onto-section", "onto-rating-button"])
def test_drag_onto_one_writes_star_one_for_that_entry_only(keys, workdir, boxes, target):
    keys.drag(keys.line_button("さんばん"), target(keys, 1))
    assert library_path(workdir).read_bytes() == expected_bytes(LIBRARY, 0, 1)
    assert keys.sections()[1] == ["さんばん"]
    assert "さんばん" not in keys.sections()[3]
    assert keys.star_states()[1] == ("Star1.TButton", False)
    assert keys.ghosts() == [] and boxes == []


def test_drop_among_the_buttons_of_a_section_rates_by_that_section(keys, workdir):
    keys.drag(keys.line_button("さんばん"), keys.centre(keys.line_button("にばん")))
    assert read_library(workdir)[0]["star"] == 2


def test_drop_onto_a_disabled_rating_button_enables_it(keys, workdir):
    keys.filter_button("さ").invoke()
    keys.update()
    assert keys.star_states()[0] == ("StarDisabled.TButton", True)
    keys.drag(keys.line_button("さんばん"), star_point(keys, 0))
    assert read_library(workdir)[0]["star"] == 0
    assert keys.star_states()[0] == ("Star0.TButton", False)
    assert keys.star_states()[3] == ("StarDisabled.TButton", True)


def right_of_list(keys):
    c = keys.view
    return (c.winfo_rootx() + c.winfo_width() + 1, c.winfo_rooty() + c.winfo_height() // 2)


@pytest.mark.parametrize("line, target", [
    pytest.param("さんばん", lambda k: section_point(k, 3), id="own-section"),
    pytest.param("さんばん", lambda k: star_point(k, 3), id="own-rating-button"),
    pytest.param("さんばん", lambda k: (k.centre(k.line_button("さんばん"))[0] + 10, k.centre(k.line_button("さんばん"))[1]),
                 id="own-button"),
    pytest.param("さんばん", right_of_list, id="outside-every-target"),
    pytest.param("ななつ", lambda k: section_point(k, 5), id="seven-onto-five"),
])
def test_drops_that_change_nothing(keys, workdir, app, line, target):
    before = library_path(workdir).read_bytes()
    shown = keys.sections()
    btn = keys.line_button(line)
    keys.drag(btn, target(keys))
    assert library_path(workdir).read_bytes() == before
    assert keys.sections() == shown
    assert btn.winfo_exists()                       # nothing was rebuilt
    assert app.input_text.get("1.0", "end-1c") != line + " "
    assert keys.ghosts() == []


def test_drop_on_the_list_right_edge_still_hits(keys, workdir):
    c = keys.view
    keys.drag(keys.line_button("さんばん"), (c.winfo_rootx() + c.winfo_width(), keys.centre(keys.header(1))[1]))
    assert read_library(workdir)[0]["star"] == 1


def edge(fx, fy):
    """A point on the rim of the ☆5 rating button (visited first, so no
    neighbour can take the point): fx, fy are 0 for the left or top edge, 1
    for the right or bottom one (x0 + w, y0 + h: still counted) and None for
    the middle."""
    def point(keys):
        b = keys.star_button(5)
        b.update_idletasks()
        x0, y0, w, h = b.winfo_rootx(), b.winfo_rooty(), b.winfo_width(), b.winfo_height()
        return (x0 + w // 2 if fx is None else x0 + fx * w, y0 + h // 2 if fy is None else y0 + fy * h)

    return point


@pytest.mark.parametrize("target", [
    pytest.param(edge(0, 0), id="top-left"),
    pytest.param(edge(1, 0), id="top-right"),
    pytest.param(edge(0, 1), id="bottom-left"),
    pytest.param(edge(1, 1), id="bottom-right"),
    pytest.param(edge(1, None), id="right-edge"),
    pytest.param(edge(None, 1), id="bottom-edge"),
])
def test_drop_on_the_rim_of_a_rating_button_counts(keys, workdir, target):
    keys.drag(keys.line_button("さんばん"), target(keys))
    assert library_path(workdir).read_bytes() == expected_bytes(LIBRARY, 0, 5)


def test_drop_below_the_list_rates_by_the_section_there(keys, workdir):
    c = keys.view
    keys.drag(keys.line_button("さんばん"), (c.winfo_rootx() + 40, c.winfo_rooty() + c.winfo_height() + 60))
    assert read_library(workdir)[0]["star"] == 0           # the lowest section reaches down without limit


def test_seven_dropped_onto_four_writes_four(keys, workdir):
    keys.drag(keys.line_button("ななつ"), section_point(keys, 4))
    assert library_path(workdir).read_bytes() == expected_bytes(LIBRARY, 3, 4)


def test_drag_label_follows_and_target_lights_up(keys):
    btn = keys.line_button("さんばん")
    x0, y0 = keys.centre(btn)
    keys.press(btn, (x0, y0))
    keys.move(btn, x0 + 5, y0 + 5)
    assert keys.ghosts() == []
    x, y = section_point(keys, 2)
    keys.move(btn, x, y)
    keys.update()
    (ghost,) = keys.ghosts()
    assert (ghost.winfo_rootx(), ghost.winfo_rooty()) == (x + 14, y + 14)
    assert ghost.winfo_children()[0].cget("text") == "さんばん"
    header = keys.header(2)
    assert {header.cget("bg")} | {w.cget("bg") for w in header.winfo_children()} == {"#CCEEFF"}

    x, y = star_point(keys, 0)
    keys.move(btn, x, y)                # disabled, yet a target
    assert [w.cget("bg") for w in [header, *header.winfo_children()]] == ["#F0F0F0", "#F0F0F0", "#BBBBBB"]
    assert keys.star_states()[0] == ("StarHover.TButton", False)
    keys.move(btn, *right_of_list(keys))
    assert keys.star_states()[0] == ("StarDisabled.TButton", True)      # ☆0 has no line

    keys.move(btn, *section_point(keys, 4))
    keys.release(btn, *right_of_list(keys))
    keys.update()
    assert keys.ghosts() == []
    assert keys.header(4).cget("bg") == "#F0F0F0"
    assert "StarHover.TButton" not in {style for style, _ in keys.star_states().values()}


@pytest.mark.parametrize("dx, dy", [(6, 0), (0, -6), (-6, 5)])
def test_six_pixels_along_one_axis_start_the_drag(keys, app, dx, dy):
    btn = keys.line_button("さんばん")
    x, y = keys.centre(btn)
    keys.press(btn, (x, y))
    keys.move(btn, x + dx, y + dy)
    keys.update()
    (ghost,) = keys.ghosts()
    assert (ghost.winfo_rootx(), ghost.winfo_rooty()) == (x + dx + 14, y + dy + 14)
    keys.release(btn, x + dx, y + dy)
    keys.update()
    assert keys.ghosts() == []
    assert app.input_text.get("1.0", "end-1c") != "さんばん "     # a drag inserts nothing


def test_right_click_during_a_drag_ends_the_drag(keys, workdir, app):
    btn = keys.line_button("さんばん")
    keys.press(btn)
    keys.move(btn, *section_point(keys, 2))
    assert len(keys.ghosts()) == 1
    keys.right_click(keys.line_button("よんばん"))       # fills every row again, the pressed one's too
    assert read_library(workdir)[6]["star"] == 0
    assert keys.ghosts() == []
    assert keys.header(2).cget("bg") == "#F0F0F0"
    # the release of the ended press, on a button that now shows some line,
    # neither inserts nor rates
    after = library_path(workdir).read_bytes()
    keys.release(btn, *section_point(keys, 1))
    keys.update()
    assert library_path(workdir).read_bytes() == after
    assert app._input_placeholder_active                 # a click would have hidden it
    # the next drag shows one label and ends with none
    keys.drag(keys.line_button("にばん"), section_point(keys, 1))
    assert keys.ghosts() == []
    assert read_library(workdir)[5]["star"] == 1


def test_right_click_moves_a_line_to_zero(keys, workdir):
    keys.right_click(keys.line_button("よんばん"))
    assert library_path(workdir).read_bytes() == expected_bytes(LIBRARY, 6, 0)
    assert keys.sections()[0] == ["よんばん"]
    before = library_path(workdir).read_bytes()
    keys.right_click(keys.line_button("よんばん"))
    assert library_path(workdir).read_bytes() == before


def test_line_added_by_another_copy_is_kept_and_shown(keys, workdir):
    outside = entry("あとから", star=5, initial="あ")
    with changed_at_write(library_path(workdir), lambda: write_library(workdir, LIBRARY + [outside])):
        keys.drag(keys.line_button("にばん"), section_point(keys, 1))
    assert library_path(workdir).read_bytes() == expected_bytes(LIBRARY + [outside], 5, 1)
    assert "あとから" in keys.sections()[5] and keys.sections()[1] == ["にばん"]   # the file as written


def test_entry_gone_from_the_file_is_told_and_nothing_written(keys, workdir, boxes):
    edited = [e for e in LIBRARY if e != LIBRARY[0]]
    with changed_at_write(library_path(workdir), lambda: write_library(workdir, edited)):
        keys.drag(keys.line_button("さんばん"), section_point(keys, 1))
    assert boxes.errors == [("エラー", "対象のセリフがファイルに見つかりませんでした（他の画面で変更された可能性があります）。"
                                      "画面を読み込み直しました。")]
    assert library_path(workdir).read_bytes() == json.dumps(edited, ensure_ascii=False, indent=2).encode("utf-8")
    assert "さんばん" not in keys.sections()[3]          # the buttons show the file


@pytest.mark.parametrize("line, position", [("ななつ", 3), ("ほしなし", 4)], ids=["stored-seven", "missing-star"])
def test_failed_write_is_told_and_keeps_the_stored_value(keys, workdir, boxes, failing_writes, line, position):
    before = library_path(workdir).read_bytes()
    shown = keys.sections()
    with failing_writes():
        keys.drag(keys.line_button(line), section_point(keys, 1))
    [(title, message)] = boxes.errors
    assert title == "エラー" and message.startswith("保存に失敗しました: ")
    assert library_path(workdir).read_bytes() == before
    assert keys.sections() == shown
    # a later re-rating of another line writes the odd entry back as it was stored
    keys.right_click(keys.line_button("にばん"))
    assert read_library(workdir)[position] == LIBRARY[position]


def test_view_keeps_its_place_after_a_rerating(app, workdir):
    write_library(workdir, [entry(f"{i:04d}", star=i % 6) for i in range(300)])
    keys = KeysWindow(app)
    keys.scroll("moveto", 0.5)
    top = keys.yview()[0]
    visible = [b for b in keys.line_buttons() if b.winfo_rooty() > keys.view.winfo_rooty()]
    keys.right_click(visible[0])
    assert keys.yview()[0] == pytest.approx(top, abs=0.01)
    assert keys.yview()[0] > 0.4


@pytest.fixture
def callback_errors(app, monkeypatch):
    """Errors raised inside Tk callbacks, recorded instead of printed."""
    errors = []
    monkeypatch.setattr(app.root, "report_callback_exception", lambda *exc: errors.append(exc[1]))
    return errors


def test_window_closed_in_the_middle_of_a_drag(keys, app, workdir, callback_errors):
    before = library_path(workdir).read_bytes()
    btn = keys.line_button("さんばん")
    keys.press(btn)
    keys.move(btn, *section_point(keys, 1))
    (ghost,) = keys.ghosts()
    keys.close()
    app.root.update()
    assert not keys.win.winfo_exists() and not ghost.winfo_exists()
    assert library_path(workdir).read_bytes() == before
    assert callback_errors == []


@pytest.mark.parametrize("act", [
    pytest.param(lambda k: k.right_click(k.line_button("よんばん")), id="right-click"),
    pytest.param(lambda k: k.drag(k.line_button("さんばん"), section_point(k, 1)), id="drop"),
])
def test_window_closed_while_its_error_box_is_shown(keys, app, workdir, monkeypatch, failing_writes,
                                                    callback_errors, act):
    before = library_path(workdir).read_bytes()
    shown = []

    def close_under_the_box(title=None, message=None, **options):
        shown.append((title, message))
        keys.close()
        return "ok"

    monkeypatch.setattr(tkinter.messagebox, "showerror", close_under_the_box)
    with failing_writes():
        act(keys)
    app.root.update()
    [(title, message)] = shown
    assert title == "エラー" and message.startswith("保存に失敗しました: ")
    assert not keys.win.winfo_exists()
    assert library_path(workdir).read_bytes() == before
    assert callback_errors == []


def header_lit(keys, rating):
    header = keys.header(rating)
    return {header.cget("bg")} | {w.cget("bg") for w in header.winfo_children()} == {"#CCEEFF"}


def header_shown(keys, rating):
    return any(keys.is_header(f) and f.nametowidget("header.label").cget("text") == f"☆{rating}"
               for f, _ in keys.rows())


def test_drag_across_scrolling_rates_the_pressed_line_and_lights_headers_as_they_come(app, workdir, boxes):
    library = [entry(f"{i:04d}", star=i % 6) for i in range(300)]
    write_library(workdir, library)
    keys = KeysWindow(app)
    btn = keys.line_button("0005")                     # the first line of ☆5
    x, y = keys.centre(btn)
    keys.press(btn, (x, y))
    keys.move(btn, *section_point(keys, 5))
    assert header_lit(keys, 5)
    # the wheel during the drag: the pressed button's row shows other lines
    while not header_shown(keys, 1):
        keys.wheel(-120)
    assert btn.cget("text") != "0005"
    keys.move(btn, *section_point(keys, 1))
    assert header_lit(keys, 1)
    # its header leaves the view and a pool row shows another header; back
    # in view, it still shows the target
    while not header_shown(keys, 0) or header_shown(keys, 1):
        keys.wheel(-120)
    assert not header_lit(keys, 0)
    while not header_shown(keys, 1):
        keys.wheel(120)
    assert header_lit(keys, 1)
    keys.release(btn, *section_point(keys, 1))
    keys.update()
    assert library_path(workdir).read_bytes() == expected_bytes(library, 5, 1)
    assert keys.ghosts() == [] and boxes == []
    assert app.input_text.get("1.0", "end-1c") != btn.cget("text") + " "


def wrong_styles(keys, workdir):
    """The line buttons on screen that do not wear the style of their line's
    rating in the file, as (label, style)."""
    rating = {e["text"]: e["star"] for e in read_library(workdir)}
    return [(b.cget("text"), str(b.cget("style"))) for b in keys.line_buttons()
            if str(b.cget("style")) != f"Star{rating[b.cget('text')]}.TButton"]


def wrong_styles_anywhere(keys, workdir):
    """wrong_styles at every position of the view, top to bottom."""
    wrong = []
    for k in range(21):
        keys.scroll("moveto", k / 20)
        wrong += wrong_styles(keys, workdir)
    return wrong


# Sections whose last rows hold fewer than four buttons, and more lines than
# the pool holds rows, so pool rows show other rows as the view moves.
TOP_HEAVY = ([entry("ごばん", star=5)] + [entry(f"よん{i}", star=4) for i in range(5)]
             + [entry(f"さん{i}", star=3) for i in range(3)] + [entry(f"{i:04d}", star=0) for i in range(200)])
BOTTOM_HEAVY = ([entry(f"{i:04d}", star=5) for i in range(200)] + [entry(f"いち{i}", star=1) for i in range(2)]
                + [entry("ぜろ", star=0)])


@pytest.mark.parametrize("library, at, act", [
    pytest.param(TOP_HEAVY, 0, lambda k: k.drag(k.line_button("さん0"), section_point(k, 4)), id="drag-3-onto-4-section"),
    pytest.param(TOP_HEAVY, 0, lambda k: k.drag(k.line_button("さん1"), star_point(k, 4)), id="drag-3-onto-4-button"),
    pytest.param(TOP_HEAVY, 0, lambda k: k.drag(k.line_button("よん0"), star_point(k, 3)), id="drag-4-onto-3"),
    pytest.param(TOP_HEAVY, 0, lambda k: k.right_click(k.line_button("ごばん")), id="right-click-5"),
    pytest.param(BOTTOM_HEAVY, 1, lambda k: k.right_click(k.line_button("いち0")), id="right-click-1"),
])
def test_every_line_button_wears_its_lines_style_after_a_rerating(app, workdir, library, at, act):
    write_library(workdir, library)
    keys = KeysWindow(app)
    keys.scroll("moveto", at)
    act(keys)
    assert wrong_styles(keys, workdir) == []
    assert wrong_styles_anywhere(keys, workdir) == []
