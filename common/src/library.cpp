#include "common/library.hpp"

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/tk.hpp"

#include <Python.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace common::library {

namespace {
const char* const kNotAnArray = "texts.json の形式が正しくありません（配列ではありません）";
}

const char* const kEntryGoneMessage =
    "対象のセリフがファイルに見つかりませんでした（他の画面で変更された可能性があります）。一覧を読み込み直してください。";

Change Change::set_field(Py_ssize_t index, py::handle entry, const char* field, py::handle value) {
    Change c(Kind::SetField);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    c.field = py::str(field);
    c.value = py::reinterpret_borrow<py::object>(value);
    return c;
}

Change Change::replace(Py_ssize_t index, py::handle entry, py::handle value) {
    Change c(Kind::Replace);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    c.value = py::reinterpret_borrow<py::object>(value);
    return c;
}

Change Change::remove(Py_ssize_t index, py::handle entry) {
    Change c(Kind::Delete);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    return c;
}

Change Change::append(py::handle entries) {
    Change c(Kind::Append);
    c.entries = py::list(py::reinterpret_borrow<py::object>(entries));
    return c;
}

std::optional<py::str> entry_text(py::handle element) {
    if (PyUnicode_Check(element.ptr())) return py::reinterpret_borrow<py::str>(element);
    if (!PyDict_Check(element.ptr())) return std::nullopt;
    PyObject* text = PyDict_GetItemString(element.ptr(), "text");  // borrowed
    if (!text || !PyUnicode_Check(text)) return std::nullopt;
    return py::reinterpret_borrow<py::str>(text);
}

long long entry_star(py::handle element) {
    static PyObject* const kStar = PyUnicode_InternFromString("star");
    if (!PyDict_Check(element.ptr())) return 3;
    PyObject* star = PyDict_GetItemWithError(element.ptr(), kStar);  // borrowed
    if (!star) {
        // A key whose comparison fails counts as missing, as one odd entry
        // must not stop a window.
        PyErr_Clear();
        return 3;
    }
    if (star == Py_None) return 3;
    // Nearly every entry holds a plain whole number, which int() gives back
    // unchanged (a bool as 0 or 1): read it without calling int().
    // A whole number beyond 64 bits is still above 5 or below 0: it is held
    // to the nearest 64-bit number, which every window compares and clamps
    // the same way.
    auto saturated = [](PyObject* whole) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(whole, &overflow);
        if (overflow) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        return v;
    };
    if (PyLong_CheckExact(star) || PyBool_Check(star)) return saturated(star);
    // Held while int() runs, which may call code that changes the entry.
    py::object held = py::reinterpret_borrow<py::object>(star);
    py::object whole;
    try {
        whole = py_int(held);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError) || e.matches(PyExc_OverflowError)) return 3;
        throw;
    }
    return saturated(whole.ptr());
}

std::optional<py::str> entry_text(const json::Value& element) {
    using K = json::Value::Kind;
    if (element.kind == K::String) return json::to_py(element).cast<py::str>();
    if (element.kind == K::Python) return entry_text(element.py);
    if (element.kind != K::Object) return std::nullopt;
    const json::Value* text = element.get("text");
    if (!text || (text->kind != K::String && text->kind != K::Python)) return std::nullopt;
    if (text->kind == K::Python) return entry_text(text->py);
    return json::to_py(*text).cast<py::str>();
}

long long entry_star(const json::Value& element) {
    using K = json::Value::Kind;
    if (element.kind == K::Python) return entry_star(element.py);
    if (element.kind != K::Object) return 3;
    const json::Value* star = element.get("star");
    if (!star) return 3;
    switch (star->kind) {
        case K::Int: return star->i;
        case K::True: return 1;
        case K::False: return 0;
        case K::Null: case K::Array: case K::Object: return 3;
        // Text and odd numbers as int() takes them.
        case K::String: return try_int(json::to_py(*star)).value_or(3);
        case K::Python: return try_int(star->py).value_or(3);
    }
    return 3;
}

