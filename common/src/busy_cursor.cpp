// The busy state of the whole application while a slow read or write holds
// the Tk loop: Tk's own `tk busy` over every toplevel.
#include "common/files.hpp"
#include "common/tk.hpp"

#include <Python.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace common::tk {

namespace {
constexpr long long kSlowFileBytes = 1500 * 1000;

// The toplevels of the application: the root, the window acted in (shown
// or about to be) and every mapped toplevel (`wm stackorder` lists those,
// whatever widget they were made in). A withdrawn window takes no click.
std::vector<std::string> toplevels(py::handle widget) {
    py::object call = widget.attr("tk").attr("call");
    py::object split = widget.attr("tk").attr("splitlist");
    std::vector<std::string> out{"."};
    if (truthy(call("winfo", "exists", widget))) out.push_back(to_str(call("winfo", "toplevel", widget)));
    for (py::handle top : py::tuple(split(call("wm", "stackorder", ".")))) out.push_back(to_str(top));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
}  // namespace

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
        py::object w = widget.is_none() ? tkinter().attr("_get_default_root")("show the busy cursor")
                                        : py::reinterpret_borrow<py::object>(widget);
        call_ = w.attr("tk").attr("call");
        for (const std::string& path : toplevels(w)) {
            if (truthy(call_("tk", "busy", "status", path))) continue;   // an outer hold has it
            call_("tk", "busy", "hold", path, "-cursor", "watch");
            held_.push_back(path);
        }
        call_("update", "idletasks");
    } catch (py::error_already_set& e) {
        // No window to show it on (none open, or it is going): work without;
        // what was held is released as usual.
        if (!e.matches(PyExc_Exception)) throw;
    }
}

BusyCursor::~BusyCursor() {
    if (held_.empty()) return;
    // Releasing may run while an error is being raised: keep that error.
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    for (const std::string& path : held_) {
        try {
            if (truthy(call_("winfo", "exists", path))) call_("tk", "busy", "forget", path);
        } catch (const std::exception&) {
            // The interpreter or the window is going (a Python error, or a
            // result that is no truth value): nothing is left to release.
        }
    }
    PyErr_Restore(type, value, trace);
}

}  // namespace common::tk
