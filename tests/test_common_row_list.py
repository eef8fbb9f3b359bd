"""The pooled virtual row list, through the list window of the window kit:
the last item of long lists reached by the scroll bar and by `see`, `see`
showing the top of a row taller than the view, a pool
bounded by the view and its margins and filled again rather than made again,
rows of several heights and kinds placed edge to edge, a list scrolled to
an item showing it first, an item that grows keeping its place and moving
the next one down, the wheel over row
widgets, the item a pool row shows (and the row handler that looks it up),
an item filled again after its data changed, a shorter list, and a closed
window leaving nothing behind."""
import gc

import pytest

from _babblory_common_hooks import window_kit as kit
from tk_support import allocated_growth, assert_leaves_nothing_behind, widgets

ROW = 24          # the kit's fixed row height
VIEW = 240        # the kit's view height
MARGIN = 5


class Owner:
    def __init__(self, root):
        self.root = root


class RowList:
    """The kit's list window: its view, scroll bar and pool."""

    def __init__(self, root, count, varying=False):
        self.root = root
        self.owner = Owner(root)
        kit.open_row_list(self.owner, count, varying)
        self.win = self.owner._rows_win
        self.view = self.win.nametowidget("rows_box.rows")
        self.scrollbar = self.win.nametowidget("rows_box.scroll")
        root.update()

    def settle(self):
        self.root.update()

    def drag_to(self, fraction):
        self.root.call(self.scrollbar.cget("command"), "moveto", str(fraction))
        self.settle()

    def see(self, item):
        self.owner._rows_see(item)
        self.settle()

    def placed(self):
        """{item: row frame} of the pool rows in use."""
        return {item: row for row, item in self.view._pool() if item is not None}

    def visible(self):
        """{item: row frame} of the rows wholly inside the view."""
        height = self.view.winfo_height()
        return {i: r for i, r in self.placed().items() if r.winfo_y() >= 0 and r.winfo_y() + r.winfo_height() <= height}

    def text(self, item):
        return self.placed()[item].nametowidget("text").cget("text")

    def paths(self):
        return sorted(str(w) for w in widgets(self.win))

    def stats(self):
        return self.owner._rows_stats()


@pytest.fixture
def shown(tk_root):
    tk_root.deiconify()
    opened = []

    def open_list(count, varying=False):
        opened.append(RowList(tk_root, count, varying))
        return opened[-1]

    yield open_list
    for rows in opened:
        if rows.win.winfo_exists():
            rows.win.destroy()


# ---- the far end of a long list ------------------------------------------------------------


@pytest.mark.parametrize("count", [5_000, 100_000])
@pytest.mark.parametrize("varying", [False, True], ids=["fixed", "varying"])
@pytest.mark.parametrize("way", ["scrollbar", "see"])
def test_the_last_item_is_reachable(shown, count, varying, way):
    rows = shown(count, varying)
    if way == "scrollbar":
        rows.drag_to(1.0)
    else:
        rows.see(count - 1)
    assert count - 1 in rows.visible()
    assert rows.text(count - 1) == f"項目 {count - 1}"
    last = rows.placed()[count - 1]
    assert last.winfo_y() + last.winfo_height() == rows.view.winfo_height()   # flush with the bottom
    assert rows.scrollbar.get()[1] == 1.0


def test_see_scrolls_only_as_far_as_needed(shown):
    rows = shown(5_000)
    rows.see(3)                       # already in view: nothing moves
    assert rows.stats()["first"] == 0
    rows.see(2_000)                   # below: it comes in at the bottom
    assert rows.placed()[2_000].winfo_y() + ROW == VIEW
    rows.see(1_980)                   # above: it comes in at the top
    assert rows.placed()[1_980].winfo_y() == 0
    rows.owner._rows_scroll_to(4_000)
    rows.settle()
    assert rows.placed()[4_000].winfo_y() == 0


