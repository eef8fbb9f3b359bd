"""Sections, filters and scrolling of the line button window: the lines of
each rating (bare strings skipped, odd stars counted as the defaults say, stars
beyond 64 bits as 5 or 0),
their order, labels cut after eight characters with a tooltip, the rating
buttons enabled only for ratings with lines, the twelve row filters, the
rows of the list and their spacing, rows that follow resizing and the
scroll bar, the wheel (also as Button-4/5), a library of 5,000 lines
whose every button can be scrolled to, and a text holding a lone surrogate
(a "\\ud800" escape) that is shown, inserted and picked with U+FFFD in its
place while every other line is drawn."""
import tkinter

import pytest

from line_keys import _layout
from line_keys_support import KeysWindow, entry, library_path, write_library
from line_keys_support import app  # noqa: F401  (fixture)

LIBRARY = [
    entry("ごじゅう", star=5, initial="ご"),
    "はだかのもじれつ",
    entry("ななつ", star=7, initial="な"),
    entry("まいなす", star=-1, initial="ま"),
    entry("よんてんきゅう", star=4.9, initial="よ"),
    {"text": "ほしなし", "initial": "ほ"},
    entry("ぬる", star=None, initial="ぬ"),
    entry("もじ", star="2", initial="も"),
    entry("はんぶん", star="2.5", initial="は"),
    entry("いにしゃるなし", star=1, initial=None),
    entry("長音", star=1, initial="ー"),
    entry("ん", star=1, initial="ん"),
    entry("12345678", star=2, initial="い"),
    entry("123456789", star=2, initial="い"),
    {"text": 5, "star": 3, "initial": 7},
]
ALL = {
    5: ["ごじゅう", "ななつ"],
    4: ["よんてんきゅう"],
    3: ["", "ぬる", "はんぶん", "ほしなし"],
    2: ["12345678", "12345678…", "もじ"],
    1: ["いにしゃるなし", "ん", "長音"],
    0: ["まいなす"],
}


@pytest.fixture
def keys(app, workdir):
    return KeysWindow.over(app, workdir, LIBRARY)


def test_stars_beyond_64_bits_count_as_five_or_zero(app, workdir):
    keys = KeysWindow.over(app, workdir, [
        entry("おおきい", star=10**20, initial="お"),
        entry("ちいさい", star=-10**20, initial="ち"),
        entry("もじで", star="99999999999999999999", initial="も"),
    ])
    assert keys.sections() == {5: ["おおきい", "もじで"], 4: [], 3: [], 2: [], 1: [], 0: ["ちいさい"]}


def enabled(states):
    return {n for n, (style, disabled) in states.items() if not disabled and style == f"Star{n}.TButton"}


def test_sections_show_object_entries_by_rating_sorted_by_initial(keys, workdir):
    before = library_path(workdir).read_bytes()
    assert keys.sections() == ALL
    assert enabled(keys.star_states()) == {0, 1, 2, 3, 4, 5}
    assert library_path(workdir).read_bytes() == before      # odd values are counted, not mended


def test_cut_label_has_a_tooltip_with_the_whole_text(keys):
    cut, whole = keys.line_button("12345678…"), keys.line_button("12345678")
    whole.event_generate("<Enter>")
    cut.event_generate("<Enter>")
    keys.update()
    assert [w for w in whole.winfo_children() if isinstance(w, tkinter.Toplevel)] == []
    (tip,) = [w for w in cut.winfo_children() if isinstance(w, tkinter.Toplevel)]
    assert tip.winfo_children()[0].cget("text") == "123456789"


@pytest.mark.parametrize("key, shown", [
    pytest.param("記号", {3: [""], 1: ["いにしゃるなし", "長音"]}, id="no-row"),
    pytest.param("ん", {1: ["ん"]}, id="n-row"),
    pytest.param("ぱ", {3: ["はんぶん", "ほしなし"]}, id="ha-ba-pa"),
    pytest.param("か", {5: ["ごじゅう"]}, id="voiced"),
    pytest.param("わ", {}, id="empty"),
])
def test_filter_narrows_sections_and_rating_buttons(keys, key, shown):
    keys.filter_button(key).invoke()
    keys.update()
    assert keys.sections() == {n: shown.get(n, []) for n in (5, 4, 3, 2, 1, 0)}
    assert enabled(keys.star_states()) == set(shown)
    assert {n for n, (style, disabled) in keys.star_states().items() if disabled} == set(range(6)) - set(shown)
    assert all(keys.star_states()[n][0] == "StarDisabled.TButton" for n in set(range(6)) - set(shown))


