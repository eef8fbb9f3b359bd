// Module knob_shaker: the settings randomiser.
#include "knob_shaker.hpp"

PYBIND11_MODULE(knob_shaker, m) {
    m.doc() = "Settings randomiser";
    define_tables(m);
    m.def("get_default_config", &get_default_config,
          "A new randomiser configuration: every setting enabled over its full range.");
    KnobShakerClass cls(m, "KnobShaker", py::dynamic_attr());
    // These add their methods to the one class object, so it has to exist first; the draws
    // submodule needs only the module.
    define_config_methods(cls);
    define_apply_method(cls);
    define_window_methods(cls);
    define_draws_module(m);
}
