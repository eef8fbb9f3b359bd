// A pooled virtual row list: one scrolling list for any number of items,
// shown by a small pool of row widgets that are made once and filled again
// as the view moves.
//
// * Layout: a frame holding the view (a Frame the rows are placed in) and
//   its vertical scroll bar. Each pool row is a Frame placed in the view at
//   its item's offset minus the scroll offset, so only the rows near the view
//   exist and no X window ever grows past the X11 size limit, however many
//   items there are.
// * The window gives two callbacks: `make` builds a row's widgets once per
//   pool row, `fill` shows item i in a pool row. `fill` runs only when a row
//   starts showing another item or its item was marked changed (`refill`),
//   so it should `configure` only what differs between items.
// * Rows have one height (`RowListSpec::row_height`) or each item its own
//   (`RowCallbacks::height`, asked again when the view's width changes or
//   the item is refilled). Items of several kinds (a section header, a row
//   of buttons) get pool rows of their kind (`RowCallbacks::kind`).
// * A margin of rows above and below the view is kept filled; the pool grows
//   only when the view needs more rows than it has, and its rows live as long
//   as the window.
// * Scrolling (scroll bar, wheel, Button-4/5 over any row widget) moves the
//   offset at once and lays the rows out at idle time, through the window's
//   timer; every handler is one Tcl command of the window.
// * For tests, the view carries `_item_of(widget)` (the item the pool row
//   holding `widget` shows, or None) and `_pool()` (every pool row as
//   (row frame, item or None), in pool order).
#pragma once

#include "common/tk.hpp"

#include <functional>
#include <string>
#include <vector>

namespace common::tk {

// A pool row: the window puts its widgets into `frame` (in make) and keeps
// them in `widgets` (or anywhere it likes; the list never reads them).
struct RowSlot {
    py::object frame;                 // child of the list's view, named "row<N>"
    std::string path;                 // its Tk path
    std::vector<py::object> widgets;  // the window's widgets of this row
    int kind = 0;
    long item = -1;                   // the item shown; -1 while none
    // Where the row is placed now (for placing only what moved).
    long y = 0;
    int height = 0;
    bool placed = false;
    bool dirty = false;               // fill again at the next layout
};

struct RowListSpec {
    int row_height = 0;      // every row this tall (px); 0: RowCallbacks::height decides
    int margin = 5;          // rows kept filled above and below the view
    int scroll_unit = 0;     // px per scroll unit (wheel notch / arrow); 0: row_height, or 20
    py::dict view_options;   // passed to the view's Frame (width, height, background, ...)
    // Without a height among view_options, the view asks for this many rows
    // (of row_height, else of the scroll unit): the window's least size
    // (set_min_size) shows that much of the list, never none of it.
    int least_rows = 3;
    py::dict row_options;    // passed to every row Frame
    std::string name = "rows";   // Tk name of the view (the frame around it is "<name>_box")
};

template <class State>
struct RowCallbacks {
    std::function<void(State&, RowSlot&)> make;               // once per pool row
    // Show `item` in the row; slot.item still names the item it showed
    // before (-1: none), for windows that keep a link from item to row.
    std::function<void(State&, RowSlot&, long item)> fill;
    std::function<int(State&, long item, int width)> height = {};   // px; empty: spec.row_height
    std::function<int(State&, long item)> kind = {};          // empty: every item kind 0
};

// The list's state; keep it in the window's state and reach it only through
// the functions below.
struct RowList {
    py::object box, view, scrollbar;   // box holds view and scroll bar: pack or grid it
    std::vector<RowSlot> slots;        // the pool

