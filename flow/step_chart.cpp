// Module step_chart: the flow diagram window. Not built yet: the entry point
// tells the user so.
#include "common/py.hpp"
#include "common/tk.hpp"

PYBIND11_MODULE(step_chart, m) {
    m.doc() = "Flow diagram of the generation steps";
    m.def(
        "open_step_chart_window",
        [](py::object app) { common::tk::show_not_available(app); },
        py::arg("app"));
}
