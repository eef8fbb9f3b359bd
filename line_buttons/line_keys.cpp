// Module line_keys: the kana row lookup shared with the line library, and the
// line button window's entry point.
#include "line_keys.hpp"

#include <string>
#include <unordered_map>

namespace {

// One character -> its kana row key. The は/ば/ぱ columns share the key "ぱ";
// "ん" has no entry: get_kana_row only accepts it as the whole argument.
const std::unordered_map<char32_t, std::u32string>& row_map() {
    static const std::unordered_map<char32_t, std::u32string> map = [] {
        const std::pair<const char32_t*, const char32_t*> rows[] = {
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
        std::unordered_map<char32_t, std::u32string> m;
        for (const auto& [key, chars] : rows)
            for (const char32_t* c = chars; *c; ++c) m.emplace(*c, key);
        return m;
    }();
    return map;
}

}  // namespace

py::object get_kana_row(py::handle initial) {
    if (!py::bool_(py::reinterpret_borrow<py::object>(initial))) return py::none();
    std::u32string text = common::to_u32(common::require_str(initial, "initial"));
    auto it = row_map().find(text.front());
    if (it != row_map().end()) return common::from_u32(it->second);
    if (text == U"ん") return common::from_u32(text);
    return py::none();
}


PYBIND11_MODULE(line_keys, m) {
    m.doc() = "Line button window and the kana row lookup";
    m.def("get_kana_row", &get_kana_row, py::arg("initial"),
          "Kana row key (あ か さ た な ぱ ま や ら わ ん) of the first character, or None.");
    define_line_keys_window(m);
}