    // -- internal --
    RowListSpec spec;
    std::function<void(WindowState&, RowSlot&)> make;
    std::function<void(WindowState&, RowSlot&, long)> fill;
    std::function<int(WindowState&, long, int)> height_of;
    std::function<int(WindowState&, long)> kind_of;
    long count = 0;
    std::vector<long long> tops;   // varying heights: tops[i] is item i's offset, tops[count] the total
    long long offset = 0;          // px of the content above the view
    int view_width = 1, view_height = 1;
    int heights_width = -1;        // the width `tops` was measured at
    WindowTimer timer;
    std::string wheel_tag;         // the view's path: a bind tag of every row widget
    py::object tkapp;              // the interpreter, for batched Tcl calls
};

// Lays the list out now (after set_count / refill / scroll_to when the
// window needs the rows at once, e.g. to focus a row's Entry).
void row_list_refresh(WindowState& s, RowList& list);
// The item list was replaced by `count` items: every row is filled again and
// heights are asked again; the scroll offset stays (clamped).
void row_list_set_count(WindowState& s, RowList& list, long count);
// Item `item`'s data changed: its row (if any) is filled again and its height
// asked again. Out of range: nothing.
void row_list_refill(WindowState& s, RowList& list, long item);
// Every item's data changed (the count did not).
void row_list_refill_all(WindowState& s, RowList& list);
// Puts `item` at the top of the view (as far as the end of the list allows).
void row_list_scroll_to(WindowState& s, RowList& list, long item);
// Scrolls as little as needed for `item` to be wholly in view.
void row_list_see(WindowState& s, RowList& list, long item);
// Moves the view by `units` scroll units (negative: up).
void row_list_scroll_units(WindowState& s, RowList& list, int units);
// The pool row showing `item` after the last layout, or nullptr.
RowSlot* row_list_slot_of(RowList& list, long item);
// The number of pool row `slot` (one of list.slots; its Tk name is "row<N>"),
// by which a window keeps what it holds per pool row and its commands name
// the row.
inline std::size_t slot_number(const RowList& list, const RowSlot& slot) {
    return static_cast<std::size_t>(&slot - list.slots.data());
}
// The first item at or below the top of the view, -1 when empty.
long row_list_first_visible(const RowList& list);
// The content's offset at the top of the view (px scrolled off above), as
// the last scroll set it: content y minus this is y in the view.
long long row_list_offset(const RowList& list);

namespace detail {
void build_row_list(WindowState& s, RowList& list, py::handle parent,
                    const std::string& scroll_cmd, const std::string& configure_cmd,
                    py::cpp_function item_of, py::cpp_function pool);
void row_list_on_scrollbar(WindowState& s, RowList& list, py::args args);
void row_list_on_configure(WindowState& s, RowList& list, py::args args);
py::object row_list_item_of(RowList& list, py::handle widget);
py::list row_list_pool(RowList& list);
}  // namespace detail

// Makes the list `s.*member` in `parent` (pack or grid `list.box` yourself).
template <class State>
void make_row_list(State& s, RowList State::*member, py::handle parent, RowListSpec spec,
                   RowCallbacks<State> callbacks) {
    RowList& list = s.*member;
    list.spec = std::move(spec);
    list.make = [f = std::move(callbacks.make)](WindowState& w, RowSlot& r) { f(static_cast<State&>(w), r); };
    list.fill = [f = std::move(callbacks.fill)](WindowState& w, RowSlot& r, long i) { f(static_cast<State&>(w), r, i); };
    if (callbacks.height)
        list.height_of = [f = std::move(callbacks.height)](WindowState& w, long i, int width) {
            return f(static_cast<State&>(w), i, width);
        };
    if (callbacks.kind)
        list.kind_of = [f = std::move(callbacks.kind)](WindowState& w, long i) { return f(static_cast<State&>(w), i); };
    list.timer.cmd = tcl_command(s, [member](State& st, py::args) {
        RowList& l = st.*member;
        st.timers->erase(l.timer.id);
        l.timer.id.clear();
        row_list_refresh(st, l);
    });
    const std::string scroll_cmd =
        tcl_command(s, [member](State& st, py::args args) { detail::row_list_on_scrollbar(st, st.*member, args); });
    const std::string configure_cmd =
        tcl_command(s, [member](State& st, py::args args) { detail::row_list_on_configure(st, st.*member, args); });
    detail::build_row_list(
        s, list, parent, scroll_cmd, configure_cmd,
        handler(s, [member](State& st, py::args args) -> py::object {
            return args.size() == 1 ? detail::row_list_item_of(st.*member, args[0]) : py::none();
        }),
        handler(s, [member](State& st) -> py::object { return detail::row_list_pool(st.*member); }));
    bind_wheel(s, list.view, [member](State& st, int delta) -> py::object {
        row_list_scroll_units(st, st.*member, wheel_units(-delta));
        return py::str("break");
    });
}

}  // namespace common::tk
