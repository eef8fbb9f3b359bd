// The click insertion into the main window's input box (input_box.hpp).
#include "common/input_box.hpp"

#include "common/settings.hpp"

#include <algorithm>

namespace common::input_box {

namespace {
bool is_stripped(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\u3000'; }
// Unlike the set above it lacks the carriage return, so content ending in one still gets a space.
bool is_separating_end(char32_t c) { return c == U' ' || c == U'\u3000' || c == U'\t' || c == U'\n'; }
// Whether `s` holds anything but white space, as str.strip() would tell.
bool has_text(const std::u32string& s) {
    return std::any_of(s.begin(), s.end(), [](char32_t c) { return !Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(c)); });
}
}  // namespace

// With trailing_space, content "a" and line "b \n" give " b "; without it the result is "b",
// whatever the content.
std::u32string insertion(const std::u32string& content, const std::u32string& line, bool trailing_space) {
    // Leading blanks stay; a line of blanks alone shrinks to nothing.
    std::size_t end = line.size();
    while (end > 0 && is_stripped(line[end - 1])) --end;
    if (!trailing_space) return line.substr(0, end);
    std::u32string out;
    // has_text is false for empty content, which keeps back() from being called on it.
    if (has_text(content) && !is_separating_end(content.back())) out += U' ';
    out.append(line, 0, end);
    out += U' ';
    return out;
}

// Reading to "end-1c" leaves out the newline Tk keeps last, which would otherwise pass for a
// separator.
void append_line(py::handle app, const std::u32string& line) {
    app.attr("_input_hide_placeholder")();
    py::object box = app.attr("input_text");
    std::u32string content = to_u32(box.attr("get")("1.0", "end-1c"));
    bool trailing_space = truthy(settings::value(app, settings::get(settings::Id::InsertTrailingSpace)));
    box.attr("insert")("end", from_u32(insertion(content, line, trailing_space)));
}

}  // namespace common::input_box
