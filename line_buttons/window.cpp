// The line button window. Not built yet: the entry point tells the user so.
#include "line_keys.hpp"

void define_line_keys_window(py::module_& m) {
    m.def(
        "show_line_keys_window",
        [](py::object app) {
            common::tk::show_info("情報", "この画面はまだ使えません", py::getattr(app, "root", py::none()));
        },
        py::arg("app"));
}