def test_filter_button_toggles_and_moves_its_look(keys):
    def looks():
        return {k: (str(keys.filter_button(k).cget("relief")), keys.filter_button(k).cget("bg"))
                for k in ("か", "さ")}

    keys.filter_button("か").invoke()
    assert looks() == {"か": ("sunken", "lightblue"), "さ": ("raised", "white")}
    keys.filter_button("さ").invoke()
    assert looks() == {"か": ("raised", "white"), "さ": ("sunken", "lightblue")}
    keys.filter_button("さ").invoke()
    keys.update()
    assert looks() == {"か": ("raised", "white"), "さ": ("raised", "white")}
    assert keys.sections() == ALL


def test_rows_hold_four_buttons_and_headers_keep_their_spacing(app, workdir):
    write_library(workdir, [entry(f"ご{i}", star=4, initial="ご") for i in range(5)])
    keys = KeysWindow(app)
    rows = [(f.winfo_name(), [b.cget("text") for b in keys.row_buttons(f)]) for f, _ in keys.rows()]
    assert rows == [("section5", []), ("section4", []), ("row2", ["ご0", "ご1", "ご2", "ご3"]), ("row3", ["ご4"]),
                    ("section3", []), ("section2", []), ("section1", []), ("section0", [])]
    assert [keys.header(n).pack_info()["pady"] for n in (5, 4, 3)] == [(2, 1), (8, 1), (8, 1)]
    # every header lies below the rows of the section above it
    tops = {f.winfo_name(): top for f, top in keys.rows()}
    bottoms = {f.winfo_name(): f.winfo_rooty() - keys.canvas.winfo_rooty() + f.winfo_height() for f, _ in keys.rows()}
    assert tops["section3"] >= bottoms["row3"]
    fifth = keys.line_button("ご4")
    assert fifth.grid_info()["column"] == 0
    assert fifth.winfo_rootx() == keys.line_button("ご0").winfo_rootx()


def test_layout_rows_follow_the_measured_heights():
    lines = [(3, "か", "一"), (3, "あ", "二"), (3, None, "三\n三"), (3, "か", "四"), (3, "さ", "五")]
    rows = _layout.layout_rows(lines, "", header=20, button=30, extra_line=10)
    assert rows == [
        ("header", 5, 0, 2 + 20 + 1),
        ("header", 4, 23, 8 + 20 + 1),
        ("header", 3, 52, 29),
        ("buttons", 3, ["三\n三", "二", "一", "四"], 81, 3 + 30 + 10 + 3),
        ("buttons", 3, ["五"], 127, 36),
        ("header", 2, 163, 29),
        ("header", 1, 192, 29),
        ("header", 0, 221, 29),
    ]
    assert _layout.layout_rows(lines, "か", 20, 30, 10)[3] == ("buttons", 3, ["一", "四"], 81, 36)


@pytest.mark.parametrize("tops, y, hit", [
    pytest.param([(10, 5), (50, 4)], 9, None, id="above-the-first-header"),
    pytest.param([(10, 5), (50, 4)], 10, 5, id="on-a-header"),
    pytest.param([(10, 5), (50, 4)], 49, 5, id="just-above-the-next"),
    pytest.param([(10, 5), (50, 4)], 10**6, 4, id="far-below"),
    pytest.param([(50, 4), (10, 5), (50, 3)], 60, 4, id="equal-tops-greater-rating"),
    pytest.param([], 5, None, id="no-headers"),
])
def test_section_under_a_height(tops, y, hit):
    assert _layout.section_at(tops, y) == hit


@pytest.fixture
def long_keys(app, workdir):
    write_library(workdir, [entry(f"{i:04d}", star=i % 6) for i in range(200)])
    return KeysWindow(app)


def test_wheel_scrolls_whole_steps_of_120(long_keys):
    keys = long_keys
    keys.canvas.yview_moveto(0.5)
    keys.update()
    start = keys.canvas.canvasy(0)
    keys.wheel(60)
    assert keys.canvas.canvasy(0) == start
    keys.wheel(-120)
    one = keys.canvas.canvasy(0) - start
    assert one > 0
    keys.wheel(360)
    assert keys.canvas.canvasy(0) == start + one - 3 * one


