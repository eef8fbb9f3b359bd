"""The flow diagram window on its own: every row drawn with its texts inside
its box and the rows stacked into the scroll region, the panels filled from
step texts (empty and missing texts, shortening, short lists, None
records), greying and restoring rows, the wheel (Button-4/5 included),
closing (also when saving the size fails), and a closed window that leaves
nothing behind."""
import gc
import sys
import tkinter
import weakref

import pytest

from fakes import FakePrefs
from step_chart import FLOW_STEPS, _layout, open_step_chart_window

PART_HEIGHTS = [_layout.box_height(row) for row in FLOW_STEPS]


class App:
    def __init__(self, root, last_step_texts=None):
        self.root = root
        self.prefs_ledger = FakePrefs()
        self.last_step_texts = last_step_texts
        self.step_chart_win = None


class Chart:
    """The open window, its canvas and its panels."""

    def __init__(self, app):
        open_step_chart_window(app)
        self.win = app.step_chart_win
        self.canvas = self.win.nametowidget("chart.canvas")
        self.panels = [self.win.nametowidget(f"chart.canvas.panel{i}") for i in range(14)]

    def shown(self, row):
        return self.panels[row].get("1.0", "end-1c")

    def items(self, row):
        return self.canvas.find_withtag(f"row{row}")

    def box_items(self, row):
        return [i for i in self.items(row) if self.canvas.coords(i)[0] < _layout.X_RIGHT]

    def texts(self, row):
        return [self.canvas.itemcget(i, "text") for i in self.items(row) if self.canvas.type(i) == "text"]

    def colours(self):
        """Every drawn colour of every row and panel background."""
        c = self.canvas
        out = {}
        for row in range(14):
            for i in self.items(row):
                out[i] = (c.itemcget(i, "fill"), c.itemcget(i, "outline") if c.type(i) == "rectangle" else None)
            out[f"panel{row}"] = self.panels[row].cget("bg")
        return out

    def close(self):
        self.win.tk.call(self.win.protocol("WM_DELETE_WINDOW"))


@pytest.fixture
def app(tk_root):
    return App(tk_root)


@pytest.fixture
def chart(app):
    return Chart(app)


STEPS = [{"output": "あいう  かき"}] + [{"before": f"b{i}", "after": f"a{i}"} for i in range(1, 13)] + [{"output": "完了"}]


# ---- drawing ----------------------------------------------------------------------


def test_rows_draw_their_texts_in_order(chart):
    for i, row in enumerate(FLOW_STEPS):
        label = "出" if i in (0, 13) else "処\n理\n後"
        section = [f"[{row['section']}]"] if row["section"] else []
        note = [f"  ※ {row['note']}"] if row.get("note") else []
        assert chart.texts(i) == [row["step"], row["title"], *section, *("・" + d for d in row["details"]), *note, label]
    assert len(chart.items(13)) == 9 and len(chart.items(4)) == 13


def test_every_text_fits_its_box_and_rows_stack(chart):
    c = chart.canvas
    linespace = c.tk.getint(c.tk.call("font", "metrics", ("", 9), "-linespace"))
    bottom = None
    for i in range(14):
        box = chart.box_items(i)[0]
        x1, y1, x2, y2 = c.coords(box)
        assert y1 == (8 if bottom is None else bottom + 4)
        assert y2 - y1 >= PART_HEIGHTS[i]
        wrapped = False
        for item in chart.box_items(i)[1:]:
            bx1, by1, bx2, by2 = c.bbox(item)
            assert x1 <= bx1 and bx2 <= x2 and y1 <= by1 and by2 <= y2, (i, c.type(item), c.itemcget(item, "text"))
            if c.type(item) == "text" and by2 - by1 > 1.5 * linespace:
                wrapped = True
        if not wrapped:
            assert y2 - y1 == PART_HEIGHTS[i]
        # the panel is as high as its box
        panel_bg = [p for p in chart.items(i) if c.coords(p)[0] == _layout.X_RIGHT and c.type(p) == "rectangle"][0]
        assert c.coords(panel_bg)[1::2] == [y1, y2]
        bottom = y2
    assert [float(v) for v in c.cget("scrollregion").split()] == [0, 0, 1070, bottom + 20]


