// Small helpers shared by the behaviour side of the main window (input
// area, generate action, output area, replacement rules window).
#pragma once

#include "app.hpp"

#include <string>

namespace behaviour {

using common::truthy;

// The text of a percentage such as "50%": every "%" at its end removed,
// the rest read by int().
py::object percent_value(py::handle text);

// Lets the output box colour the words of each generation around its view;
// its yscrollcommand goes to `scroll_set` through it (generate.cpp).
void attach_output_colours(py::handle box, py::object scroll_set);

// The input box methods registered on the class (input_area.cpp).
void define_input_methods(AppClass& cls);
// show_babblory and _get_step_states (generate.cpp).
void define_generate_methods(AppClass& cls);
// open_replacements_window (rules_window.cpp).
void define_replacement_methods(AppClass& cls);
// The private submodule `_rules_file` through which tests reach the rules
// file's reading, writing and merging without a window (rules_window.cpp):
// parse(text) gives (source, target, enabled, probability) tuples;
// merge(read, window, now) takes three file texts (what the window read,
// its rows, the file now) and gives the text a save writes.
void define_rules_file_module(py::module_& m);

}  // namespace behaviour
