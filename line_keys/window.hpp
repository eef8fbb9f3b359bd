// The line button window's state and the operations its files share
// (window.cpp: opening, sections, filters, scrolling; insert.cpp: random pick
// and click insertion; drag.cpp: drop targets, drag and drop, right click).
//
// The window keeps every line as plain data (layout.hpp) and shows the rows
// of its layout (section headers and rows of up to kCols line buttons) on the
// common pooled row list: a few row widgets of each kind, made once and
// filled again with the rows that come near the view.
#pragma once

#include "layout.hpp"
#include "line_keys.hpp"

#include "common/library.hpp"
#include "common/library_news.hpp"
#include "common/row_list.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

namespace line_keys {

// Pool row kinds: a section header, a row of line buttons.
constexpr int kHeaderKind = 0, kButtonsKind = 1;

// Widgets of a header pool row (RowSlot::widgets).
enum HeaderWidget { kHeaderFrame, kHeaderLabel, kHeaderRule };
// A buttons pool row holds kCols line buttons (widgets 0 … kCols-1) and
// their ToolTips (kCols … 2*kCols-1); what each of them shows now:
struct ButtonsShown {
    ButtonsShown() { rating.fill(3); }
    std::array<std::string, kCols> paths; // the buttons' Tk paths
    std::size_t count = kCols;            // buttons gridded
    std::array<int, kCols> rating;        // whose style each button has (a button
                                          // out of the grid keeps its last one)
    std::array<bool, kCols> cut{};        // its tooltip holds a whole text
};

// The drag record, one per window: only one press or drag at a time.
struct DragState {
    bool active = false;
    std::optional<std::size_t> entry;       // line (number into `lines`) of the pressed button; the
                                            // rest of the press is about it, whatever its button shows later
    std::optional<int> orig_star;           // its rating at the press
    py::object ghost = py::none();          // the drag label while dragging
    long long start_x = 0, start_y = 0;     // pointer at the press (screen)
    std::optional<int> last_highlight;      // rating whose header is highlighted
    std::optional<int> last_star_btn_hl;    // rating whose rating button shows the hover look
};

struct KeysState : common::tk::WindowState {
    py::object app;
    // The snapshot: as read at opening, then as last written; shared with
    // the other windows of this copy (library_news.hpp), never changed here.
    std::shared_ptr<const common::library::Lines> all_data = std::make_shared<common::library::Lines>();
    std::vector<Line> lines;                // its object elements as plain data
    std::set<std::u32string> initials;      // every initial the lines have had (their sort keys)
    py::object selected_row;                // Tk string variable: the row filter
    std::vector<std::pair<std::u32string, py::object>> filter_buttons;
    std::array<py::object, kRatings> star_btns;   // by rating
    py::object tkapp;                       // the interpreter, for the fills' Tk calls
    common::tk::RowList rows;               // items: the rows of `layout`
    std::vector<ButtonsShown> buttons_shown;  // by pool slot (buttons rows only)
    Metrics metrics;
    Sections sections;                      // of the current rendering
    Layout layout;
    DragState drag_state;
    // Tcl commands of the line buttons' press, motion, release and right
    // click, registered once per window; a button's script names its pool
    // slot and column (see setup_drag).
    std::string press_cmd, motion_cmd, release_cmd, right_click_cmd;
    // Keeps the line buttons and the rating buttons from acting on a view
    // older than the file (library_news.hpp).
    common::library::ViewGuard view;
};

// The filter as `selected_row` holds it now.
Filter current_filter(KeysState& s);

// The library as written (another window's write, or this window's own
// when the file held changes it had not shown) becomes the snapshot; the
// lines of elements it kept as they were are taken over, only the others
// are read. Renders nothing.
void adopt_library(KeysState& s, std::shared_ptr<const common::library::Lines> written);
// Rebuilds the button list from the snapshot and the filter; with
// keep_scroll the view keeps its position (in pixels of the content, as far
// as the new content reaches), else it goes to the top.
void render_buttons(KeysState& s, bool keep_scroll = false);
// Style and state of every rating button from the current filter.
void update_star_buttons(KeysState& s);
// One rating button's normal look: its rating style and enabled when its
// rating has lines under the filter, else greyed and disabled. Tk errors are
// ignored.
void restore_star_btn_style(KeysState& s, int rating);
// The whole text of a line, as its button shows it (displayable); empty when
// the entry has none.
std::u32string line_text(const KeysState& s, const Line& line);
// Appends a line to the main window's input box (placeholder and spacing rules).
void on_serif_click(KeysState& s, const std::u32string& text);
// Inserts a random line of rating `star` that passes the filter.
void on_star_select(KeysState& s, int star);

// Binds press, motion, release and right click of the line button in
// column `col` of the buttons pool row `slot`.
void setup_drag(KeysState& s, py::handle btn, std::size_t slot, int col);
// Ends a press, if any (a rendering during the press): the drag label and the
// highlight go and the drag record is idle, so the release that follows does
// nothing.
void end_press(KeysState& s);
// Gives a header pool row the highlighted or the normal look; Tk errors are
// ignored.
void paint_header(const common::tk::RowSlot& header, bool highlighted);
// The line (number into s.lines) that column `col` of pool slot `slot`
// shows now, if any.
std::optional<std::size_t> line_at(KeysState& s, std::size_t slot, std::size_t col);

// tkinter.TclError, for the steps that ignore Tk errors.
py::object tcl_error();

}  // namespace line_keys
