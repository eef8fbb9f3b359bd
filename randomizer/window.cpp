// The randomiser window. Not built yet: the entry point tells the user so.
#include "knob_shaker.hpp"

void define_window_methods(KnobShakerClass& cls) {
    cls.def(
        "open_window",
        [](py::object self, py::object app) { common::tk::show_not_available(app); },
        py::arg("app"));
}
