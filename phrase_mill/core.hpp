// Engine internals shared by the engine's own source files: the module's
// lookups, the rule files, word splitting, library entries and placeholder
// resolution as plain C++ functions, so the generation pipeline can call them
// without going through Python.
#pragma once

#include "mill.hpp"

#include "common/library.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// One element of the line library as read from a well-formed file: a line
// library entry (an object) or a bare string. Its texts are spans of the
// library's character store; a field that is missing or null is unset.
struct Span {
    uint32_t off = 0, len = 0;
    bool set = false;
};

struct Entry {
    bool bare = false;  // a bare string element: `text` holds it
    Span text, initial, vowel, last_vowel;
    long long star = 3;
};

struct Entries {
    std::u32string chars;  // every text of the entries, one after the other
    std::vector<Entry> list;
    std::u32string_view view(const Span& s) const { return std::u32string_view(chars).substr(s.off, s.len); }
};

// The elements of the line library: either the entries made as the file was
// read (`entries` set), or a Python sequence of elements (`items`), as
// Python callers pass them and as json.load gives them for files whose
// elements the entries do not carry.
struct Library {
    py::object items;
    std::shared_ptr<const Entries> entries;
    // Why the file could not be read (a str), or null when it could.
    py::object error{};
    bool empty() const;
    // Raises the user error "テキストデータを読み込めません: <reason>" when the
    // file could not be read; does nothing otherwise.
    void require_readable() const;
};

// The library as the last read found it: the file, the lines the library
// reader read (its text) and the entries made of them.
struct LibraryCache {
    std::string path;
    std::shared_ptr<const common::library::Lines> lines;
    std::shared_ptr<Entries> entries;
};

// The engine's reading of the line library file, through the one library
// reader (common/library.hpp): the entries made straight from the elements
// as they are read, when the C++ parser takes the file and every element is
// a plain entry or string; else the elements as json.load gives them. A
// missing file, or one holding nothing but JSON's white space, is an empty
// library. A file that cannot be opened, read, decoded or parsed, or that
// holds no array, is an empty library with `error` set: whatever needs the
// library reports it (require_readable), the rest goes on as with an empty
// one. With a `cache`, a file that holds exactly the text the cache was
// filled from (compared piece by piece as it is read) gives the cached
// entries, unparsed; a read that makes entries fills the cache.
Library read_entries(py::handle path, LibraryCache* cache = nullptr);

// ---- naming a library element in an error ---------------------------------------------
// Characters of a text (or of an element's JSON form) that an error shows.
constexpr size_t kEntryHeadLength = 20;
// "テキストデータの 12 件目「かさをさしたねこ」": an element named by its
// position in the library (from 1) and the start of its text; an element
// without a text of its own is shown by the start of its JSON form. Longer
// texts are cut with "…"; a lone surrogate shows as U+FFFD.
py::str entry_label(size_t position, py::handle element);
// The start of a value's JSON form (its repr() when JSON cannot show it), as
// an error quotes a field: "null", "\"4\"", "NaN".
std::string json_head(py::handle value);
// The user error "<entry_label><problem>".
[[noreturn]] void raise_entry_error(size_t position, py::handle element, const std::string& problem);
// Whether a text holds a lone surrogate (a "\ud800" escape another program
// wrote into the library): UTF-8 cannot carry it, so no window can show or
// save a text holding one.
bool holds_lone_surrogate(std::u32string_view text);
// The user error for a generated text holding a lone surrogate: names the
// library file (`path`) and the first entry whose text holds one, e.g.
// "テキストデータの 3 件目「い�ぬ」のテキストに UTF-8 で扱えない文字があります
// （texts.json を直してください）".
[[noreturn]] void raise_unshowable_text(const Library& lib, py::handle path);

// What process_placeholder gives: a single string (`is_list` false, one
// element in `words`) or a list of strings. A library element that would
// become a candidate but cannot be used (no text, a text or element that is
// no string, a star that is no number or cannot be weighed) raises the user
// error of raise_entry_error before any draw.
struct Resolved {
    bool is_list = false;
    std::vector<py::object> words;
    // The library position (from 1) and element of the first candidate whose
    // text is empty, when the candidates held one: a pick that gave "" then
    // picked that text rather than finding nothing.
    size_t empty_text_position = 0;
    py::object empty_text_element;
};

Resolved process_placeholder(py::str word, const Library& lib);
// None when nothing can be picked.
py::object resolve_placeholder_once(py::str word, const Library& lib, py::handle min_star);

std::u32string normalize_for_search(std::u32string_view text);
// TypeError "expected string or bytes-like object, got '<type>'": what the
// search normalisation's regular expression raises for a text that is no string.
[[noreturn]] void raise_not_text(PyObject* obj);

}  // namespace engine
