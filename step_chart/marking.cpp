// The change marking of a step panel: the text after a step, with what the
// step added or replaced on green and what it removed struck through on red.
#include "step_chart.hpp"

#include <string>

using namespace pybind11::literals;

void apply_after_diff(py::handle wa, py::handle before, py::handle after) {
    py::str b = common::require_str(before, "before");
    py::str a = common::require_str(after, "after");
    wa.attr("tag_configure")("changed", "background"_a = "#c8ffc8");
    wa.attr("tag_configure")("deleted", "background"_a = "#ffc8c8", "overstrike"_a = true);

    // Python's difflib, for its exact matching blocks. No junk at all: a
    // character repeated throughout a long text is still matched like any other.
    py::object matcher = py::module_::import("difflib").attr("SequenceMatcher")(py::none(), b, a, "autojunk"_a = false);
    auto part = [](const py::str& text, py::handle from, py::handle to) {
        return text[py::slice(from.cast<py::ssize_t>(), to.cast<py::ssize_t>(), 1)];
    };
    py::tuple no_tags;
    for (py::handle op : matcher.attr("get_opcodes")()) {
        std::string kind = op[py::int_(0)].cast<std::string>();
        py::object i1 = op[py::int_(1)], i2 = op[py::int_(2)], j1 = op[py::int_(3)], j2 = op[py::int_(4)];
        // The tags are always given, so inserted text never takes over the
        // tags of its neighbours.
        if (kind == "equal")
            wa.attr("insert")("end", part(a, j1, j2), no_tags);
        else if (kind == "delete")
            wa.attr("insert")("end", part(b, i1, i2), "deleted");
        else  // "replace", "insert": only what replaced the old text is shown
            wa.attr("insert")("end", part(a, j1, j2), "changed");
    }
}
