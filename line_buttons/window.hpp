// The line button window's state and the operations its files share
// (window.cpp: opening, sections, filters, scrolling; insert.cpp: random pick
// and click insertion; drag.cpp: drop targets, drag and drop, right click).
//
// The button list is drawn only near the view: the window keeps every line
// as plain data (layout.hpp) and creates the widgets of a row when the row
// comes near the visible part of the canvas, and destroys them when it moves
// away. Each row is a window item of the canvas at its place in the whole
// content, and the scroll region spans the whole content, so the scroll bar
// and the wheel work as if every button existed.
#pragma once

#include "layout.hpp"
#include "line_keys.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace line_keys {

// The widgets of one row on screen.
struct ShownRow {
    py::object item;                  // the canvas window item
    py::object frame;                 // its frame
    py::object header, label, rule;   // a header row's frame, ☆N label and rule
    std::vector<py::object> tooltips; // the ToolTips of its cut labels
};

// The drag record, one per window: only one press or drag at a time.
struct DragState {
    bool active = false;
    std::optional<std::size_t> entry;       // line (number into `lines`) of the pressed button
    std::optional<int> orig_star;           // its rating at the press
    py::object ghost = py::none();          // the drag label while dragging
    long long start_x = 0, start_y = 0;     // pointer at the press (screen)
    std::optional<int> last_highlight;      // rating whose header is highlighted
    std::optional<int> last_star_btn_hl;    // rating whose rating button shows the hover look
};

struct KeysState : common::tk::WindowState {
    py::object app;
    py::list all_data;                      // the snapshot, as read when the window opened
    std::vector<Line> lines;                // its object elements as plain data
    py::object selected_row;                // Tk string variable: the row filter
    std::vector<std::pair<std::u32string, py::object>> filter_buttons;
    std::array<py::object, kRatings> star_btns;   // by rating
    py::object canvas;
    Metrics metrics;
    Sections sections;                      // of the current rendering
    Layout layout;
    std::map<std::size_t, ShownRow> shown;  // rows on screen, by row number
    int canvas_width = 1;
    std::optional<std::size_t> pinned_row;  // the pressed button's row stays while pressed
    DragState drag_state;
    // Tcl commands of the line buttons' press, motion, release and right
    // click, registered once per window (see setup_drag).
    std::string press_cmd, motion_cmd, release_cmd, right_click_cmd;
};

// The filter as `selected_row` holds it now.
Filter current_filter(KeysState& s);

// Rebuilds the button list from the snapshot and the filter; with
// keep_scroll the view keeps its position (as a fraction of the content),
// else it goes to the top.
void render_buttons(KeysState& s, bool keep_scroll = false);
// Style and state of every rating button from the current filter.
void update_star_buttons(KeysState& s);
// One rating button's normal look: its rating style and enabled when its
// rating has lines under the filter, else greyed and disabled. Tk errors are
// ignored.
void restore_star_btn_style(KeysState& s, int rating);
// Creates the widgets of the rows near the view and destroys the others.
void sync_rows(KeysState& s);

// Appends a line to the main window's input box (placeholder and spacing rules).
void on_serif_click(KeysState& s, const std::u32string& text);
// Inserts a random line of rating `star` that passes the filter.
void on_star_select(KeysState& s, int star);

// Binds press, motion, release and right click of the line button of line
// number `line` (into s.lines), which sits in row `row`.
void setup_drag(KeysState& s, py::handle btn, std::size_t line, std::size_t row);
// Ends a press whose button is about to go (a rendering during the press):
// the drag label and the highlight go and the drag record is idle, since
// the release will not come.
void end_press(KeysState& s);
// Gives a header the highlighted or the normal look; Tk errors are ignored.
void paint_header(const ShownRow& header, bool highlighted);

// tkinter.TclError, for the steps that ignore Tk errors.
py::object tcl_error();

}  // namespace line_keys
