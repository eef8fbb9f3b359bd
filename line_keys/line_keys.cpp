// Module line_keys: the kana row lookup (common/kana_row.hpp), the line
// button window's styles and tooltip, and the window's entry point.
#include "line_keys.hpp"

#include "common/kana_row.hpp"

PYBIND11_MODULE(line_keys, m) {
    m.doc() = "Line button window and the kana row lookup";
    // The lookup table itself, character -> row key, for reading.
    py::dict table;
    for (const auto& [key, chars] : common::kana::kRows)
        for (const char32_t* c = chars; *c; ++c) table[common::from_u32(*c)] = common::from_u32(key);
    m.attr("_row_map") = table;
    m.def("get_kana_row", &common::kana::get_kana_row, py::arg("initial"),
          "Kana row key (あ か さ た な ぱ ま や ら わ ん) of the first character, or None.");
    define_line_keys_styles(m);
    define_line_keys_window(m);
    define_layout_test_module(m);
}