@pytest.mark.parametrize("start", [
    pytest.param(0, id="below the view"),
    pytest.param(2_343, id="its top in the view"),
    pytest.param(4_000, id="above the view"),
])
def test_see_shows_the_top_of_a_row_taller_than_the_view(shown, start):
    rows = shown(5_000, varying=True)
    tall = 2_345
    rows.owner._rows_change(tall, "高い\n" * 12)          # 240 px more than its row: taller than the view
    rows.owner._rows_scroll_to(start)
    rows.settle()
    rows.see(tall)
    assert rows.placed()[tall].winfo_height() > VIEW
    assert rows.placed()[tall].winfo_y() == 0


# ---- the pool ----------------------------------------------------------------------------


FRACTIONS = [0.5, 0.0, 1.0, 0.25, 0.999, 0.0001, 0.75, 0.5]


def test_the_pool_is_bounded_and_filled_again_not_made_again(shown):
    rows = shown(100_000)
    pool = rows.view._pool()
    assert len(pool) <= VIEW // ROW + 2 + 2 * MARGIN
    paths = rows.paths()
    makes = rows.stats()["makes"]
    for fraction in FRACTIONS:
        rows.drag_to(fraction)
        for _ in range(3):
            rows.placed()[rows.stats()["first"]].event_generate("<Button-5>")
        rows.settle()
        # The rows show the items around the view, each its own text.
        first = rows.stats()["first"]
        assert set(range(first, first + VIEW // ROW)) <= set(rows.visible())
        assert all(rows.text(i) == f"項目 {i}" for i in rows.placed())
    assert rows.paths() == paths                      # same widgets, none made or destroyed
    assert [row for row, _ in rows.view._pool()] == [row for row, _ in pool]
    assert rows.stats()["makes"] == makes


def test_varying_rows_keep_a_bounded_pool(shown):
    rows = shown(100_000, varying=True)
    for fraction in FRACTIONS:
        rows.drag_to(fraction)
    # The smallest rows are 20 px: the view holds at most 13 of them.
    assert len(rows.view._pool()) <= VIEW // 20 + 2 + 2 * MARGIN + 1


def test_scrolling_leaves_no_memory_behind(shown):
    rows = shown(100_000)
    steps = iter(range(10**6))

    def jump():
        rows.drag_to((next(steps) * 0.137) % 1)

    for _ in range(5):
        jump()
    assert allocated_growth(jump, runs=40) < 200


# ---- rows of several heights and kinds ------------------------------------------------------


def expected_height(item):
    return 24 if item % 10 == 0 else 20 + (item % 3) * 10


@pytest.mark.parametrize("fraction", [0.0, 0.3333, 0.77, 1.0])
def test_varying_rows_are_placed_edge_to_edge(shown, fraction):
    rows = shown(5_000, varying=True)
    rows.drag_to(fraction)
    placed = sorted(rows.placed().items())
    items = [item for item, _ in placed]
    assert items == list(range(items[0], items[-1] + 1))          # one run of items
    for (item, row), (_, below) in zip(placed, placed[1:]):
        assert row.winfo_height() == expected_height(item)
        assert below.winfo_y() == row.winfo_y() + row.winfo_height()   # no gap, no overlap
    # A header row (every tenth item) is a pool row of its own kind.
    for item, row in placed:
        names = {w.winfo_name() for w in row.winfo_children()}
        assert names == ({"text"} if item % 10 == 0 else {"text", "pick"})


@pytest.mark.parametrize("item", [1, 2_345, 4_000])
def test_a_list_scrolled_to_an_item_shows_it_first(shown, item):
    rows = shown(5_000, varying=True)
    rows.owner._rows_scroll_to(item)
    rows.settle()
    assert rows.stats()["first"] == item
    assert rows.placed()[item].winfo_y() == 0
    assert min(rows.visible()) == item


@pytest.mark.parametrize("item", [1, 2_345, 4_001])
def test_an_item_that_grows_keeps_its_place_and_moves_the_next_down(shown, item):
    rows = shown(5_000, varying=True)
    rows.owner._rows_scroll_to(item)
    rows.settle()
    before = {i: rows.placed()[i].winfo_y() for i in (item, item + 1)}
    rows.owner._rows_change(item, "二行の\n項目")          # one line feed: 20 px taller
    rows.settle()
    assert rows.stats()["first"] == item
    assert rows.placed()[item].winfo_height() == expected_height(item) + 20
    assert rows.placed()[item].winfo_y() == before[item]
    assert rows.placed()[item + 1].winfo_y() == before[item + 1] + 20


def test_the_first_visible_row_stays_when_the_width_changes(shown):
    rows = shown(5_000, varying=True)
    rows.see(2_345)
    before = rows.stats()["first"]
    rows.win.geometry("500x300")
    rows.settle()
    assert rows.stats()["first"] == before
    assert 2_345 in rows.placed()


# ---- wheel, query, handlers ----------------------------------------------------------------


@pytest.mark.parametrize("widget", ["row", "text", "pick"])
def test_the_wheel_over_any_row_widget_scrolls_the_list(shown, widget):
    rows = shown(5_000)
    rows.see(100)
    first = rows.stats()["first"]
    row = rows.placed()[first + 1]
    target = row if widget == "row" else row.nametowidget(widget)
    target.event_generate("<Button-5>")
    rows.settle()
    assert rows.stats()["first"] == first + 1
    target.event_generate("<Button-4>")
    target.event_generate("<Button-4>")
    rows.settle()
    assert rows.stats()["first"] == first - 1


def test_the_query_names_the_item_a_row_shows_and_row_handlers_use_it(shown):
    rows = shown(5_000)
    rows.drag_to(0.5)
    for item, row in rows.placed().items():
        assert rows.view._item_of(row) == item
        assert rows.view._item_of(row.nametowidget("pick")) == item
        assert row.nametowidget("text").cget("text") == f"項目 {item}"
    assert rows.view._item_of(rows.scrollbar) is None
    some = sorted(rows.visible())[3]
    rows.placed()[some].nametowidget("pick").invoke()
    assert rows.owner.picked == some


def test_a_changed_item_is_filled_again_alone(shown):
    rows = shown(5_000)
    fills = rows.stats()["fills"]
    rows.owner._rows_change(4, "変わった")
    rows.owner._rows_change(4_000, "見えない")    # not shown: nothing to fill now
    rows.settle()
    assert rows.text(4) == "変わった"
    assert rows.stats()["fills"] == fills + 1
    rows.see(4_000)
    assert rows.text(4_000) == "見えない"


def test_a_shorter_list_shows_only_its_items(shown):
    rows = shown(5_000)
    rows.drag_to(1.0)
    rows.owner._rows_set_count(3)
    rows.settle()
    assert sorted(rows.placed()) == [0, 1, 2]
    assert rows.placed()[0].winfo_y() == 0
    assert rows.scrollbar.get() == (0.0, 1.0)
    rows.owner._rows_set_count(0)
    rows.settle()
    assert rows.placed() == {}


# ---- closing --------------------------------------------------------------------------------


def test_closing_releases_the_window_and_leaves_nothing_behind(tk_root):
    tk_root.deiconify()

    def one_pass():
        owner = Owner(tk_root)
        kit.open_row_list(owner, 100_000, True)
        win = owner._rows_win
        tk_root.update()
        tk_root.call(win.nametowidget("rows_box.scroll").cget("command"), "moveto", "0.5")
        win.nametowidget("rows_box.rows").winfo_children()[0].event_generate("<Button-5>")
        tk_root.update()
        win.destroy()
        assert owner._rows_win is None and owner._rows_stats is None
        return win

    assert_leaves_nothing_behind(tk_root, one_pass)
    gc.collect()
    assert allocated_growth(one_pass, runs=10) < 400
    assert widgets(tk_root) == []