@pytest.mark.parametrize("button, direction", [(4, -1), (5, 1)], ids=["button-4-up", "button-5-down"])
def test_x11_wheel_buttons_scroll(long_keys, button, direction):
    keys = long_keys
    keys.canvas.yview_moveto(0.5)
    keys.update()
    start = keys.canvas.canvasy(0)
    keys.line_buttons()[0].event_generate(f"<Button-{button}>")
    keys.update()
    assert (keys.canvas.canvasy(0) - start) * direction > 0


def assert_rows_cover_the_view(keys):
    c = keys.canvas
    rows = sorted((c.coords(item)[1], float(c.itemcget(item, "height"))) for item in c.find_withtag("row"))
    top = c.canvasy(0)
    bottom = top + c.winfo_height()
    assert rows[0][0] <= top and sum(rows[-1]) >= bottom
    for (y, height), (next_y, _) in zip(rows, rows[1:]):
        assert y + height == next_y                    # no gap, no overlap


def test_rows_follow_resizing_and_the_scroll_bar(long_keys):
    keys = long_keys
    assert_rows_cover_the_view(keys)
    keys.win.geometry(f"{keys.win.winfo_width()}x900")
    keys.update()
    assert_rows_cover_the_view(keys)
    scrollbar = keys.win.nametowidget("area.scrollbar")
    keys.win.tk.call(scrollbar.cget("command"), "moveto", 0.3)
    keys.update()
    assert keys.canvas.yview()[0] == pytest.approx(0.3, abs=0.01)
    assert_rows_cover_the_view(keys)
    assert scrollbar.get() == pytest.approx(keys.canvas.yview())


def test_filter_change_returns_to_the_top(long_keys):
    keys = long_keys
    keys.canvas.yview_moveto(0.6)
    keys.filter_button("あ").invoke()
    keys.update()
    assert keys.canvas.yview()[0] == 0.0
    assert keys.sections()[5][:2] == ["0005", "0011"]


def visible_labels(keys):
    """Labels of the buttons that lie wholly inside the visible canvas."""
    top = keys.canvas.winfo_rooty()
    bottom = top + keys.canvas.winfo_height()
    return [b.cget("text") for b in keys.line_buttons()
            if b.winfo_ismapped() and top <= b.winfo_rooty() and b.winfo_rooty() + b.winfo_height() <= bottom]


def test_every_one_of_5000_lines_can_be_scrolled_to(app, workdir):
    count = 5000
    write_library(workdir, [entry(f"{i:04d}", star=i % 6) for i in range(count)])
    keys = KeysWindow(app)
    region = [float(v) for v in str(keys.canvas.cget("scrollregion")).split()]
    assert region[3] > 32768                  # taller than Tk can place one embedded window
    keys.canvas.yview_moveto(1.0)
    keys.update()
    assert keys.canvas.yview()[1] == 1.0
    assert visible_labels(keys)[-1] == "4998"      # the last line of ☆0, at the very bottom
    seen = set()
    keys.canvas.yview_moveto(0.0)
    keys.update()
    while True:
        seen.update(visible_labels(keys))
        if keys.canvas.yview()[1] >= 1.0:
            break
        keys.canvas.yview_scroll(1, "pages")
        keys.update()
    assert seen == {f"{i:04d}" for i in range(count)}
    assert len(keys.canvas.winfo_children()) < 60   # only the rows near the view exist


def test_lone_surrogate_in_a_text_is_shown_and_inserted_with_a_replacement(app, workdir, draws, monkeypatch):
    errors = []
    monkeypatch.setattr(app.root, "report_callback_exception", lambda *exc: errors.append(exc[1]))
    library_path(workdir).write_bytes(
        b'[{"text": "a\\ud800b", "initial": "\\ud800", "star": 1}, {"text": "\\udfffc", "star": 1}, '
        b'{"text": "\xe3\x81\x84", "initial": "\xe3\x81\x84", "star": 0}]')
    keys = KeysWindow(app)
    assert keys.sections() == {5: [], 4: [], 3: [], 2: [], 1: ["\ufffdc", "a\ufffdb"], 0: ["い"]}
    app._input_hide_placeholder()
    keys.click(keys.line_button("a\ufffdb"))
    draws.script("choice", lambda seq: seq[1])
    keys.star_button(1).invoke()
    assert app.input_text.get("1.0", "end-1c") == "a\ufffdb \ufffdc "
    assert errors == []
