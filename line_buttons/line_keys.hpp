// Shared declarations of module line_keys.
#pragma once

#include "common/py.hpp"
#include "common/tk.hpp"

// get_kana_row(initial): the kana row key of the first character, or None.
py::object get_kana_row(py::handle initial);

// Registers show_line_keys_window(app) (window.cpp).
void define_line_keys_window(py::module_& m);
