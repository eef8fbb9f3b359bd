// The private submodule line_keys._layout: the line button window's
// arithmetic (layout.hpp) reachable from tests without a display.
#include "layout.hpp"
#include "line_keys.hpp"

#include "common/kana_row.hpp"

#include <set>

using namespace pybind11::literals;

namespace {

using namespace line_keys;

// lines: (rating, initial or None, text) per line, in library order; the
// texts and initials are kept in `texts` and `initials`.
std::vector<Line> plain_lines(py::handle items, std::vector<std::u32string>& texts,
                              std::set<std::u32string>& initials) {
    std::vector<Line> lines;
    for (py::handle item : items) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(item);
        Line line;
        line.index = static_cast<std::uint32_t>(lines.size());
        line.rating = static_cast<std::int8_t>(clamp_rating(common::require_ll(t[0], "rating")));
        if (!t[1].is_none()) {
            std::u32string initial = common::to_u32(common::require_str(t[1], "initial"));
            line.row = common::kana::kana_row_of(initial);
            if (!initial.empty()) line.sort_key = &*initials.insert(std::move(initial)).first;
        }
        texts.push_back(common::to_u32(common::require_str(t[2], "text")));
        line.breaks = label_breaks(texts.back());
        lines.push_back(line);
    }
    return lines;
}

// The rows of the list: ("header", rating, top, height) and
// ("buttons", rating, [labels], top, height).
py::list layout_rows(py::handle items, const std::string& filter, int header, int button, int extra_line) {
    std::vector<std::u32string> texts;
    std::set<std::u32string> initials;
    std::vector<Line> lines = plain_lines(items, texts, initials);
    Sections sections = build_sections(lines, parse_filter(common::u32(filter)));
    Layout layout = lay_out(sections, lines, Metrics{header, button, extra_line});
    py::list rows;
    for (const Row& row : layout.rows) {
        if (row.kind == Row::Kind::Header) {
            rows.append(py::make_tuple("header", row.rating, row.top, row.height));
            continue;
        }
        py::list labels;
        for (std::size_t i = row.first; i < row.first + row.count; ++i)
            labels.append(common::from_u32(button_label(texts[lines[sections[static_cast<std::size_t>(row.rating)][i]].index])));
        rows.append(py::make_tuple("buttons", row.rating, labels, row.top, row.height));
    }
    return rows;
}

}  // namespace

void define_layout_test_module(py::module_& m) {
    py::module_ sub = m.def_submodule("_layout", "The line button window's arithmetic, for tests");
    sub.def("layout_rows", &layout_rows, "lines"_a, "filter"_a = "", "header"_a = 21, "button"_a = 31,
            "extra_line"_a = 15);
    sub.def("section_at", [](std::vector<std::pair<long long, int>> tops, long long y) {
        return section_at(std::move(tops), y);
    });
}