py::list read(py::handle path) {
    py::object data;
    try {
        py::str text = read_text(path);
        // A file holding nothing but blanks is an empty library, as for the
        // engine; it holds no line that a rewrite could lose.
        if (!truthy(py_strip(text))) return py::list();
        data = py::module_::import("json").attr("loads")(text);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_FileNotFoundError)) throw;
        return py::list();
    }
    if (!PyList_CheckExact(data.ptr())) raise_value_error(kNotAnArray);
    return py::reinterpret_steal<py::list>(data.release());
}

namespace {

using json::Value;

// The text a library was read from, and where each element stands in it.
struct Source {
    std::string bytes;
    std::vector<json::Scanner::Element> elements;   // one per element, or none (read by the interpreter)
};

// The file's library as plain data. The C++ parser reads what it can; a file
// it leaves alone (floats, long integers, bytes that are not UTF-8, ...) is
// read by the interpreter as read() reads it, so its errors and values are
// exactly the interpreter's.
Value read_plain(const std::string& path, py::handle path_obj, Source& src) {
    bool missing = false;
    if (json::read_file(path, src.bytes, &missing)) {
        if (src.bytes.find_first_not_of(" \t\n\r") == std::string::npos) {
            Value empty;
            empty.kind = Value::Kind::Array;
            return empty;
        }
        if (std::optional<Value> v = json::parse(src.bytes, src.elements)) {
            if (v->kind != Value::Kind::Array) raise_value_error(kNotAnArray);
            return std::move(*v);
        }
    } else if (missing) {
        Value empty;
        empty.kind = Value::Kind::Array;
        return empty;
    }
    src.elements.clear();
    return json::from_py(read(path_obj));
}

// The library's text, exactly json::dump(lib): an element still as read
// (`origin` its number in `src`, -1 for a changed or new one) whose text
// there is already the writer's is copied from it, the others written.
std::string library_text(const Value& lib, const Source& src, const std::vector<long>& origin) {
    if (lib.items.empty()) return "[]";
    std::string text;
    text.reserve(src.bytes.size() + src.bytes.size() / 8 + 4096);
    text.push_back('[');
    for (size_t k = 0; k < lib.items.size(); ++k) {
        if (k) text.push_back(',');
        text += "\n  ";
        long from = origin[k];
        if (from >= 0 && static_cast<size_t>(from) < src.elements.size() && src.elements[static_cast<size_t>(from)].as_written) {
            const json::Scanner::Element& e = src.elements[static_cast<size_t>(from)];
            text.append(src.bytes, e.begin, e.end - e.begin);
        } else {
            json::dump_to(text, lib.items[k], 1);
        }
    }
    text += "\n]";
    return text;
}

// Where the entry of a change stands in `lib`, or -1: its old position when
// the element there is equal, else the first equal element not yet claimed.
Py_ssize_t locate(const Value& lib, Py_ssize_t index, const Value& entry, const std::vector<bool>& claimed) {
    Py_ssize_t n = static_cast<Py_ssize_t>(lib.items.size());
    if (index >= 0 && index < n && !claimed[static_cast<size_t>(index)] &&
        json::equal(lib.items[static_cast<size_t>(index)], entry))
        return index;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!claimed[static_cast<size_t>(i)] && json::equal(lib.items[static_cast<size_t>(i)], entry)) return i;
    return -1;
}

// Valid UTF-8 never holds ED A0..ED BF: that is a lone surrogate's form.
bool holds_surrogate(const std::string& text) {
    for (size_t p = text.find('\xED'); p != std::string::npos; p = text.find('\xED', p + 1))
        if (p + 1 < text.size() && static_cast<unsigned char>(text[p + 1]) >= 0xA0) return true;
    return false;
}

