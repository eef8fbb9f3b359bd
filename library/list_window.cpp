// The line library list window. Not built yet: the entry point tells the
// user so.
#include "lore_shelf.hpp"

void define_list_window(LoreShelfClass& cls) {
    cls.def("show_text_list_window", [](py::object self) { common::tk::show_not_available(py::getattr(self, "app")); });
}
