// span_rail: the canvas-drawn slider widgets. SpanRail (range slider with
// limit handles), SpinboxProxy (one of its handles seen as a spinbox) and
// SingleSlider (one handle over a list of strings, linked to a variable).
// The classes are built at import on tkinter.Canvas; no widget is made here.
#include "canvas_class.hpp"
#include "rail_math.hpp"
#include "sliders.hpp"

#include <tuple>
#include <utility>

// Registers three classes and a display-free geometry submodule while Python imports the module.
// The tkinter import comes first because its Canvas is the base handed to both slider builders; if
// it fails, the whole import fails, `_geometry` included. In the submodule, functions on plain
// numbers are bound directly, while handle picking and label fitting go through small adapters
// that translate between C++ enums or structs and Python strings, None and tuples.
PYBIND11_MODULE(span_rail, m) {
    m.doc() = "Canvas-drawn range and single sliders.";
    py::module_ tk = py::module_::import("tkinter");
    m.attr("tk") = tk;
    py::object canvas = tk.attr("Canvas");
    m.attr("SpanRail") = span_rail::define_span_rail(canvas);
    m.attr("SpinboxProxy") = span_rail::define_spinbox_proxy();
    m.attr("SingleSlider") = span_rail::define_single_slider(canvas);

    // The display-free arithmetic, for tests.
    py::module_ g = m.def_submodule("_geometry", "Slider arithmetic without a display.");
    g.def("snap", &rail::snap, py::arg("val"), py::arg("step"));
    g.def("val_to_x", &rail::val_to_x, py::arg("val"), py::arg("from_"), py::arg("to"), py::arg("left"),
          py::arg("right"));
    g.def("x_to_val", &rail::x_to_val, py::arg("x"), py::arg("from_"), py::arg("to"), py::arg("step"),
          py::arg("left"), py::arg("right"));
    g.def("idx_to_x", &rail::idx_to_x, py::arg("idx"), py::arg("count"), py::arg("left"), py::arg("right"));
    g.def("x_to_idx", &rail::x_to_idx, py::arg("x"), py::arg("count"), py::arg("left"), py::arg("right"));
    // Declared to return py::object because the branches yield both str and None. The lambdas
    // below copy it in, since they outlive this init function and a reference to the local would
    // dangle.
    auto name = [](rail::Handle h) -> py::object {
        switch (h) {
            case rail::Handle::Min: return py::str("min");
            case rail::Handle::Max: return py::str("max");
            case rail::Handle::Main: return py::str("main");
            case rail::Handle::Lo: return py::str("lo");
            case rail::Handle::Hi: return py::str("hi");
            default: return py::none();
        }
    };
    g.def(
        "pick_range",
        [name](double x, double y, double ty, double xmn, double xmx, double xlo, double xhi, bool lo_free,
               bool hi_free) {
            // The values beside `ty` are fixed at 12 and 8, here and again in pick_single, so a
            // Python caller chooses only `ty`.
            return name(rail::pick_range(x, y, {ty, 12, 8}, xmn, xmx, xlo, xhi, lo_free, hi_free));
        },
        py::arg("x"), py::arg("y"), py::arg("ty"), py::arg("xmn"), py::arg("xmx"), py::arg("xlo"), py::arg("xhi"),
        py::arg("lo_free"), py::arg("hi_free"));
    g.def(
        "pick_single",
        [name](double x, double y, double ty, double xh, double xlo, double xhi, bool lo_free, bool hi_free) {
            return name(rail::pick_single(x, y, {ty, 12, 8}, xh, xlo, xhi, lo_free, hi_free));
        },
        py::arg("x"), py::arg("y"), py::arg("ty"), py::arg("xh"), py::arg("xlo"), py::arg("xhi"), py::arg("lo_free"),
        py::arg("hi_free"));

    // Label boxes as (x1, y1, x2, y2), moves as (dx, dy).
    using BoxTuple = std::tuple<double, double, double, double>;
    // pybind11 fills the tuple from a Python sequence of exactly four numbers and raises TypeError
    // for any other length, so the four indices are in range. (10, 20, 50, 40) becomes a Box with
    // those values in member order.
    auto box = [](const BoxTuple& b) { return rail::Box{std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)}; };
    auto shift = [](const rail::Shift& s) { return std::make_pair(s.dx, s.dy); };
    g.def(
        "fit_label",
        [box, shift](const BoxTuple& b, double width, double height) { return shift(rail::fit_label(box(b), width, height)); },
        py::arg("box"), py::arg("width"), py::arg("height"));
    g.def(
        "fit_label_pair",
        [box, shift](const BoxTuple& lower, const BoxTuple& upper, double width, double height, double gap) {
            // Python receives nested tuples, ((dx, dy), (dx, dy)), in the order of the returned
            // pair. The default for `gap` is converted once, at import.
            auto [a, b] = rail::fit_label_pair(box(lower), box(upper), width, height, gap);
            return std::make_pair(shift(a), shift(b));
        },
        py::arg("lower"), py::arg("upper"), py::arg("width"), py::arg("height"), py::arg("gap") = rail::kLabelGap);
}
