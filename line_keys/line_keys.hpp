// Shared declarations of module line_keys.
#pragma once

#include "common/py.hpp"
#include "common/tk.hpp"

#include <string_view>

// Registers the class ToolTip and _setup_styles() (styles.cpp).
void define_line_keys_styles(py::module_& m);

// Switches the themed widgets of the application to "clam" and registers the
// rating styles Star0 … Star5, StarDisabled and StarHover (".TButton").
// `master` is the Tk window whose style database is used (None: the default
// root).
void setup_styles(py::handle master);

// line_keys.ToolTip(widget, text): the window's own tooltip, shown at once
// below the widget while the pointer is over it.
py::object attach_tooltip(py::handle widget, py::handle text);

// Registers show_line_keys_window(app) (window.cpp).
void define_line_keys_window(py::module_& m);

// The private submodule line_keys._layout: the window's arithmetic for tests
// (layout_module.cpp).
void define_layout_test_module(py::module_& m);
