// The busy cursor shown on a window while a slow library read or write holds
// the Tk loop.
#include "common/files.hpp"
#include "common/tk.hpp"

#include <Python.h>

#include <sys/stat.h>

using namespace pybind11::literals;

namespace common::tk {

namespace {
constexpr long long kSlowFileBytes = 1500 * 1000;
}

bool slow_file(py::handle path) {
    struct stat st {};
    try {
        return stat(fspath(path).c_str(), &st) == 0 && st.st_size >= kSlowFileBytes;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
}

BusyCursor::BusyCursor(py::handle widget, bool slow) {
    if (!slow) return;
    try {
        py::object w = widget.is_none() ? tkinter().attr("_get_default_root")() : py::reinterpret_borrow<py::object>(widget);
        py::object top = w.attr("winfo_toplevel")();
        previous_ = top.attr("cget")("cursor");
        top.attr("configure")("cursor"_a = "watch");
        top.attr("update_idletasks")();
        win_ = top;
    } catch (py::error_already_set& e) {
        // No window to show it on (none open, or it is going): work without.
        if (!e.matches(PyExc_Exception)) throw;
    }
}

BusyCursor::~BusyCursor() {
    if (!win_) return;
    // Restoring may run while an error is being raised: keep that error.
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    try {
        if (win_.attr("winfo_exists")().cast<bool>()) win_.attr("configure")("cursor"_a = previous_);
    } catch (py::error_already_set&) {
    } catch (py::cast_error&) {
    }
    PyErr_Restore(type, value, trace);
}

}  // namespace common::tk
