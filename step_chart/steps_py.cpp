// The step table and the layout arithmetic as Python sees them: FLOW_STEPS
// and the private submodule `_layout` that the tests use without a display.
#include "step_chart.hpp"
#include "steps.hpp"

#include <stdexcept>

using namespace pybind11::literals;

py::list flow_steps_data() {
    py::list rows;
    for (const flow::FlowStep& s : flow::flow_steps()) {
        py::list details;
        for (const char* d : s.details) details.append(py::str(d));
        py::dict row("step"_a = s.step, "title"_a = s.title, "section"_a = s.section, "details"_a = details,
                     "color"_a = s.color, "outline"_a = s.outline);
        if (s.note) row["note"] = py::str(s.note);
        rows.append(row);
    }
    return rows;
}

namespace {

py::str trunc_with(py::handle text, long long max_lines, long long chars_per_line) {
    try {
        return common::from_u32(flow::trunc(common::to_u32(common::require_str(text, "text")), max_lines, chars_per_line));
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

// The height of the box of one step descriptor: its details (none when the
// key is missing) one line each, and its note when there is a non-empty one.
int descriptor_height(py::handle step) {
    py::object details = py::getattr(step, "get")("details", py::list());
    py::object note = py::getattr(step, "get")("note", py::none());
    return flow::box_height(static_cast<int>(py::len(details)), common::truthy(note));
}

}  // namespace

py::str trunc_text(py::handle text) { return trunc_with(text, 3, 50); }

void define_layout(py::module_& m) {
    py::module_ g = m.def_submodule("_layout", "Flow diagram layout without a display.");
    g.def("box_height", &descriptor_height, "step_data"_a);
    g.def("trunc", &trunc_with, "text"_a, "max_lines"_a = 3, "chars_per_line"_a = 50);
    // (tops of the rows, bottom of the last row) for boxes of these heights.
    g.def(
        "stack_rows",
        [](const std::vector<int>& heights) {
            std::vector<int> tops;
            int bottom = flow::stack_rows(heights.size(), [&](std::size_t i, int top) {
                tops.push_back(top);
                return top + heights[i];
            });
            return py::make_tuple(tops, bottom);
        },
        "heights"_a);
    g.def(
        "scroll_region",
        [](int bottom) {
            flow::Region r = flow::scroll_region(bottom);
            return py::make_tuple(r.x1, r.y1, r.x2, r.y2);
        },
        "bottom"_a);
    g.attr("X_LEFT") = flow::kXLeft;
    g.attr("BOX_W") = flow::kBoxW;
    g.attr("COL_GAP") = flow::kColGap;
    g.attr("X_RIGHT") = flow::kXRight;
    g.attr("RIGHT_W") = flow::kRightW;
    g.attr("COL_LABEL_W") = flow::kColLabelW;
    g.attr("LINE_H") = flow::kLineH;
    g.attr("Y_START") = flow::kYStart;
    g.attr("STEP_GAP") = flow::kStepGap;
}
