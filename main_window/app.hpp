// The main window object. BabbloryApp keeps all of its state as Python
// attributes (the other windows and the settings store work through them),
// so the C++ side works on `py::object self`.
#pragma once

#include "common/py.hpp"

struct BabbloryApp {};
using AppClass = py::class_<BabbloryApp>;

// ---- construction: babblory.cpp and the settings-section files ----------
// The constructor builds, in order, the settings sections, then calls
// build_direct_input_area and build_generate_area with the content frame.

// ---- behaviour: input area, generate action, output, rules window -------
// "直接入力" section with the insert buttons (packed into `parent`).
void build_direct_input_area(py::object self, py::object parent);
// Generate button, output box, window button row and flow button row.
void build_generate_area(py::object self, py::object parent);
// Registers show_babblory, the input box methods, the replacement rules
// window and _get_step_states on the class.
void define_behaviour_methods(AppClass& cls);
