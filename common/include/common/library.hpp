// The one writer of the line library (texts.json). Every window that changes
// the library goes through it: it reads the file as it is at write time,
// applies just this window's changes and rewrites the file atomically in the
// library's own form (json.dump(..., ensure_ascii=False, indent=2)). A line
// another window added after this one read the file is never lost.
//
// A change names its entry the way the window last saw it: the position in
// the window's copy and the element itself. In the file as read now, the
// entry is the element at that position when it is equal (Python ==) to the
// window's one, else the first equal element not claimed by another change of
// the same write. An entry found nowhere makes the whole write "gone":
// nothing is written.
#pragma once

#include "common/json.hpp"
#include "common/py.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace common::library {

struct Change {
    enum class Kind { SetField, Replace, Delete, Append };
    explicit Change(Kind k) : kind(k) {}
    Kind kind;
    Py_ssize_t index = -1;    // position in the caller's copy (SetField, Replace, Delete)
    py::object entry;         // the element as the caller's copy holds it
    py::object field;         // SetField: the key to set
    py::object value;         // SetField: the new value; Replace: the new element
    py::list entries;         // Append: the new elements, added at the end

    // entry[field] = value on an object entry (a bare string cannot take a field).
    static Change set_field(Py_ssize_t index, py::handle entry, const char* field, py::handle value);
    // The element is replaced by `value` as a whole.
    static Change replace(Py_ssize_t index, py::handle entry, py::handle value);
    static Change remove(Py_ssize_t index, py::handle entry);
    static Change append(py::handle entries);
};

enum class Status { Written, EntryGone };

// What apply() hands back of the library it wrote: the Python list (what
// json.load of the file gives), or only the plain data, for windows that
// rebuild their rows from it without a Python object per entry.
enum class Result { Python, Plain };

struct Outcome {
    Status status;
    py::list library;                     // Written, Result::Python: the library as written, as json.load reads it
    // Written: the library as written, as plain data (element i is what
    // json.load of the file gives at i: json::to_py(written->items[i])).
    // May hold Python values: drop it with the interpreter lock held.
    std::shared_ptr<const json::Value> written;
    std::vector<Py_ssize_t> missing;      // EntryGone: the changes (by number) whose entry was not found
};

// The library at `path` as json.load reads it. A missing file, and one
// holding nothing but blanks, is an empty library. A top level that is not an array raises ValueError
// ("texts.json の形式が正しくありません（配列ではありません）"); decoding and
// reading errors are raised as the interpreter raises them.
py::list read(py::handle path);

// The library at `path` as plain data, read as apply() reads it (parsed in
// C++; the interpreter only for a file the parser leaves to it), for a
// window that only looks at it. Raises what read() raises.
std::shared_ptr<const json::Value> read_data(py::handle path);

// Reads the file (as read(), parsed once in C++), applies `changes` and
// writes it atomically in the exact json.dump form. SetField and Replace are
// applied first, then Delete, then Append. Raises what read() raises,
// ValueError for a field set on an element that is not an object,
// UnicodeEncodeError naming the entry (its number from 1 and the start of its
// text) when a text holds a lone surrogate, what json.dumps raises for a
// value it cannot write, and OSError when the write fails; the file is then
// unchanged.
Outcome apply(py::handle path, const std::vector<Change>& changes, Result result = Result::Python);

// apply() as every window reports it, busy cursor included (on `parent`'s
// window, or the root's when `parent` is None, while a large file is
// written): a failure shows an "エラー" box with `error_prefix` + the error
// text, over `parent`, and changes nothing; a gone entry shows
// kEntryGoneMessage and then runs `on_gone` (the window reloads). Both give
// nothing; a write gives the Outcome, for the window to adopt its library.
// Errors other than Exception (KeyboardInterrupt, ...) pass through.
std::optional<Outcome> apply_reporting(py::handle parent, py::handle path, const std::vector<Change>& changes,
                                       const std::string& error_prefix = "保存に失敗しました: ",
                                       const std::function<void()>& on_gone = {}, Result result = Result::Python);

// A message for a gone entry, shown by windows that found their copy stale.
extern const char* const kEntryGoneMessage;

// ---- reading one element, however odd ----------------------------------------
// The text of a library element: an object's "text" when it is a string, a
// bare string itself; nothing for anything else (a missing or non-string
// "text", null, a number).
std::optional<py::str> entry_text(py::handle element);
// The rating of a library element as the windows count it: int() of an
// object's "star", held to the 64-bit range; 3 when the element is a bare
// string or the star is missing, null, or anything int() refuses (text that
// is not a whole number, an infinite real).
long long entry_star(py::handle element);
// The same for an element of apply()'s plain result.
std::optional<py::str> entry_text(const json::Value& element);
long long entry_star(const json::Value& element);

}  // namespace common::library

namespace common::library {
// The private submodule `<parent>._library` through which tests reach the
// writer without a window: read(path) and apply(path, changes), a change being
// ("set", index, entry, field, value), ("replace", index, entry, value),
// ("delete", index, entry) or ("append", entries); apply returns
// ("written", library) or ("gone", [numbers of the changes not found]).
void define_test_module(py::module_& parent);
}  // namespace common::library
