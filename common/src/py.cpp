/*
 * Turns Python values into C++ ones and back, and moves errors between the two sides. The argument
 * checks report a bad value as a Python exception thrown through py::error_already_set, so callers
 * unwind in C++ while the interpreter still sees an ordinary error. Text travels as UTF-8 in
 * std::string or as one char32_t per code point, and the helpers differ in how they treat lone
 * surrogates and malformed bytes. Random numbers and printing go through Python's own modules.
 * Whatever calls into the interpreter needs the GIL held.
 */
#include "common/py.hpp"
#include "common/files.hpp"

#include <climits>

#include <Python.h>

namespace common {

// `got` must not be null, since its type name is read; the callers here put None in place of a
// null handle.
void raise_type_error(const char* arg, const char* expected, py::handle got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                 arg, expected, Py_TYPE(got.ptr())->tp_name);
    throw py::error_already_set();
}

// The exact check turns away subclasses of str as well.
py::str require_str(py::handle obj, const char* arg) {
    if (!obj || !PyUnicode_CheckExact(obj.ptr())) raise_type_error(arg, "str", obj ? obj : py::none());
    return py::reinterpret_borrow<py::str>(obj);
}

// An int, bool included, comes back as the same object. Other types need an int or index slot, so
// 3.7 becomes 3 while the string "12" is a TypeError, unlike in try_int.
py::int_ require_int(py::handle obj, const char* arg) {
    if (obj && PyLong_Check(obj.ptr())) return py::reinterpret_borrow<py::int_>(obj);
    if (obj && PyNumber_Check(obj.ptr()) && Py_TYPE(obj.ptr())->tp_as_number &&
        (Py_TYPE(obj.ptr())->tp_as_number->nb_int || Py_TYPE(obj.ptr())->tp_as_number->nb_index)) {
        // release() gives up the reference that py_int returned and the steal takes it over, so
        // the count stays balanced.
        return py::reinterpret_steal<py::int_>(py_int(obj).release());
    }
    raise_type_error(arg, "int", obj ? obj : py::none());
}

long long require_ll(py::handle obj, const char* arg) {
    py::int_ v = require_int(obj, arg);
    int overflow = 0;
    long long r = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    // The overflow flag is set without a Python error pending, so the exception has to be raised
    // here.
    if (overflow) {
        PyErr_Format(PyExc_OverflowError, "Argument '%.200s' is too large", arg);
        throw py::error_already_set();
    }
    return r;
}

void raise_value_error(const std::string& message) {
    // Raised as a Python error, so one `catch (py::error_already_set&)` sees
    // user errors and interpreter errors alike.
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw py::error_already_set();
}

py::object py_int(py::handle obj) {
    // Through Python's int(): its conversions and its exact error messages.
    return py::module_::import("builtins").attr("int")(obj);
}

// Empty for what int() refuses and for values beyond long long: " 12 " gives 12, while "x", None
// and 2**63 give nothing. Other exceptions, such as a KeyboardInterrupt, pass through.
std::optional<long long> try_int(py::handle obj) {
    try {
        py::object v = py_int(obj);
        int overflow = 0;
        long long r = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        if (overflow) return std::nullopt;
        return r;
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError) || e.matches(PyExc_OverflowError))
            return std::nullopt;
        throw;
    }
}

// Python's str.strip: its idea of white space, not C++'s.
py::str py_strip(py::handle s) { return s.attr("strip")(); }

bool truthy(py::handle obj) {
    int r = PyObject_IsTrue(obj.ptr());
    if (r < 0) throw py::error_already_set();
    return r != 0;
}

