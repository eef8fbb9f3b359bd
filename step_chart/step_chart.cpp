// Module step_chart: the flow diagram window of the generation steps
// (step_chart_window.cpp), its step table and layout (steps.cpp,
// steps_py.cpp) and the change marking of a step's text (marking.cpp).
#include "step_chart.hpp"

PYBIND11_MODULE(step_chart, m) {
    m.doc() = "Flow diagram of the generation steps";
    m.attr("FLOW_STEPS") = flow_steps_data();
    m.def("open_step_chart_window", &open_step_chart_window, py::arg("app"));
    m.def("_apply_after_diff", &apply_after_diff, py::arg("wa"), py::arg("before"), py::arg("after"));
    define_layout(m);
}