def test_each_panel_text_sits_inside_its_panel(chart):
    # also on rows whose box grew for a wrapped detail
    c = chart.canvas
    for row, text in enumerate(chart.panels):
        (item,) = [i for i in c.find_all() if c.type(i) == "window" and c.itemcget(i, "window") == str(text)]
        box = c.coords(chart.box_items(row)[0])
        assert c.coords(item) == [_layout.X_RIGHT + _layout.COL_LABEL_W + 2, box[1] + 2]
        assert c.itemcget(item, "anchor") == "nw"
        assert int(c.itemcget(item, "width")) == _layout.RIGHT_W - _layout.COL_LABEL_W - 4
        assert int(c.itemcget(item, "height")) == box[3] - box[1] - 4


def test_panels_start_empty_and_read_only(chart):
    assert [chart.shown(i) for i in range(14)] == [""] * 14
    assert {str(p.cget("state")) for p in chart.panels} == {"disabled"}
    assert chart.panels[0].cget("fg") == "#222266" and chart.panels[5].cget("fg") == "#114422"


def test_opening_after_a_generation_shows_its_texts_at_once(tk_root):
    chart = Chart(App(tk_root, last_step_texts=STEPS))
    assert chart.shown(0) == "あいう  かき" and chart.shown(13) == "完了"
    assert chart.shown(7) == "a7"


# ---- filling the panels ----------------------------------------------------------------


def fill(chart, records):
    """Rows 0, 5 and 13 get `records`; the others keep STEPS."""
    chart.win.update_step_texts(STEPS)
    steps = list(STEPS)
    steps[0], steps[5], steps[13] = records
    assert chart.win.update_step_texts(steps) is None
    return chart.shown(0), chart.shown(5), chart.shown(13)


@pytest.mark.parametrize(
    "records, shown",
    [
        pytest.param(({"output": ""}, {"before": "x", "after": ""}, {"output": ""}), ("", "", ""),
                     id="empty-texts-empty-the-panels"),
        pytest.param(({}, {}, {}), ("", "", ""), id="missing-keys-count-as-empty"),
        pytest.param(({"output": None}, {"before": None, "after": None}, {"output": None}), ("", "", ""),
                     id="none-values-count-as-empty"),
        pytest.param(({"output": "あ" * 200}, {"before": "", "after": "い" * 151}, {"output": "う" * 150}),
                     ("あ" * 149 + "…", "い" * 149 + "…", "う" * 150), id="shortened-to-150"),
        pytest.param((None, None, None), ("あいう  かき", "a5", "完了"), id="none-records-keep-their-panels"),
    ],
)
def test_filling_the_panels(chart, records, shown):
    assert fill(chart, records) == shown
    assert chart.shown(4) == "a4"
    assert {str(p.cget("state")) for p in chart.panels} == {"disabled"}


def test_middle_row_without_before_is_shown_unmarked(chart):
    steps = list(STEPS)
    steps[3] = {"before": "", "after": "あい"}
    chart.win.update_step_texts(steps)
    assert chart.shown(3) == "あい" and chart.panels[3].tag_ranges("changed") == ()


def test_middle_rows_are_marked_on_the_shortened_texts(chart):
    steps = list(STEPS)
    steps[6] = {"before": "あいう", "after": "あう"}
    steps[7] = {"before": "か" * 200, "after": "か" * 200 + "き"}   # equal once shortened
    chart.win.update_step_texts(steps)
    deleted = chart.panels[6].tag_ranges("deleted")
    assert chart.shown(6) == "あいう" and [str(i) for i in deleted] == ["1.1", "1.2"]
    assert chart.shown(7) == "か" * 149 + "…" and chart.panels[7].tag_ranges("changed") == ()
    # a new fill clears the old marks
    chart.win.update_step_texts(STEPS)
    assert chart.shown(6) == "a6" and chart.panels[6].tag_ranges("deleted") == ()


def test_a_short_list_refreshes_only_its_rows(chart):
    chart.win.update_step_texts(STEPS)
    newer = [{"output": "新"}] + [{"before": "x", "after": f"n{i}"} for i in range(1, 10)]
    chart.win.update_step_texts(newer)
    assert [chart.shown(i) for i in range(14)] == ["新"] + [f"n{i}" for i in range(1, 10)] + ["a10", "a11", "a12", "完了"]


@pytest.mark.parametrize("texts", [None, []], ids=["none", "empty"])
def test_no_step_texts_change_nothing(chart, texts):
    chart.win.update_step_texts(STEPS)
    chart.win.update_step_texts(texts)
    assert chart.shown(0) == "あいう  かき" and chart.shown(12) == "a12"


