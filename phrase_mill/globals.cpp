// Module-level set-up of phrase_mill: the standard modules it uses, the
// reading lookup it imports from yomiwell, and the two tables of the search
// normalisation.
#include "core.hpp"

#include <Python.h>

namespace engine {

namespace {
PyObject* g_module = nullptr;  // kept for the life of the process

const char32_t kSmallKana[] = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
const char32_t kLargeKana[] = U"あいうえおつやゆよわアイウエオツヤユヨワカケ";

// The characters that survive the symbol strip of the search normalisation.
bool kept_for_search(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
           (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0xFF21 && c <= 0xFF3A);
}

char32_t fold_small_kana(char32_t c) {
    for (size_t i = 0; kSmallKana[i]; ++i)
        if (kSmallKana[i] == c) return kLargeKana[i];
    return c;
}
}  // namespace

py::handle module() { return g_module; }

py::object initial_info(py::handle text) {
    py::object fn = py::reinterpret_borrow<py::module_>(g_module).attr("get_initial_info_final");
    return fn(text);
}

py::object info_item(py::handle info, const char* key) {
    if (PyDict_Check(info.ptr())) {
        PyObject* v = PyDict_GetItemString(info.ptr(), key);
        if (v) return py::reinterpret_borrow<py::object>(v);
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::none();
    }
    return info.attr("get")(key);
}

void raise_not_text(PyObject* obj) {
    PyErr_Format(PyExc_TypeError, "expected string or bytes-like object, got '%.200s'", Py_TYPE(obj)->tp_name);
    throw py::error_already_set();
}

std::u32string normalize_for_search(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text)
        if (kept_for_search(c)) out.push_back(fold_small_kana(c));
    return out;
}

}  // namespace engine

void init_module_globals(py::module_& m) {
    engine::g_module = m.ptr();
    Py_INCREF(engine::g_module);
    m.attr("json") = py::module_::import("json");
    m.attr("re") = py::module_::import("re");
    m.attr("get_initial_info_final") = py::module_::import("yomiwell").attr("get_initial_info_final");

    py::str small(common::from_u32(std::u32string(engine::kSmallKana)));
    py::str large(common::from_u32(std::u32string(engine::kLargeKana)));
    m.attr("_SMALL_KANA_TABLE") = py::str().attr("maketrans")(small, large);
    // Nothing the engine runs reads `random` through the module (every draw
    // looks it up at call time) nor the pattern (the search strips symbols in
    // C++), and importing the one and compiling the other took a third of
    // the import at every start: both are made when first asked for, then
    // kept as ordinary attributes.
    m.def("__getattr__", [](py::str name) -> py::object {
        py::module_ mod = py::reinterpret_borrow<py::module_>(engine::g_module);
        py::object value;
        if (name.equal(py::str("random"))) {
            value = py::module_::import("random");
        } else if (name.equal(py::str("_SYMBOL_STRIP_RE"))) {
            value = py::module_::import("re").attr("compile")(
                "[^\\u3041-\\u3096\\u30A1-\\u30F6\\u30FC\\u4E00-\\u9FFF\\u3400-\\u4DBF\\uF900-\\uFAFF"
                "0-9a-zA-Z０-９ａ-ｚＡ-Ｚ]");
        } else {
            PyErr_Format(PyExc_AttributeError, "module 'phrase_mill' has no attribute '%U'", name.ptr());
            throw py::error_already_set();
        }
        mod.attr(name) = value;
        return value;
    }, py::arg("name"));
    m.def(
        "_normalize_for_search",
        [](py::object text) {
            if (!PyUnicode_Check(text.ptr())) engine::raise_not_text(text.ptr());
            return common::from_u32(engine::normalize_for_search(common::to_u32(text)));
        },
        py::arg("text"), "The text without symbols, small kana folded into large ones (for the contains search).");
}
