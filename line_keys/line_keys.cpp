// Module line_keys: the kana row lookup shared with the line library, the
// line button window's styles and tooltip, and the window's entry point.
#include "line_keys.hpp"

#include <string>
#include <unordered_map>

namespace {

// The kana rows in their order: row key, then the characters mapped to it.
// The は/ば/ぱ columns share the key "ぱ"; "ん" has no entry: get_kana_row
// only accepts it as the whole argument.
constexpr std::pair<const char32_t*, const char32_t*> kRows[] = {
    {U"あ", U"あいうえおぁぃぅぇぉゔヴ"},
    {U"か", U"かきくけこゕがぎぐげご"},
    {U"さ", U"さしすせそざじずぜぞ"},
    {U"た", U"たちつてとっだぢづでど"},
    {U"な", U"なにぬねの"},
    {U"ぱ", U"はひふへほばびぶべぼぱぴぷぺぽ"},
    {U"ま", U"まみむめも"},
    {U"や", U"やゆよゃゅょ"},
    {U"ら", U"らりるれろ"},
    {U"わ", U"わゐゑをゎ"},
};

// One character -> its kana row key.
const std::unordered_map<char32_t, std::u32string>& row_map() {
    static const std::unordered_map<char32_t, std::u32string> map = [] {
        std::unordered_map<char32_t, std::u32string> m;
        for (const auto& [key, chars] : kRows)
            for (const char32_t* c = chars; *c; ++c) m.emplace(*c, key);
        return m;
    }();
    return map;
}

}  // namespace

namespace {
// The rule of get_kana_row on the first character and the length.
char32_t row_of(char32_t first, std::size_t length) {
    auto it = row_map().find(first);
    if (it != row_map().end()) return it->second[0];
    if (length == 1 && first == U'ん') return first;
    return 0;
}
}  // namespace

py::object get_kana_row(py::handle initial) {
    if (!common::truthy(initial)) return py::none();
    py::object text = common::require_str(initial, "initial");
    // Only the first character and the length matter: no copy of the text.
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text.ptr());
    if (n < 1) return py::none();
    const char32_t row = row_of(static_cast<char32_t>(PyUnicode_READ_CHAR(text.ptr(), 0)), static_cast<std::size_t>(n));
    if (row == 0) return py::none();
    return common::from_u32(row);
}

char32_t kana_row_of(std::u32string_view initial) {
    if (initial.empty()) return 0;
    return row_of(initial[0], initial.size());
}


PYBIND11_MODULE(line_keys, m) {
    m.doc() = "Line button window and the kana row lookup";
    // The lookup table itself, character -> row key, for reading.
    py::dict table;
    for (const auto& [key, chars] : kRows)
        for (const char32_t* c = chars; *c; ++c) table[common::from_u32(*c)] = common::from_u32(key);
    m.attr("_row_map") = table;
    m.def("get_kana_row", &get_kana_row, py::arg("initial"),
          "Kana row key (あ か さ た な ぱ ま や ら わ ん) of the first character, or None.");
    define_line_keys_styles(m);
    define_line_keys_window(m);
    define_layout_test_module(m);
}