// A library holding a lone surrogate cannot be written as UTF-8: the error
// names the first such entry (counting from 1) and the start of its text,
// as Python's UnicodeEncodeError, so callers that catch that still do.
[[noreturn]] void raise_unwritable(const Value& lib) {
    size_t at = 0;
    while (at < lib.items.size() && !holds_surrogate(json::dump(lib.items[at]))) ++at;
    py::object element = json::to_py(lib.items[std::min(at, lib.items.size() - 1)]);
    std::optional<py::str> text = entry_text(element);
    py::str shown = text ? *text : py::str(py::repr(element));
    Py_ssize_t len = PyUnicode_GET_LENGTH(shown.ptr());
    Py_ssize_t bad = 0;
    while (bad < len && !Py_UNICODE_IS_SURROGATE(PyUnicode_READ_CHAR(shown.ptr(), bad))) ++bad;
    py::str start = py::str(shown[py::slice(0, 20, 1)]);
    std::string head = common::to_str(py::module_::import("builtins").attr("repr")(start));
    std::string reason = "surrogates not allowed（" + std::to_string(at + 1) + "件目のセリフ " + head + (len > 20 ? "…" : "") +
                         " に UTF-8 で保存できない文字があります）";
    Py_ssize_t from = std::min(bad, std::max<Py_ssize_t>(len - 1, 0));
    py::object err = py::module_::import("builtins").attr("UnicodeEncodeError")("utf-8", shown, from, from + 1, reason);
    PyErr_SetObject(PyExc_UnicodeEncodeError, err.ptr());
    throw py::error_already_set();
}

}  // namespace

std::shared_ptr<const json::Value> read_data(py::handle path) {
    Source src;
    return std::make_shared<Value>(read_plain(fspath(path), path, src));
}

Outcome apply(py::handle path, const std::vector<Change>& changes, Result result) {
    // The window's side of each change, as plain data, before the file is read.
    std::vector<Value> entries(changes.size()), values(changes.size());
    std::vector<std::vector<Value>> appended(changes.size());
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& c = changes[k];
        if (c.kind == Change::Kind::Append) {
            for (py::handle e : c.entries) appended[k].push_back(json::from_py(e));
            continue;
        }
        entries[k] = json::from_py(c.entry);
        if (c.value) values[k] = json::from_py(c.value);
    }
    const std::string file = fspath(path);
    Outcome out{Status::Written, py::list(), nullptr, {}};

    // ---- From the read at write time to the rename: one span under the
    // file's lock, so another copy of the application writing meanwhile
    // loses neither its change nor this one.
    FileLock lock(path);
    Source src;
    auto lib = std::make_shared<Value>(read_plain(file, path, src));
    const size_t n = lib->items.size();
    // Which element of the file each element of the library now is.
    std::vector<long> origin(n);
    for (size_t i = 0; i < n; ++i) origin[i] = static_cast<long>(i);
    std::vector<bool> claimed(n, false);
    std::vector<Py_ssize_t> found(changes.size(), -1);
    for (size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].kind == Change::Kind::Append) continue;
        Py_ssize_t at = locate(*lib, changes[k].index, entries[k], claimed);
        if (at < 0) {
            out.missing.push_back(static_cast<Py_ssize_t>(k));
            continue;
        }
        claimed[static_cast<size_t>(at)] = true;
        found[k] = at;
    }
    if (!out.missing.empty()) {
        out.status = Status::EntryGone;
        return out;
    }
    std::vector<bool> deleted(n, false);
    bool any_deleted = false;
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& c = changes[k];
        if (c.kind == Change::Kind::Append) continue;
        Value& element = lib->items[static_cast<size_t>(found[k])];
        if (c.kind != Change::Kind::Delete) origin[static_cast<size_t>(found[k])] = -1;
        switch (c.kind) {
            case Change::Kind::SetField: {
                if (element.kind != Value::Kind::Object)
                    raise_value_error("この要素には項目を設定できません（オブジェクトではありません）");
                element.set(json::from_py(c.field).s, std::move(values[k]));
                break;
            }
            case Change::Kind::Replace:
                element = std::move(values[k]);
                break;
            case Change::Kind::Delete:
                deleted[static_cast<size_t>(found[k])] = true;
                any_deleted = true;
                break;
            case Change::Kind::Append:
                break;
        }
    }
    if (any_deleted) {
        size_t keep = 0;
        for (size_t i = 0; i < n; ++i)
            if (!deleted[i]) {
                if (keep != i) {
                    lib->items[keep] = std::move(lib->items[i]);
                    origin[keep] = origin[i];
                }
                ++keep;
            }
        lib->items.resize(keep);
        origin.resize(keep);
    }
    for (std::vector<Value>& more : appended)
        for (Value& e : more) {
            lib->items.push_back(std::move(e));
            origin.push_back(-1);
        }
    std::string text = library_text(*lib, src, origin);
    if (holds_surrogate(text)) raise_unwritable(*lib);
    atomic_write_text(file, text);
    // ---- end of the span.

    out.written = lib;
    if (result == Result::Python) out.library = py::reinterpret_steal<py::list>(json::to_py(*lib).release());
    return out;
}