std::string to_str(py::handle obj) {
    py::str text(obj);
    PyObject* bytes = PyUnicode_AsEncodedString(text.ptr(), "utf-8", "backslashreplace");
    if (!bytes) throw py::error_already_set();
    std::string out(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return out;
}

namespace {
// Where an error of raise_own_os_error keeps its message: an attribute of
// the exception object, so every module's copy of this layer (each links
// its own) tells such an error apart alike.
const char* const kOwnMessage = "babblory_message";
}  // namespace

void raise_own_os_error(int err, const std::string& message, const std::string& filename) {
    py::object error = py::module_::import("builtins").attr("OSError")(err, message, filename);
    error.attr(kOwnMessage) = py::str(message);
    // OSError's constructor picks a subclass by errno, ENOENT giving FileNotFoundError, so the
    // type is taken from the instance.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// The message stored by raise_own_os_error wins, because str() of such an error would add the
// errno and the filename. Errors without a usable errno and a str filename fall back to their
// str().
std::string error_text(py::handle error) {
    if (PyObject_TypeCheck(error.ptr(), reinterpret_cast<PyTypeObject*>(PyExc_OSError))) {
        py::object own = py::getattr(error, kOwnMessage, py::none());
        if (PyUnicode_Check(own.ptr())) return to_str(own);
        // Any other OSError about a file ("[Errno 13] Permission denied:
        // 'userfile/x'") in this program's words, naming the file.
        std::optional<long long> err = try_int(py::getattr(error, "errno", py::none()));
        py::object name = py::getattr(error, "filename", py::none());
        if (err && *err > 0 && *err <= INT_MAX && PyUnicode_Check(name.ptr()))
            return os_error_message(static_cast<int>(*err), to_str(name), FileOp::Use);
    }
    return to_str(error);
}

// Python's print: the line lands on sys.stdout, wherever that is now.
void console(const std::string& line) { py::module_::import("builtins").attr("print")(line); }

namespace rnd {
// Looked up at every call, so a test can replace random's functions.
py::module_ module() { return py::module_::import("random"); }
long long randint(long long a, long long b) { return module().attr("randint")(a, b).cast<long long>(); }
double random() { return module().attr("random")().cast<double>(); }
double uniform(double a, double b) { return module().attr("uniform")(a, b).cast<double>(); }
py::object choice(py::handle seq) { return module().attr("choice")(seq); }
py::list choices(py::handle population, py::handle weights, long long k) {
    return module().attr("choices")(population, py::arg("weights") = weights, py::arg("k") = k);
}
void shuffle(py::handle list) { module().attr("shuffle")(list); }
py::list sample(py::handle population, long long k) { return module().attr("sample")(population, k); }
}  // namespace rnd

// randint includes both ends, so 0 never succeeds, 100 always does, and 30 succeeds on 1 to 30.
bool chance(long long percent) { return rnd::randint(1, 100) <= percent; }

std::u32string to_u32(py::handle s) {
    if (!s || !PyUnicode_Check(s.ptr())) raise_type_error("text", "str", s ? s : py::none());
    Py_ssize_t n = PyUnicode_GET_LENGTH(s.ptr());
    std::u32string out(static_cast<size_t>(n), U'\0');
    // The last argument asks for no terminating null, as the buffer has room for exactly n code
    // points.
    if (n > 0 && !PyUnicode_AsUCS4(s.ptr(), reinterpret_cast<Py_UCS4*>(out.data()), n, 0))
        throw py::error_already_set();
    return out;
}

// Replaces one for one, so the length and the indexes into the text stay valid.
std::u32string displayable(std::u32string text) {
    for (char32_t& c : text)
        if (Py_UNICODE_IS_SURROGATE(static_cast<Py_UCS4>(c))) c = U'\uFFFD';
    return text;
}

py::str displayable(const py::str& text) {
    PyObject* t = text.ptr();
    // Surrogates need the two- or four-byte form; most texts are not in it.
    if (PyUnicode_KIND(t) == PyUnicode_1BYTE_KIND) return text;
    const Py_ssize_t n = PyUnicode_GET_LENGTH(t);
    Py_ssize_t i = 0;
    while (i < n && !Py_UNICODE_IS_SURROGATE(PyUnicode_READ_CHAR(t, i))) ++i;
    if (i == n) return text;
    return from_u32(displayable(to_u32(text)));
}

py::str from_u32(std::u32string_view s) {
    PyObject* o = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, s.data(), static_cast<Py_ssize_t>(s.size()));
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

py::str from_u32(char32_t c) { return from_u32(std::u32string_view(&c, 1)); }

// Throws on a lone surrogate, which UTF-8 cannot encode; to_str escapes it instead.
std::string utf8(const std::u32string& s) { return from_u32(s).cast<std::string>(); }

// Python's strict decoder runs here, so malformed UTF-8 throws, whereas utf8_to_u32 does not
// validate.
std::u32string u32(const std::string& s) { return to_u32(py::str(s)); }

std::u32string utf8_to_u32(std::string_view text) {
    std::u32string out;
    append_utf8(out, text);
    return out;
}

// Appends without clearing `out` and without calling Python. The lead byte tells how many
// continuation bytes follow, each adding six bits: E3 81 82 starts as 3, becomes 0xC1, then
// 0x3042.
void append_utf8(std::u32string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p++;
        char32_t cp = lead;
        int more = 0;
        if (lead >= 0xF0) cp = lead & 0x07, more = 3;
        else if (lead >= 0xE0) cp = lead & 0x0F, more = 2;
        else if (lead >= 0xC0) cp = lead & 0x1F, more = 1;
        // The bound on p keeps a sequence cut off at the end from reading past the text.
        for (; more > 0 && p < end; --more) cp = (cp << 6) | (*p++ & 0x3F);
        out.push_back(cp);
    }
}

}  // namespace common
