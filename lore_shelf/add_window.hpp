// Shared between the add-lines window (add_window.cpp) and its word
// confirmation dialog (add_confirm.cpp).
#pragma once

#include "common/py.hpp"

#include <string>

// The word confirmation dialog: one numbered, editable row per word (Return
// splits a row at the cursor, Delete at the end of a row joins the next one,
// a right click excludes a row, the header's replace group replaces one or
// two characters in every row). Modal over `parent` (the add-lines window):
// transient to it, holding the input grab; returns when the dialog is gone.
// Returns the trimmed, non-empty texts of the rows not excluded, in row order
// (possibly an empty list) for "はい", None for "いいえ" and for closing the
// window by the title bar or together with `parent`.
py::object show_word_confirm_dialog(py::handle parent, const std::string& title, const std::string& message,
                                    py::handle words);
