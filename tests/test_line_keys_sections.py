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


def test_a_library_the_interpreter_reads_shows_each_line_once(app, workdir):
    # The real number in the last entry leaves the file to the interpreter
    # after the C++ reader took the first line: the lines start again.
    keys = KeysWindow.over(app, workdir, [entry("いち", star=5, initial="い"), entry("に", star=2.0, initial="に")])
    assert keys.sections() == {5: ["いち"], 4: [], 3: [], 2: ["に"], 1: [], 0: []}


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

    def shape(frame):
        if keys.is_header(frame):
            return frame.nametowidget("header.label").cget("text")
        return [b.cget("text") for b in keys.row_buttons(frame)]

    assert [shape(f) for f, _ in keys.rows()] == ["☆5", "☆4", ["ご0", "ご1", "ご2", "ご3"], ["ご4"],
                                                  "☆3", "☆2", "☆1", "☆0"]
    assert [keys.header(n).pack_info()["pady"] for n in (5, 4, 3)] == [(2, 1), (8, 1), (8, 1)]
    # each row lies right below the one before it, every header below the
    # rows of the section above it
    frames = [f for f, _ in keys.rows()]
    for above, below in zip(frames, frames[1:]):
        assert above.winfo_rooty() + above.winfo_height() == below.winfo_rooty()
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
    keys.scroll("moveto", 0.5)
    start = keys.yview()[0]
    keys.wheel(60)
    assert keys.yview()[0] == start
    keys.wheel(-120)
    one = keys.yview()[0] - start
    assert one > 0
    keys.wheel(360)
    assert keys.yview()[0] == pytest.approx(start + one - 3 * one)


@pytest.mark.parametrize("button, direction", [(4, -1), (5, 1)], ids=["button-4-up", "button-5-down"])
@pytest.mark.parametrize("over", [
    pytest.param(lambda k: k.line_buttons()[0], id="over-a-line-button"),
    pytest.param(lambda k: next(f.nametowidget("header.label") for f, _ in k.rows() if k.is_header(f)),
                 id="over-a-header"),
    pytest.param(lambda k: k.star_button(3), id="over-the-top-bar"),
])
def test_x11_wheel_buttons_scroll(long_keys, button, direction, over):
    keys = long_keys
    keys.scroll("moveto", 0.4)
    start = keys.yview()[0]
    over(keys).event_generate(f"<Button-{button}>")
    keys.update()
    assert (keys.yview()[0] - start) * direction > 0


def assert_rows_cover_the_view(keys):
    """The placed rows show items one after the other, without gap or
    overlap, from above the view's top to below its bottom."""
    rows = [(item, int(f.place_info()["y"]), int(f.place_info()["height"])) for f, item in keys.rows()]
    items = [item for item, _, _ in rows]
    assert items == list(range(items[0], items[-1] + 1))
    assert rows[0][1] <= 0 and rows[-1][1] + rows[-1][2] >= keys.view.winfo_height()
    for (_, y, height), (_, next_y, _) in zip(rows, rows[1:]):
        assert y + height == next_y


def test_rows_follow_resizing_and_the_scroll_bar(long_keys):
    keys = long_keys
    assert_rows_cover_the_view(keys)
    keys.win.geometry(f"{keys.win.winfo_width()}x900")
    keys.update()
    assert_rows_cover_the_view(keys)
    keys.scroll("moveto", 0.3)
    assert keys.yview()[0] == pytest.approx(0.3, abs=0.01)
    assert_rows_cover_the_view(keys)
    keys.scroll("scroll", 1, "pages")
    assert keys.yview()[0] > 0.3
    assert_rows_cover_the_view(keys)


def test_filter_change_returns_to_the_top(long_keys):
    keys = long_keys
    keys.scroll("moveto", 0.6)
    keys.filter_button("あ").invoke()
    keys.update()
    assert keys.yview()[0] == 0.0
    assert keys.sections()[5][:2] == ["0005", "0011"]


def test_refilled_rows_show_their_new_lines_only(long_keys):
    """A pool row that showed a full row of four and then the short last row
    of a section (and back) shows just its own buttons and tooltips."""
    keys = long_keys
    for fraction in (0.0, 0.17, 0.5, 0.16, 1.0, 0.0):
        keys.scroll("moveto", fraction)
        labels = [b.cget("text") for b in keys.line_buttons()]
        assert len(labels) == len(set(labels))
        for frame, _ in keys.rows():
            if not keys.is_header(frame):
                hidden = [b for b in frame.winfo_children() if not b.grid_info()]
                assert all(b.cget("text") == "" for b in hidden)


def visible_labels(keys):
    """Labels of the buttons that lie wholly inside the visible list."""
    top = keys.view.winfo_rooty()
    bottom = top + keys.view.winfo_height()
    return [b.cget("text") for b in keys.line_buttons()
            if b.winfo_ismapped() and top <= b.winfo_rooty() and b.winfo_rooty() + b.winfo_height() <= bottom]


def test_every_one_of_5000_lines_can_be_scrolled_to(app, workdir):
    count = 5000
    write_library(workdir, [entry(f"{i:04d}", star=i % 6) for i in range(count)])
    keys = KeysWindow(app)
    top, bottom = keys.yview()
    assert keys.view.winfo_height() / (bottom - top) > 32768   # taller than X11 can make one window
    keys.scroll("moveto", 1.0)
    assert keys.yview()[1] == 1.0
    assert visible_labels(keys)[-1] == "4998"      # the last line of ☆0, at the very bottom
    seen = set()
    keys.scroll("moveto", 0.0)
    while True:
        seen.update(visible_labels(keys))
        if keys.yview()[1] >= 1.0:
            break
        keys.scroll("scroll", 1, "pages")
    assert seen == {f"{i:04d}" for i in range(count)}
    assert len(keys.view._pool()) < 60              # a pool of rows, filled again as the view moves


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


def test_tooltips_follow_the_lines_the_pool_rows_show(app, workdir):
    """Pool rows show other lines as the view moves: a button that showed a
    cut label gets no tooltip once it shows a short one, and the cut line
    still gets its own wherever it is shown again."""
    long_text = "とてもながいせりふですね"
    write_library(workdir, [entry(long_text, star=5)] + [entry(f"{i:04d}", star=i % 5) for i in range(300)])
    keys = KeysWindow(app)

    def tips():
        found = {}
        for b in keys.line_buttons():
            b.event_generate("<Enter>")
            keys.update()
            found[b.cget("text")] = [t.winfo_children()[0].cget("text")
                                     for t in b.winfo_children() if isinstance(t, tkinter.Toplevel)]
            b.event_generate("<Leave>")
        return {label: shown for label, shown in found.items() if shown}

    assert tips() == {"とてもながいせり…": [long_text]}
    keys.scroll("moveto", 0.5)
    assert tips() == {}
    keys.scroll("moveto", 0.0)
    assert tips() == {"とてもながいせり…": [long_text]}
