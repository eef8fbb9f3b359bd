#include "common/library.hpp"

#include "common/files.hpp"

#include <Python.h>

#include <algorithm>
#include <climits>
#include <functional>

namespace common::library {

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
    if (!PyList_CheckExact(data.ptr())) raise_value_error("texts.json の形式が正しくありません（配列ではありません）");
    return py::reinterpret_steal<py::list>(data.release());
}

namespace {

bool equal(py::handle a, py::handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

// Where the entry of `c` stands in `lib`, or -1: its old position when the
// element there is equal, else the first equal element not yet claimed.
Py_ssize_t locate(const py::list& lib, const Change& c, const std::vector<bool>& claimed) {
    Py_ssize_t n = PyList_GET_SIZE(lib.ptr());
    if (c.index >= 0 && c.index < n && !claimed[c.index] && equal(PyList_GET_ITEM(lib.ptr(), c.index), c.entry))
        return c.index;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!claimed[i] && equal(PyList_GET_ITEM(lib.ptr(), i), c.entry)) return i;
    return -1;
}

}  // namespace

Outcome apply(py::handle path, const std::vector<Change>& changes) {
    py::list lib = read(path);
    Py_ssize_t n = PyList_GET_SIZE(lib.ptr());
    std::vector<bool> claimed(static_cast<size_t>(n), false);
    std::vector<Py_ssize_t> found(changes.size(), -1);
    Outcome out{Status::Written, py::list(), {}};
    for (size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].kind == Change::Kind::Append) continue;
        Py_ssize_t at = locate(lib, changes[k], claimed);
        if (at < 0) {
            out.missing.push_back(static_cast<Py_ssize_t>(k));
            continue;
        }
        claimed[at] = true;
        found[k] = at;
    }
    if (!out.missing.empty()) {
        out.status = Status::EntryGone;
        return out;
    }
    std::vector<Py_ssize_t> deletions;
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& c = changes[k];
        switch (c.kind) {
            case Change::Kind::SetField: {
                py::handle element = PyList_GET_ITEM(lib.ptr(), found[k]);
                if (!PyDict_Check(element.ptr())) raise_value_error("この要素には項目を設定できません（オブジェクトではありません）");
                // A copy, so the caller's element (equal, maybe the same
                // object) is not changed before the write succeeds.
                py::dict copy = py::reinterpret_steal<py::dict>(PyDict_Copy(element.ptr()));
                if (!copy) throw py::error_already_set();
                copy[c.field] = c.value;
                lib[found[k]] = copy;
                break;
            }
            case Change::Kind::Replace:
                lib[found[k]] = c.value;
                break;
            case Change::Kind::Delete:
                deletions.push_back(found[k]);
                break;
            case Change::Kind::Append:
                break;
        }
    }
    std::sort(deletions.begin(), deletions.end(), std::greater<>());
    for (Py_ssize_t at : deletions)
        if (PySequence_DelItem(lib.ptr(), at) < 0) throw py::error_already_set();
    for (const Change& c : changes)
        if (c.kind == Change::Kind::Append)
            for (py::handle e : c.entries) lib.append(e);
    json_save(path, lib);
    out.library = lib;
    return out;
}

}  // namespace common::library

namespace common::library {

void define_test_module(py::module_& parent) {
    py::module_ m = parent.def_submodule("_library", "The library writer, for tests");
    m.def("read", [](py::object path) { return read(path); });
    m.def("entry_text", [](py::object e) -> py::object {
        auto t = entry_text(e);
        return t ? py::object(*t) : py::object(py::none());
    });
    m.def("entry_star", [](py::object e) { return entry_star(e); });
    m.def("apply", [](py::object path, py::list changes) {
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
        Outcome out = library::apply(path, list);
        if (out.status == Status::Written) return py::make_tuple("written", out.library);
        return py::make_tuple("gone", py::cast(out.missing));
    });
}

}  // namespace common::library
