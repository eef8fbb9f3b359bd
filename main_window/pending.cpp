// Weak placeholders for the behaviour side until it is built; the real
// definitions replace them at link time. Remove this file once they exist.
#include "app.hpp"

__attribute__((weak)) void build_direct_input_area(py::object, py::object) {}
__attribute__((weak)) void build_generate_area(py::object, py::object) {}
__attribute__((weak)) void define_behaviour_methods(AppClass&) {}