def test_update_functions_take_one_argument(chart):
    with pytest.raises(TypeError):
        chart.win.update_step_texts()
    with pytest.raises(TypeError):
        chart.win.update_step_states({}, {})


# ---- greying ----------------------------------------------------------------------------


def test_switched_off_rows_are_greyed_and_come_back(chart):
    drawn = chart.colours()
    chart.win.update_step_states({2: False, 4: True, 5: False, 11: False, 12: True})
    now = chart.colours()
    c = chart.canvas
    for row in range(14):
        for i in chart.items(row):
            if row not in (2, 5, 11):
                assert now[i] == drawn[i]
            elif c.type(i) == "rectangle":
                strip = drawn[i][1] == ""
                assert now[i] == (("#d4d4d4", "") if strip else ("#e8e8e8", "#c0c0c0"))
            else:
                assert now[i][0] == ("#b0b0b0" if c.type(i) == "text" else "#c8c8c8")
        assert now[f"panel{row}"] == ("#ebebeb" if row in (2, 5, 11) else "#f5f8ff")
    chart.win.update_step_states({2: 1, 4: True, 5: "on", 11: True, 12: True})
    assert chart.colours() == drawn


def test_greying_leaves_the_marks_in_the_panel(chart):
    chart.win.update_step_texts([{"output": ""}, {"before": "ab", "after": "aXb"}])
    chart.win.update_step_states({1: False})
    assert chart.panels[1].tag_ranges("changed") != () and chart.panels[1].cget("fg") == "#114422"


# ---- wheel ------------------------------------------------------------------------------


def top(chart):
    return chart.canvas.canvasy(0)


@pytest.mark.parametrize(
    "events, units",
    [
        pytest.param([("<MouseWheel>", -240)], 2, id="down-two"),
        pytest.param([("<MouseWheel>", -240), ("<MouseWheel>", 120)], 1, id="down-two-up-one"),
        pytest.param([("<MouseWheel>", 60), ("<MouseWheel>", -60)], 0, id="half-turns-do-nothing"),
        pytest.param([("<Button-5>", None)] * 3 + [("<Button-4>", None)], 2, id="x11-buttons"),
    ],
)
def test_wheel_scrolls_the_diagram_over_any_widget(chart, events, units):
    chart.win.geometry("1280x500")
    chart.win.update()
    chart.canvas.yview_moveto(0)
    chart.canvas.event_generate("<Button-5>")
    unit = top(chart)
    assert unit > 0
    chart.canvas.yview_moveto(0)
    for target in (chart.canvas, chart.panels[3]):
        chart.canvas.yview_moveto(0)
        for sequence, delta in events:
            if delta is None:
                target.event_generate(sequence)
            else:
                target.event_generate(sequence, delta=delta)
        assert top(chart) == units * unit


# ---- closing ----------------------------------------------------------------------------


def test_closing_saves_the_size_and_clears_the_reference(app, chart):
    win = chart.win
    chart.close()
    assert app.prefs_ledger.size_windows == [("step_chart", str(win))]
    assert app.step_chart_win is None and not win.winfo_exists()


def test_closing_closes_even_when_saving_the_size_fails(app, chart, capsys):
    app.prefs_ledger.fail_size = True
    win = chart.win
    chart.close()
    assert app.step_chart_win is None and not win.winfo_exists()
    assert "disk full" in capsys.readouterr().out


def test_update_functions_of_a_closed_window_do_nothing(app, chart):
    texts, states = chart.win.update_step_texts, chart.win.update_step_states
    chart.win.destroy()
    assert app.step_chart_win is None
    assert texts(STEPS) is None and states({2: False}) is None


def test_opening_and_closing_releases_the_window(tk_root):
    app = App(tk_root, last_step_texts=STEPS)
    for _ in range(2):
        Chart(app).close()
    gc.collect()
    refs = sys.getrefcount(app)
    gone = []
    for _ in range(5):
        chart = Chart(app)
        chart.win.update_step_states({2: False})
        gone.append(weakref.ref(chart.win))
        chart.close()
    del chart
    gc.collect()
    assert sys.getrefcount(app) == refs
    assert [w() for w in gone] == [None] * 5
    assert [w for w in tk_root.winfo_children() if isinstance(w, tkinter.Toplevel)] == []