std::optional<Outcome> apply_reporting(py::handle parent, py::handle path, const std::vector<Change>& changes,
                                       const std::string& error_prefix, const std::function<void()>& on_gone,
                                       Result result) {
    std::optional<Outcome> out;
    std::optional<std::string> error;
    {
        tk::BusyCursor busy(parent, tk::slow_file(path));
        error = error_text_of([&] { out = apply(path, changes, result); });
    }
    if (error) {
        tk::show_error("エラー", error_prefix + *error, parent);
        return std::nullopt;
    }
    if (out->status == Status::EntryGone) {
        tk::show_error("エラー", kEntryGoneMessage, parent);
        if (on_gone) on_gone();
        return std::nullopt;
    }
    return out;
}

}  // namespace common::library

namespace common::library {

namespace {
// The changes of a test, as tuples (see library.hpp).
std::vector<Change> changes_of(const py::list& changes) {
    std::vector<Change> list;
    for (py::handle h : changes) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(h);
        std::string kind = t[0].cast<std::string>();
        if (kind == "set")
            list.push_back(Change::set_field(t[1].cast<Py_ssize_t>(), t[2], t[3].cast<std::string>().c_str(), t[4]));
        else if (kind == "replace")
            list.push_back(Change::replace(t[1].cast<Py_ssize_t>(), t[2], t[3]));
        else if (kind == "delete")
            list.push_back(Change::remove(t[1].cast<Py_ssize_t>(), t[2]));
        else if (kind == "append")
            list.push_back(Change::append(t[1]));
        else
            throw py::value_error("unknown change: " + kind);
    }
    return list;
}
}  // namespace

void define_test_module(py::module_& parent) {
    py::module_ m = parent.def_submodule("_library", "The library writer, for tests");
    m.def("read", [](py::object path) { return read(path); });
    m.def("entry_text", [](py::object e) -> py::object {
        auto t = entry_text(e);
        return t ? py::object(*t) : py::object(py::none());
    });
    m.def("entry_star", [](py::object e) { return entry_star(e); });
    m.def("plain_entry", [](py::str text) {
        // entry_text and entry_star of an element read by the C++ parser.
        std::optional<json::Value> v = json::parse(text.cast<std::string>());
        if (!v) throw py::value_error("not plain JSON");
        auto t = entry_text(*v);
        return py::make_tuple(t ? py::object(*t) : py::object(py::none()), entry_star(*v));
    });
    m.def("apply", [](py::object path, py::list changes, const std::string& result) {
        std::vector<Change> list = changes_of(changes);
        Outcome out = library::apply(path, list, result == "python" ? Result::Python : Result::Plain);
        // "size": the number of elements written, for benchmarks of the writer alone.
        if (out.status == Status::Written && result == "size") return py::make_tuple("written", out.written->items.size());
        if (out.status == Status::Written && result == "plain") {
            // Built element by element, as a window takes what it needs.
            py::list elements;
            for (const json::Value& element : out.written->items) elements.append(json::to_py(element));
            return py::make_tuple("written", elements);
        }
        if (out.status == Status::Written) return py::make_tuple("written", out.library);
        return py::make_tuple("gone", py::cast(out.missing));
    }, py::arg("path"), py::arg("changes"), py::arg("result") = "python");
    // apply_reporting: the library written, or None after the boxes (and
    // `on_gone`) a window shows.
    m.def("apply_reporting", [](py::object parent, py::object path, py::list changes, const std::string& prefix,
                                py::object on_gone) -> py::object {
        std::optional<Outcome> out = apply_reporting(parent, path, changes_of(changes), prefix, [&] {
            if (!on_gone.is_none()) on_gone();
        });
        if (!out) return py::none();
        return out->library;
    });
}

}  // namespace common::library
