// The kana row lookup of kana_row.hpp.
#include "common/kana_row.hpp"

#include <unordered_map>

namespace common::kana {

namespace {
// One character -> its kana row key.
const std::unordered_map<char32_t, char32_t>& row_map() {
    static const std::unordered_map<char32_t, char32_t> map = [] {
        std::unordered_map<char32_t, char32_t> m;
        for (const auto& [key, chars] : kRows)
            for (const char32_t* c = chars; *c; ++c) m.emplace(*c, key[0]);
        return m;
    }();
    return map;
}
}  // namespace

char32_t row_of(char32_t first, std::size_t length) {
    auto it = row_map().find(first);
    if (it != row_map().end()) return it->second;
    if (length == 1 && first == U'ん') return first;
    return 0;
}

char32_t kana_row_of(std::u32string_view initial) {
    if (initial.empty()) return 0;
    return row_of(initial[0], initial.size());
}

py::object get_kana_row(py::handle initial) {
    if (!truthy(initial)) return py::none();
    py::object text = require_str(initial, "initial");
    // Only the first character and the length matter: no copy of the text.
    const Py_ssize_t n = PyUnicode_GET_LENGTH(text.ptr());
    if (n < 1) return py::none();
    const char32_t row = row_of(static_cast<char32_t>(PyUnicode_READ_CHAR(text.ptr(), 0)), static_cast<std::size_t>(n));
    if (row == 0) return py::none();
    return from_u32(row);
}

}  // namespace common::kana
