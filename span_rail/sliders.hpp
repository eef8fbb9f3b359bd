// The three classes of span_rail, each built at import.
#pragma once

#include "common/py.hpp"

namespace span_rail {

// Builds the classes; the two sliders derive from `canvas_cls` (tkinter.Canvas).
py::object define_span_rail(py::object canvas_cls);
py::object define_spinbox_proxy();
py::object define_single_slider(py::object canvas_cls);

}  // namespace span_rail
