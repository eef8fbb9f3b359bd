// Shared between the bulk replacement window (replace_window.cpp) and its
// confirmation dialog (replace_confirm.cpp).
#pragma once

#include "lore_shelf.hpp"

// The replacement confirmation dialog ("置換確認"), modal over `parent`: one
// row per candidate (a mapping whose "original" and "new_text" it shows),
// before on the left, after on the right; a right click on a row excludes it
// or takes it back. Waits until the dialog closes and returns the list of the
// candidates not excluded (the objects passed in, in their order; empty when
// every row is excluded), or None when the user cancels or closes it.
// Only the rows near the view exist as widgets, so any number of candidates
// opens at once and every row stays reachable by scrolling.
py::object confirm_replacements(py::object parent, py::object candidates);
