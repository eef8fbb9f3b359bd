// The main window's settings: one table of every setting the settings store
// keeps and the randomiser writes, with the attribute of the main window
// that holds it and how a value is written there.
#pragma once

#include "common/py.hpp"

#include <optional>
#include <string>
#include <vector>

namespace common::settings {

enum class Kind {
    RangeMin,   // SpinboxProxy of a range's lower end; `partner` is the upper end
    RangeMax,   // SpinboxProxy of a range's upper end (written with its RangeMin)
    SliderVar,  // StringVar linked to the SingleSlider "_sl_" + key
    TextVar,    // StringVar of a free text
    Entry,      // Entry field named `attr`
    Choice,     // StringVar key + "_var" holding one of `choices`
    Flag,       // BooleanVar key + "_var"
};

struct Setting {
    const char* key;
    Kind kind;
    const char* attr = nullptr;     // attribute on the main window; default: by kind
    const char* partner = nullptr;  // RangeMin: the key of the upper end
    std::vector<const char*> choices = {};
};

// Every setting, in the order of the main window's sections.
const std::vector<Setting>& table();
// The setting of `key`, or nullptr.
const Setting* find(const std::string& key);

// The main window's attribute that holds the setting: `attr`, else the key
// with "_var" for choices and flags, else the key itself.
std::string attribute(const Setting& s);
// That attribute of `app`, or None when it does not exist (yet).
py::object widget(py::handle app, const Setting& s);

// Writes one value the way the setting's widget takes it: a range end as a
// spinbox is written (delete 0..end, insert the number as text), a slider's
// variable through its slider when there is one (the slider takes only texts
// of its own list), other variables with set(), entry fields by replacing
// their whole text. Range ends should go through write_range.
void write(py::handle app, const Setting& s, py::handle value);

// Writes both ends of a range (`lower` is its RangeMin setting). Each end is
// held by the other end as it stands, so the end that moves away from the
// other goes first: with the handles at 3..7, 10..15 writes the upper end
// first, 1..2 the lower end first. The new range holds whatever the old one
// was. lo > hi are swapped first.
void write_range(py::handle app, const Setting& lower, long long lo, long long hi);

}  // namespace common::settings
