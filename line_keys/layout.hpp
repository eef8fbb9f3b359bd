// The line button window's arithmetic, without Tk: the plain record of each
// library line, the row filter, the sections, the rows of the button list
// with their heights and positions, and the section under a point. The window (window.cpp) keeps this data
// for every line and creates widgets only for the rows near the view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace line_keys {

constexpr int kCols = 4;                  // COLS: line buttons per grid row
constexpr std::size_t kLabelMax = 8;      // BTN_LABEL_MAX: characters shown before the cut
constexpr int kDragThreshold = 6;         // DRAG_THRESHOLD: pixels along one axis that make a drag
constexpr int kRatings = 6;               // ☆0 … ☆5

// One library line (an object element of the window's snapshot) as plain
// data, kept small: a library holds a million of them. Its text stays in the
// snapshot (read when its button is shown); what the layout needs of it is
// here.
struct Line {
    // The initial when it is a non-empty text, else none (sorts first); the
    // string is kept by whoever made the lines (the window's set of initials).
    const std::u32string* sort_key = nullptr;
    std::uint32_t index = 0;    // position in the snapshot
    char32_t row = 0;           // kana row key, 0 for none (the row 記号)
    std::int8_t rating = 3;     // 0 … 5
    std::uint8_t breaks = 0;    // line feeds among the characters its button label shows
};

// Whether line a sorts before line b: by initial in code point order, none first.
inline bool sorts_before(const Line& a, const Line& b) {
    if (a.sort_key == b.sort_key || !b.sort_key) return false;
    return !a.sort_key || *a.sort_key < *b.sort_key;
}

// Line feeds among the characters the button label of `text` shows.
std::uint8_t label_breaks(const std::u32string& text);

// A star value held to 0 … 5.
int clamp_rating(long long star);

// The row filter: "" lets everything through, "記号" the lines without a
// kana row, a row key the lines of that row. Anything else lets nothing
// through.
struct Filter {
    enum class Kind { All, NoRow, Row } kind = Kind::All;
    char32_t row = 0;
};
Filter parse_filter(const std::u32string& key);
bool passes(const Line& line, const Filter& filter);

// How many lines of each rating pass the filter.
std::array<std::size_t, kRatings> count_by_rating(const std::vector<Line>& lines, const Filter& filter);

// The lines (numbers into `lines`) of each rating that pass the filter, by
// rating, each list sorted by sort key in code point order; the sort is
// stable, so lines with equal keys keep their library order.
using Sections = std::array<std::vector<std::size_t>, kRatings>;
Sections build_sections(const std::vector<Line>& lines, const Filter& filter);

// The label of a line button: the text when it has at most kLabelMax
// characters, else its first kLabelMax characters and "…".
std::u32string button_label(const std::u32string& text);
bool label_is_cut(const std::u32string& text);

// Pixel heights measured on the real widgets when the window opens.
struct Metrics {
    int header = 21;      // a section header frame
    int button = 31;      // a line button with a one-line label
    int extra_line = 15;  // each further line of a label that holds line feeds
};
constexpr int kHeaderPadFirst = 2;   // space above the ☆5 header
constexpr int kHeaderPadLater = 8;   // space above every later header
constexpr int kHeaderPadBelow = 1;
constexpr int kButtonPad = 3;        // space above and below a line button

// One row of the list: a section header, or up to kCols line buttons.
struct Row {
    enum class Kind { Header, Buttons } kind = Kind::Header;
    int rating = 0;
    std::size_t first = 0, count = 0;   // Buttons: their place in the section's list
    int top = 0, height = 0;            // content coordinates
    int pad_top = 0;                    // Header: space above the header frame
};

struct Layout {
    std::vector<Row> rows;
    int height = 0;                                   // the whole content
    std::array<int, kRatings> header_top{};           // top of each header frame
    std::array<std::size_t, kRatings> header_row{};   // row number of each header
};

// Sections ☆5 … ☆0 one below the other: each header, then its buttons
// kCols to a row. A section without lines is its header alone.
Layout lay_out(const Sections& sections, const std::vector<Line>& lines, const Metrics& metrics);

// The section under the height `y`, from the header tops as (top, rating):
// the last header, in order of top (then rating), whose top is at most y;
// nothing above the first header. The lowest section reaches down without
// limit.
std::optional<int> section_at(std::vector<std::pair<long long, int>> tops, long long y);

}  // namespace line_keys
