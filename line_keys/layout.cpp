// The line button window's arithmetic (layout.hpp): filters, sections, the
// rows of the button list and the section under a point.
#include "layout.hpp"

#include <algorithm>

namespace line_keys {

// The clamp runs on the wide value before narrowing, so a star of 4294967297 gives 5 instead of
// wrapping to 1. The result is later used unchecked as an array index.
int clamp_rating(long long star) { return static_cast<int>(std::clamp<long long>(star, 0, 5)); }

Filter parse_filter(const std::u32string& key) {
    if (key.empty()) return {Filter::Kind::All, 0};
    // Tested before the length rule below: this key has two characters and would otherwise become
    // row 0, which matches nothing.
    if (key == U"記号") return {Filter::Kind::NoRow, 0};
    // A longer key is no row key: row 0 with kind Row matches nothing.
    return {Filter::Kind::Row, key.size() == 1 ? key[0] : 0};
}

bool passes(const Line& line, const Filter& filter) {
    switch (filter.kind) {
        case Filter::Kind::All:
            return true;
        case Filter::Kind::NoRow:
            return line.row == 0;
        case Filter::Kind::Row:
            // Lines without a kana row also hold 0, so without the first test an unknown key would
            // show them.
            return filter.row != 0 && line.row == filter.row;
    }
    return false;
}

std::array<std::size_t, kRatings> count_by_rating(const std::vector<Line>& lines, const Filter& filter) {
    std::array<std::size_t, kRatings> counts{};
    for (const Line& line : lines)
        if (passes(line, filter)) ++counts[static_cast<std::size_t>(line.rating)];
    return counts;
}

Sections build_sections(const std::vector<Line>& lines, const Filter& filter) {
    Sections sections;
    // Numbers go in ascending, so the stable sort leaves equal keys in library order. They point
    // into this exact `lines`; once it is replaced, the sections must be built again.
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (passes(lines[k], filter)) sections[static_cast<std::size_t>(lines[k].rating)].push_back(k);
    for (auto& list : sections)
        std::stable_sort(list.begin(), list.end(),
                         [&lines](std::size_t a, std::size_t b) { return sorts_before(lines[a], lines[b]); });
    return sections;
}

bool label_is_cut(const std::u32string& text) { return text.size() > kLabelMax; }

std::u32string button_label(const std::u32string& text) {
    std::u32string label(text.data(), std::min(text.size(), kLabelMax));
    if (label_is_cut(text)) label.push_back(U'…');
    return label;
}

// Further text lines of a label (the line feeds among the characters it
// shows), counted in place: this runs for every line of the library.
std::uint8_t label_breaks(const std::u32string& text) {
    // Stops where the label is cut: in "ab\ncdefg\nh" the second line feed is the ninth character,
    // so the result is 1. At most kLabelMax can be counted, which fits the narrow return type.
    const auto shown = text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), kLabelMax));
    return static_cast<std::uint8_t>(std::count(text.begin(), shown, U'\n'));
}

// Rows touch without gaps, each top being the previous top plus height. With the default metrics
// and five one-line ☆5 lines, the header takes 0 to 24, button rows start at 24 and 61, and the ☆4
// row starts at 98 with its frame at 106.
Layout lay_out(const Sections& sections, const std::vector<Line>& lines, const Metrics& metrics) {
    Layout layout;
    int y = 0;
    // Signed on purpose: the loop ends when rating reaches -1.
    for (int rating = kRatings - 1; rating >= 0; --rating) {
        const auto r = static_cast<std::size_t>(rating);
        Row header;
        header.kind = Row::Kind::Header;
        header.rating = rating;
        header.top = y;
        header.pad_top = layout.rows.empty() ? kHeaderPadFirst : kHeaderPadLater;
        header.height = header.pad_top + metrics.header + kHeaderPadBelow;
        layout.header_top[r] = y + header.pad_top;
        // Taken before the push, so the size is the header's own row number.
        layout.header_row[r] = layout.rows.size();
        layout.rows.push_back(header);
        y += header.height;
        const auto& list = sections[r];
        for (std::size_t first = 0; first < list.size(); first += kCols) {
            Row row;
            row.kind = Row::Kind::Buttons;
            row.rating = rating;
            row.first = first;
            row.count = std::min<std::size_t>(kCols, list.size() - first);
            int extra = 0;
            // The label with the most line feeds sets the height of the whole row.
            for (std::size_t i = first; i < first + row.count; ++i) extra = std::max(extra, static_cast<int>(lines[list[i]].breaks));
            row.top = y;
            row.height = kButtonPad + metrics.button + extra * metrics.extra_line + kButtonPad;
            layout.rows.push_back(row);
            y += row.height;
        }
    }
    layout.height = y;
    return layout;
}

std::optional<int> section_at(std::vector<std::pair<long long, int>> tops, long long y) {
    if (tops.empty()) return std::nullopt;
    // Pairs sort by top, then rating, so of two equal tops the higher rating wins. The loop can
    // stop at the first top below the point.
    std::sort(tops.begin(), tops.end());
    std::optional<int> found;
    for (const auto& [top, rating] : tops) {
        if (top > y) break;
        found = rating;
    }
    return found;
}

}  // namespace line_keys
