// The state of one line library list window and the operations its files
// share: list_window.cpp (building, modes, loading and filters),
// list_rows.cpp (the virtual rows, ratings, copy and word click),
// list_edit.cpp (the edit dialog) and list_actions.cpp (delete selected,
// export, delete all).
//
// The window's copy of the library is `lines`, exactly as last read from
// texts.json (as plain data: an element becomes a Python object only when a
// row, an action or a dialog needs it); `filtered` holds positions in it. A
// library element is named by its position in `lines`: within one load that
// tells apart entries with equal text, and a reload carries a pick over only
// to the same element of the new library (or empties the picks), so a
// position never outlives its load.
#pragma once

#include "list_model.hpp"
#include "lore_shelf.hpp"

#include "common/library.hpp"
#include "common/library_news.hpp"
#include "common/row_list.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace list_window {

constexpr int kRowHeight = 30;
constexpr int kOverscan = 3;   // rows kept filled beyond each end of the view

// What a pool row of the list shows now, so a fill configures only what
// differs: the Tk paths of its widgets, its colour and its rating.
struct RowLook {
    py::str frame, stars, info, word;
    std::array<py::str, 5> star;     // star buttons of ratings 1 to 5
    const char* colour = nullptr;    // nullptr: nothing shown yet
    long long rating = -1;
};

// What the filters and the sort need of each element of `lines` (list_window.cpp).
class EntryKeys;

struct ListState : common::tk::WindowState {
    py::object shelf, app;
    py::object delete_mode_var, edit_mode_var;
    std::vector<std::size_t> delete_selection;   // positions in lines, in picking order
    std::array<py::object, list_model::kRowCount> row_vars, row_buttons;
    std::array<py::object, list_model::kStarCount> star_vars, star_buttons;
    std::shared_ptr<const common::library::Lines> lines = std::make_shared<common::library::Lines>();
    std::shared_ptr<EntryKeys> keys;             // of lines, element by element (null before the first load)
    std::vector<std::size_t> filtered;           // positions in lines, in list order
    py::object mode_label, delete_btn, edit_check, count_label;
    py::object reload;                           // reload_if_changed as a callable for other windows
    // The rows: a pool of row widgets on the common row list, filled again
    // as the view moves; looks[k] is what pool row k shows.
    common::tk::RowList rows;
    std::vector<RowLook> looks;
    py::object tcl_call;                         // the interpreter's call, for the fills
    // Tcl commands made once per window for the rows' stars, word clicks and
    // copies; a row's bindings name its pool row (see make_row).
    std::string star_cmd, click_cmd, copy_cmd;
    // The Tcl command of the toasts' fade steps and each fading toast's
    // pending step (toast path -> after id).
    std::string fade_cmd;
    std::map<std::string, std::string> fade_ids;
    // Keeps the rows, the stars and the action buttons from acting on a view
    // older than the file (library_news.hpp).
    common::library::ViewGuard view;
};

// ---- list_window.cpp ----
// Reads texts.json afresh, filters, sorts, empties the picks, removes every
// built row, moves the view to the top, draws the rows at idle time and
// updates the count line. A read failure is shown ("エラー") and changes
// nothing; once the window is gone it does nothing. True when the list was
// shown anew.
bool load_list(ListState& s);
// load_list over the library as the writer just wrote it (what reading the
// file again would give), so an action's reload costs no second read;
// null: load_list itself. With keep_view the view stays where it is (as far
// as the new list reaches) instead of going back to the top, and the picks
// of elements the new library holds as they were stay picked.
bool show_library(ListState& s, std::shared_ptr<const common::library::Lines> written, bool keep_view = false);
// The list's own catching up after a write found its entry gone
// (apply_reporting's on_gone): load_list, and the sentence the box then
// ends with, that the list was read again ("" when the read failed, which
// said so itself).
std::string reload_after_gone(ListState& s);
// Element `pos` of lines changed in place (a star click): its key follows.
void rekey(ListState& s, std::size_t pos);
void update_delete_btn_state(ListState& s);

// ---- list_rows.cpp ----
// The library element at position `pos` of lines, as json.load gives it, or
// None past its end.
py::object element_at(const ListState& s, std::size_t pos);
// The element shown at view index `idx`, or None past the end of the list.
py::object shown_element(const ListState& s, std::size_t idx);
using common::displayable;   // what a row shows of a text
// The text a row shows, copies, inserts and edits: an object's "text" or a
// bare string itself, displayable; "" for anything else.
py::str word_text(py::handle element);
// The rating of an element as the list shows and filters it.
long long star_of(py::handle element);

// Makes the rows' Tcl commands and the row list in `parent` (packed to
// fill it); called once when the window opens, before the first load.
void build_rows(ListState& s, py::handle parent);
// The list was loaded afresh: every row shows its new element, the view is
// back at the top (with keep_view: where it was, as far as the list reaches).
void show_rows(ListState& s, bool keep_view = false);
// The picks were emptied: every row shows its colour again.
void refill_rows(ListState& s);

// ---- list_edit.cpp ----
// The edit dialog for the element at view index `idx` (modal, returns at once).
void open_edit_dialog(ListState& s, std::size_t idx);

// ---- list_actions.cpp ----
void delete_selected_words(ListState& s);
void export_texts(ListState& s);
void delete_all_texts(ListState& s);

}  // namespace list_window
