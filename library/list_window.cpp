// The line library list window. Not built yet: the entry point tells the
// user so.
#include "lore_shelf.hpp"

void define_list_window(LoreShelfClass& cls) {
    cls.def("show_text_list_window", [](py::object self) {
        py::object root = py::getattr(py::getattr(self, "app"), "root", py::none());
        common::tk::show_info("情報", "この画面はまだ使えません", root);
    });
}
