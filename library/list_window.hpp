// The state of one line library list window and the operations its files
// share: list_window.cpp (building, modes, loading and filters),
// list_rows.cpp (the virtual rows, ratings, copy and word click),
// list_edit.cpp (the edit dialog) and list_actions.cpp (delete selected,
// export, delete all).
//
// The window's copy of the library is `all_data`, exactly as last read from
// texts.json; `filtered` holds positions in it. A library element is named
// by its position in `all_data`: within one load that tells apart entries
// with equal text, and every reload empties the picks, so a position never
// outlives its load.
#pragma once

#include "list_model.hpp"
#include "lore_shelf.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace list_window {

constexpr int kRowHeight = 30;
constexpr int kOverscan = 3;

// One built row of the virtual list.
struct Row {
    py::object frame, item;          // the row frame and its canvas window item
    std::vector<py::object> stars;   // star buttons of ratings 1 to 5
};

struct ListState : common::tk::WindowState {
    py::object shelf, app;
    py::object delete_mode_var, edit_mode_var;
    std::vector<std::size_t> delete_selection;   // positions in all_data, in picking order
    std::array<py::object, list_model::kRowCount> row_vars, row_buttons;
    std::array<py::object, list_model::kStarCount> star_vars, star_buttons;
    py::list all_data;
    std::vector<std::size_t> filtered;           // positions in all_data, in list order
    py::object canvas, mode_label, delete_btn, edit_check, count_label;
    std::map<std::size_t, Row> rendered;         // view index -> built row
    py::object reload;                           // load_list as a callable for other windows
    bool retry_pending = false;
    // Tcl commands made once per window for the rows' stars, word clicks and
    // copies; a row's bindings only name its view index (see render_row).
    std::string star_cmd, click_cmd, copy_cmd;
    // Behind schedule_row_update: the rows follow a scroll at idle time.
    common::tk::WindowTimer row_update;
    // The Tcl command of the toasts' fade steps and each fading toast's
    // pending step (toast path -> after id).
    std::string fade_cmd;
    std::map<std::string, std::string> fade_ids;
};

// ---- list_window.cpp ----
// Reads texts.json afresh, filters, sorts, empties the picks, removes every
// built row, moves the view to the top, draws the rows at idle time and
// updates the count line. A read failure is shown ("エラー") and changes
// nothing; once the window is gone it does nothing.
void load_list(ListState& s);
// load_list over the library as the writer just wrote it (what reading the
// file again would give), so an action's reload costs no second read;
// nothing: load_list itself.
void show_library(ListState& s, std::optional<py::list> written);
void update_delete_btn_state(ListState& s);

// ---- list_rows.cpp ----
// The library element at position `pos` of all_data, or None past its end.
py::object element_at(const ListState& s, std::size_t pos);
// The element shown at view index `idx`, or None past the end of the list.
py::object shown_element(const ListState& s, std::size_t idx);
using common::displayable;   // what a row shows of a text
// The text a row shows, copies, inserts and edits: an object's "text" or a
// bare string itself, displayable; "" for anything else.
py::str word_text(py::handle element);
// The rating of an element as the list shows and filters it.
long long star_of(py::handle element);

void update_scrollregion(ListState& s);
// Brings the built rows in line with the view (retried every 50 ms while
// the canvas has no height yet).
void update_visible_rows(ListState& s);
// update_visible_rows at the next idle moment (requests made before it runs
// are served by that one run).
void schedule_row_update(ListState& s);
void render_row(ListState& s, std::size_t idx);
void remove_row(ListState& s, std::size_t idx);
void remove_all_rows(ListState& s);
// Wires the scroll bar, the wheel (over the whole window) and the canvas's
// size changes to the virtual list.
void wire_scrolling(ListState& s, py::handle scrollbar);
// Makes the rows' three Tcl commands, the row update's and the toasts'
// fade command; called once when the window opens, before anything
// schedules a row update.
void register_row_commands(ListState& s);

// ---- list_edit.cpp ----
// The edit dialog for the element at view index `idx` (modal, returns at once).
void open_edit_dialog(ListState& s, std::size_t idx);

// ---- list_actions.cpp ----
void delete_selected_words(ListState& s);
void export_texts(ListState& s);
void delete_all_texts(ListState& s);

// ---- shared by the writers ----
// Runs fn(). An ordinary Python exception it raises (a failed read or write)
// is shown as "エラー" with `prefix` and the error's text over `parent`
// (None: no parent) and false is returned; anything else propagates.
template <class F>
bool run_reporting(const std::string& prefix, py::handle parent, F&& fn) {
    std::optional<std::string> error = common::error_text_of(std::forward<F>(fn));
    if (error) common::tk::show_error("エラー", prefix + *error, parent);
    return !error;
}

}  // namespace list_window
