/*
 * Converts Python arguments to the UTF-32 text and 64-bit integers the transforms take, and their
 * result back to a Python string.
 */
#include "transforms_util.hpp"

#include <Python.h>

#include <climits>

namespace transforms {

namespace util {

std::u32string text_arg(py::handle obj, const char* name) {
    // The null test comes first because PyUnicode_Check dereferences its pointer.
    if (!obj || !PyUnicode_Check(obj.ptr())) common::raise_type_error(name, "str", obj ? obj : py::none());
    return common::to_u32(obj);
}

std::u32string text_or_none_arg(py::handle obj, const char* name) {
    if (obj.is_none()) return {};
    return text_arg(obj, name);
}

long long percent_arg(py::handle obj, const char* name) {
    py::int_ v = common::require_int(obj, name);
    int overflow = 0;
    long long r = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    // -1 is also a legitimate value, so only a pending exception means failure.
    if (r == -1 && PyErr_Occurred()) throw py::error_already_set();
    // 2**70, for example, becomes LLONG_MAX / 2, still above any 1 to 100 draw.
    if (overflow > 0) return LLONG_MAX / 2;
    if (overflow < 0) return LLONG_MIN / 2;
    return r;
}

long long int_arg(py::handle obj, const char* name) { return common::require_ll(obj, name); }

py::object text_result(py::handle original, const std::u32string& before, const std::u32string& after) {
    // `before` must be the text of `original`, since equality here returns that object with a new
    // reference.
    if (before == after) return py::reinterpret_borrow<py::object>(original);
    return common::from_u32(after);
}

}  // namespace util
}  // namespace transforms
