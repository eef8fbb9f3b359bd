// Module prefs_ledger: the settings store (first version: keeps nothing yet).
#include "common/pyclass.hpp"
#include "common/tk.hpp"

struct PrefsLedger {};

PYBIND11_MODULE(prefs_ledger, m) {
    py::class_<PrefsLedger> cls(m, "PrefsLedger", py::dynamic_attr());
    common::def_attr_init(
        cls,
        +[](py::object self, py::object app, py::object settings_file) {
            self.attr("app") = app;
            self.attr("settings_file") = settings_file;
        },
        py::arg("app"), py::arg("settings_file"));
    cls.def("load_settings", [](py::object) {});
    cls.def("save_settings", [](py::object) {});
    cls.def("get_window_geometry", [](py::object, py::object, py::object fallback) { return fallback; },
            py::arg("name"), py::arg("default"));
    cls.def("save_window_size", [](py::object, py::object, py::object) {}, py::arg("name"), py::arg("window"));
    cls.def("open_settings_window", [](py::object self) {
        common::tk::show_info("情報", "この画面はまだ使えません", py::getattr(self.attr("app"), "root", py::none()));
    });
}
