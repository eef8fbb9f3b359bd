// The parts of the test module _babblory_common_hooks, one submodule each,
// defined beside the module (common_hooks.cpp) and linked into it alone.
#pragma once

#include "common/py.hpp"

namespace common::hooks {

// `<parent>.window_kit`: the window skeleton's worked example (a counting
// window, a pooled row list, a question dialog), the busy cursor and the
// screen fitting (window_example.cpp).
void define_window_kit(py::module_& parent);

// `<parent>.json`: dumps(obj) -> str (lone surrogates as their escapes),
// loads(text) -> the value, or None when the parser leaves it to the
// interpreter (json_hooks.cpp).
void define_json(py::module_& parent);

// `<parent>.library`: the library reader and writer without a window:
// read(path) and apply(path, changes), a change being ("set", index, entry,
// field, value), ("rate", index, entry, star), ("replace", index, entry,
// value), ("delete", index, entry), ("append", entries) or ("append_new",
// entries); apply returns ("written", library) or ("gone", [numbers of the
// changes not found]). append_new(path, entries): one AppendNew change,
// returning (library written, [positions of the entries left out]). The
// counts over every module of the process (parse_count, library_texts,
// reset_text_peak: the reader's Watch, put on `sys` when the submodule is
// made), the element readers and apply_reporting (library_hooks.cpp).
void define_library(py::module_& parent);

// `<parent>.settings`: the main window's settings registry as plain rows and
// the widget lookup (settings_hooks.cpp).
void define_settings(py::module_& parent);

}  // namespace common::hooks
