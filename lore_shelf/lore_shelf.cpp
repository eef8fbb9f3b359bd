// Module lore_shelf: the line library store object LoreShelf and its windows.
#include "lore_shelf.hpp"

#include "common/kana_row.hpp"
#include "common/py.hpp"
#include "common/pyclass.hpp"

PYBIND11_MODULE(lore_shelf, m) {
    m.doc() = "Line library store and its windows";
    // Loaded with the module, unconditionally: without the reading analysis
    // the library windows cannot work.
    m.attr("get_initial_info_final") = py::module_::import("yomiwell").attr("get_initial_info_final");
    // The windows call the kana row lookup in C++; this is it for Python, as
    // line_keys.get_kana_row is.
    m.def("get_kana_row", &common::kana::get_kana_row, py::arg("initial"),
          "Kana row key (あ か さ た な ぱ ま や ら わ ん) of the first character, or None.");

    LoreShelfClass cls(m, "LoreShelf", py::dynamic_attr());
    // The constructor only keeps the main window object: it reads no file
    // and opens no window.
    common::def_attr_init(
        cls, +[](py::object self, py::object app) { self.attr("app") = app; }, py::arg("app"));
    define_similarity(m, cls);
    py::list tags;
    for (const char* t : common::kNameTags) tags.append(t);
    cls.attr("_FIXED_REPLACE_TARGETS") = tags;
    cls.attr("_CUSTOM_RULE_COUNT") = 6;
    define_list_window(cls);
    define_add_window(cls);
    define_similarity_check(cls);
    define_bulk_replace(cls);
}
