// Putting a library line into the main window's direct-input box: the one
// rule the line button window and the list window share for a click.
#pragma once

#include "common/py.hpp"

#include <string>

namespace common::input_box {

// What a click appends to a box holding `content`: the line without its
// trailing spaces, tabs, carriage returns, line feeds and ideographic spaces
// (leading ones stay). With `trailing_space`, one space follows it, and one
// goes in front when the box holds a character that is not white space
// (Python's str.isspace) and does not end with a space, an ideographic space,
// a tab or a line feed (a carriage return is no such ending).
std::u32string insertion(const std::u32string& content, const std::u32string& line, bool trailing_space);

// The click itself on the main window `app`: its placeholder hidden first
// (`_input_hide_placeholder`), then insertion() of `line` after the content
// of `app.input_text`, with the trailing-space switch
// (`app.insert_trailing_space_var`) read now, inserted at the end.
void append_line(py::handle app, const std::u32string& line);

}  // namespace common::input_box
