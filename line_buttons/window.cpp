// The line button window. Not built yet: the entry point tells the user so.
#include "line_keys.hpp"

void define_line_keys_window(py::module_& m) {
    m.def(
        "show_line_keys_window",
        [](py::object app) { common::tk::show_not_available(app); },
        py::arg("app"));
}
