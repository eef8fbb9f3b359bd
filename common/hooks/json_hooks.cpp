// The submodule _babblory_common_hooks.json: the plain JSON writer and
// parser of common/json.hpp, compared by the tests with the interpreter's.
#include "hooks.hpp"

#include "common/json.hpp"

#include <optional>
#include <string>

namespace common::hooks {

void define_json(py::module_& parent) {
    py::module_ m = parent.def_submodule("json", "The plain JSON writer, for tests");
    // dump writes a lone surrogate as its escape: its text is UTF-8 throughout.
    m.def("dumps", [](py::object obj) { return py::str(json::dump(json::from_py(obj))); });
    m.def("loads", [](py::str text) -> py::object {
        // A text holding a lone surrogate has no UTF-8 form: the parser
        // never sees it, the interpreter reads it.
        Py_ssize_t n = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &n);
        if (!bytes) {
            if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
            PyErr_Clear();
            return py::none();
        }
        std::optional<json::Value> v = json::parse(std::string(bytes, static_cast<std::size_t>(n)));
        if (!v) return py::none();
        return json::to_py(*v);
    });
}

}  // namespace common::hooks
