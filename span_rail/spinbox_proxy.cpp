// SpinboxProxy: one value handle of a SpanRail seen through the get /
// delete / insert operations of a Tk spinbox. It holds no value of its own.
#include "canvas_class.hpp"
#include "sliders.hpp"

#include <Python.h>

#include <optional>

namespace span_rail {
namespace {

// Presents one handle of a slider as a spinbox-like object by forwarding reads and writes to that
// slider. Everything turns on the stored `handle` string: "min" selects get_min and set_min, and
// any other string selects the max pair. Text given to insert is parsed first and dropped when it
// is no whole number, so the setters are called only with a parsed value.
bool is_min(py::handle self) { return py::object(self.attr("handle")).equal(py::str("min")); }

// int(str(value).strip()), or nothing when that is no whole number.
std::optional<py::object> parse_whole(py::handle value) {
    try {
        py::object text = PyUnicode_Check(value.ptr()) ? py::reinterpret_borrow<py::object>(value)
                                                        : py::object(py::str(value));
        // " 7 " gives 7, while "", "1.5" and the float 3.0 (text "3.0") fail the conversion and
        // come back as nothing.
        return common::py_int(text.attr("strip")());
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError)) return std::nullopt;
        throw;
    }
}

}  // namespace

py::object define_spinbox_proxy() {
    py::dict ns;
    ns["__doc__"] = "One value handle of a SpanRail through the get/delete/insert interface of a spinbox.";
    ns["__init__"] = method(
        "SpinboxProxy",
        [](py::object self, py::object slider, py::object handle) {
            common::require_str(handle, "handle");
            self.attr("slider") = slider;
            self.attr("handle") = handle;
        },
        py::arg("slider"), py::arg("handle"));
    ns["get"] = method("get", [](py::object self) -> py::str {
        py::object slider = self.attr("slider");
        return py::str(is_min(self) ? slider.attr("get_min")() : slider.attr("get_max")());
    });
    // Does nothing because insert replaces the whole value and ignores `pos`: with 3 set,
    // delete(0, "end") then insert(0, "5") hands 5 to the slider. If the insert is dropped, the
    // old value was never cleared.
    ns["delete"] = method("delete", [](py::object, py::args) {});
    ns["insert"] = method(
        "insert",
        [](py::object self, py::object pos, py::object value) {
            auto v = parse_whole(value);
            if (!v) return;
            py::object slider = self.attr("slider");
            if (is_min(self)) {
                slider.attr("set_min")(*v);
            } else {
                slider.attr("set_max")(*v);
            }
        },
        py::arg("pos"), py::arg("value"));
    return make_class("SpinboxProxy", py::make_tuple(), ns);
}

}  // namespace span_rail
