// Classes whose state lives in Python attributes of the instance (declared
// with py::dynamic_attr()): the C++ part is an empty struct, and __init__
// sets the attributes on `self`. Keeping the state in the instance __dict__
// lets the cycle collector see references such as app -> manager -> app.
#pragma once

#include "common/py.hpp"

#include <utility>

namespace common {

// Defines cls.__init__(self, args...) that first builds the empty C++ part,
// then calls fn(self, args...). Pass py::arg(...) for the parameters in
// `extra`; "self" is added by pybind11.
template <class Class, class... Args, class... Extra>
void def_attr_init(Class& cls, void (*fn)(py::object, Args...), const Extra&... extra) {
    cls.def(py::init<>());
    py::object base = cls.attr("__init__");
    cls.attr("__init__") = py::cpp_function(
        [base, fn](py::object self, Args... args) {
            base(self);
            fn(self, std::forward<Args>(args)...);
        },
        py::name("__init__"), py::is_method(cls), extra...);
}

}  // namespace common
