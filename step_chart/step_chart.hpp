// Shared declarations of module step_chart, the flow diagram window.
#pragma once

#include "common/py.hpp"

// FLOW_STEPS as Python data: a list of one dict per row with the keys
// step, title, section, details (a list), color, outline and, on the rows
// that have one, note (steps_py.cpp).
py::list flow_steps_data();
// The private submodule `_layout`: box height, row stacking, panel text
// shortening and the layout constants, without a display (steps_py.cpp).
void define_layout(py::module_& m);
// _trunc with its defaults (150 code points) on a Python text (steps_py.cpp).
py::str trunc_text(py::handle text);

// Writes `after` into the empty, editable text widget `wa`, marking what
// changed against `before` character by character: text added or replaced
// gets the tag "changed", text removed is inserted at the place of its
// removal with the tag "deleted" (struck through), the rest stays untagged.
// Both texts must be str (TypeError otherwise). (marking.cpp)
void apply_after_diff(py::handle wa, py::handle before, py::handle after);

// Opens the flow diagram window for the main window `app`, or raises the
// one already open (app.step_chart_win). The window carries
// update_step_texts(step_texts) and update_step_states(states); it fills
// its panels from app.last_step_texts when there are any. The caller pushes
// the step switch states. (step_chart_window.cpp)
void open_step_chart_window(py::object app);
