// The randomiser window. Not built yet: the entry point tells the user so.
#include "knob_shaker.hpp"

void define_window_methods(KnobShakerClass& cls) {
    cls.def(
        "open_window",
        [](py::object self, py::object app) {
            common::tk::show_info("情報", "この画面はまだ使えません", py::getattr(app, "root", py::none()));
        },
        py::arg("app"));
}
