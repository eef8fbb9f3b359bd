// Engine internals shared by the engine's own source files: the module's
// lookups, the rule files, word splitting, library entries and placeholder
// resolution as plain C++ functions, so the generation pipeline can call them
// without going through Python.
#pragma once

#include "mill.hpp"

#include <optional>
#include <string>
#include <vector>

namespace engine {

// ---- module lookups -------------------------------------------------------------
// The phrase_mill module object (set while the module is imported).
py::handle module();
// get_initial_info_final as phrase_mill sees it: the module attribute of that
// name, looked up at each call (so it can be replaced), called on `text`.
py::object initial_info(py::handle text);
// Item `key` of an initial information record, or None when it is missing.
py::object info_item(py::handle info, const char* key);

// ---- text helpers -------------------------------------------------------------------
// str.strip() without arguments, on code points.
std::u32string strip(const std::u32string& s);
bool starts_with(const std::u32string& s, const std::u32string& prefix);

// ---- rule files -----------------------------------------------------------------------
struct Rule {
    py::str from_text;
    py::str to_text;
    bool enabled = true;
    py::object probability;  // the int as read (100 when missing or bad)
    long long percent = 100; // probability clamped into [-1, 101] for the draw test
};

std::vector<std::u32string> load_split_chars(const PhraseMill& mill);
// Every rule when `all` is set, else the enabled ones only.
std::vector<Rule> load_rules(const PhraseMill& mill, bool all);
py::str apply_replacements(const PhraseMill& mill, py::str text);

// ---- words and entries ------------------------------------------------------------------
std::vector<std::u32string> split_and_clean_text(const PhraseMill& mill, const std::u32string& text);
std::u32string get_last_vowel(const std::u32string& text);
std::u32string truncate_word(const std::u32string& word, long long max_length);

// ---- placeholders -------------------------------------------------------------------------
// Highest repeat count a suffix may give.
constexpr long long kMaxRepeatCount = 100;

// The elements of the line library, as a borrowed view of a Python sequence.
struct Library {
    py::object items;  // a list (or tuple) of elements
};

// What process_placeholder gives: a single string (`is_list` false, one
// element in `words`) or a list of strings. The elements are Python objects,
// normally strings; an any-line pick of an element that is neither a
// dictionary nor a string yields that element unchanged.
struct Resolved {
    bool is_list = false;
    std::vector<py::object> words;
};

Resolved process_placeholder(py::str word, const Library& lib);
// None when nothing can be picked.
py::object resolve_placeholder_once(py::str word, const Library& lib, py::handle min_star);

std::u32string normalize_for_search(const std::u32string& text);

}  // namespace engine
