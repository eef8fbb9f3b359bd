// SingleSlider: a one-handle slider over a list of value strings, drawn on a
// tkinter.Canvas, with two limit handles (indexes into the list) and an
// optional two-way link to a text variable. State lives in instance
// attributes (_values, _lo_idx, _hi_idx, _idx, ...), read by every operation.
#include "common/tk.hpp"
#include "canvas_class.hpp"
#include "rail_math.hpp"
#include "sliders.hpp"

#include <Python.h>

#include <optional>

using namespace pybind11::literals;

namespace span_rail {
namespace {

// Builds the SingleSlider Python class. The main handle moves along one path: pointer x to nearest
// index, limited by the two limit handles, then, if the index changed, store, redraw, write the
// linked variable and call the command. Dragging a limit handle changes all three indexes through
// rail and may take the main handle along. Writing the variable fires its trace, which comes back
// into on_var_changed; _idx must therefore be stored before the variable is written, so that with
// distinct entries the callback finds nothing left to do.
rail::Single load(py::handle self) {
    rail::Single s{};
    // Counted afresh each time, so the positions follow the current length of _values.
    s.count = static_cast<long long>(py::len(self.attr("_values")));
    s.lo = whole_attr(self, "_lo_idx");
    s.hi = whole_attr(self, "_hi_idx");
    s.idx = whole_attr(self, "_idx");
    return s;
}

// Stores all three indexes, because moving a limit can move the main handle too.
void store(py::handle self, const rail::Single& s) {
    self.attr("_lo_idx") = py::int_(s.lo);
    self.attr("_hi_idx") = py::int_(s.hi);
    self.attr("_idx") = py::int_(s.idx);
}

// _values[_idx]; an index error (empty list) passes to the caller.
py::object selected(py::handle self) { return self.attr("_values")[self.attr("_idx")]; }

// Index of the first entry equal to val (list.index semantics), if any.
std::optional<long long> index_of(py::handle values, py::handle val) {
    long long i = 0;
    for (py::handle item : values) {
        // Compares like Python's ==, except that an object always equals itself. The result is 1,
        // 0 or -1, and -1 means that a comparison raised an exception, which is passed on.
        int eq = PyObject_RichCompareBool(item.ptr(), val.ptr(), Py_EQ);
        if (eq < 0) throw py::error_already_set();
        // Among duplicates the first one wins: in a, b, a the value a gives index 0.
        if (eq) return i;
        ++i;
    }
    return std::nullopt;
}

// With 5 entries on a track from 10 to 190, neighbours are 45 apart, so index 2 lies at 100.
double to_x(const rail::Single& s, const Track& t, long long idx) {
    return rail::idx_to_x(static_cast<double>(idx), s.count, t.left, t.right);
}

// Needs an entry at _idx, since the label shows it; without one the index error reaches the
// caller.
void draw(py::handle self) {
    Painter paint(self);
    py::object track_w = self.attr("TRACK_W");
    const rail::Single s = load(self);
    const double r = real_attr(self, "HANDLE_R");
    const double lr = real_attr(self, "LIMIT_R");
    const double ty = track_y(self);
    const Track t = paint.track(self);
    const double xh = to_x(s, t, s.idx);
    const double xlo = to_x(s, t, s.lo);
    const double xhi = to_x(s, t, s.hi);
    const double hy = handle_half_height(self);
    py::object border = self.attr("BORDER_COLOR");
    py::str round("round");

    paint.item("line", {t.left, ty, t.right, ty},
               {{"fill", self.attr("TRACK_COLOR")}, {"width", track_w}, {"capstyle", round}});
    if (xhi > xlo)
        paint.item("line", {xlo, ty, xhi, ty},
                   {{"fill", self.attr("LIMIT_COLOR")}, {"width", track_w}, {"capstyle", round}});
    // The active stretch starts at the lower limit, not at the left end of the track, and is left
    // out while the handle sits on that limit.
    if (xh > xlo)
        paint.item("line", {xlo, ty, xh, ty},
                   {{"fill", self.attr("ACTIVE_COLOR")}, {"width", track_w}, {"capstyle", round}});
    // The box stands on the track line, leaving the space below it to the limit handles.
    paint.item("rectangle", {xh - r, ty - 2 * hy, xh + r, ty},
               {{"fill", self.attr("HANDLE_FILL")}, {"outline", border}, {"width", py::int_(2)},
                {"tags", py::str("handle")}});
    py::object lbl = paint.item("text", {xh, ty - 2 * hy - 3},
                                {{"text", selected(self)}, {"font", common::tk::font(8, "bold")}, {"fill", border},
                                 {"anchor", py::str("s")}, {"tags", py::str("lbl")}});
    // Near an end of the track, or on a low canvas, the label would be cut.
    paint.fit_label(lbl);
    py::object outline = self.attr("LIMIT_OUTLINE");
    paint.item("polygon", limit_triangle_points(xlo, ty, lr),
               {{"fill", py::str("")}, {"outline", outline}, {"width", py::int_(2)}, {"tags", py::str("lo_handle")}});
    paint.item("polygon", limit_triangle_points(xhi, ty, lr),
               {{"fill", self.attr("LIMIT_FILL_HI")}, {"outline", outline}, {"width", py::int_(2)},
                {"tags", py::str("hi_handle")}});
}

// Writes the selected entry into the linked variable, if there is one.
void write_var(py::handle self) {
    py::object var = self.attr("_var");
    // Tk runs write traces during the set call, so on_var_changed is entered before this line
    // returns.
    if (!var.is_none()) var.attr("set")(selected(self));
}

void call_cmd(py::handle self) {
    py::object cmd = self.attr("_cmd");
    // The command receives the selected entry, not its index. The entry is looked up at this
    // moment, so it reflects whatever a variable trace has just changed.
    if (truthy(cmd)) cmd(selected(self));
}

// Nearest entry under x, not yet held within the limit handles: move_main_to does that itself,
// while the limit drags pass the raw index to rail.
long long index_under(py::handle self, const rail::Single& s, py::handle x) {
    const Track t = track(self);
    return rail::x_to_idx(real_of(x), s.count, t.left, t.right);
}

void move_main_to(py::handle self, py::handle x) {
    rail::Single s = load(self);
    // With limits 2 and 6, a pointer over entry 8 gives 6 and one over entry 0 gives 2.
    const long long target = rail::limit_then_raise(index_under(self, s, x), s.hi, s.lo);
    // Moving the pointer within the reach of the same entry ends here, without a redraw, a
    // variable write or a command call.
    if (target == s.idx) return;
    // The index goes in first, because the three calls below all read it back from the attribute.
    self.attr("_idx") = py::int_(target);
    draw(self);
    write_var(self);
    call_cmd(self);
}

void on_click(py::handle self, py::handle event) {
    const rail::Single s = load(self);
    const Track t = track(self);
    rail::HitZones z{track_y(self), real_attr(self, "HANDLE_R") + 5, real_attr(self, "LIMIT_R") + 3};
    py::object ex = event.attr("x");
    // The last two arguments tell whether each limit handle is away from its end of the list,
    // which matters when the two limits overlap.
    const rail::Handle chosen =
        rail::pick_single(real_of(ex), real_of(event.attr("y")), z, to_x(s, t, s.idx), to_x(s, t, s.lo),
                          to_x(s, t, s.hi), s.lo > 0, s.hi < s.count - 1);
    switch (chosen) {
        case rail::Handle::Lo:
            // Taking a limit handle only records the mode; nothing moves until the first drag
            // event.
            self.attr("_drag_mode") = "lo";
            return;
        case rail::Handle::Hi:
            self.attr("_drag_mode") = "hi";
            return;
        default:
            // The main handle, or no handle at all: it jumps to the pointer.
            self.attr("_drag_mode") = "main";
            // The mode is already set, so holding the button after the jump carries on as a drag
            // of the main handle.
            move_main_to(self, ex);
            return;
    }
}

void on_drag(py::handle self, py::handle event) {
    py::object mode = self.attr("_drag_mode");
    if (mode.is_none()) return;
    py::object ex = event.attr("x");
    if (mode.equal(py::str("main"))) {
        move_main_to(self, ex);
        return;
    }
    const bool lo = mode.equal(py::str("lo"));
    // An unknown mode is ignored, so from here on a mode that isn't "lo" is "hi".
    if (!lo && !mode.equal(py::str("hi"))) return;
    rail::Single s = load(self);
    const long long target = index_under(self, s, ex);
    // True when the limit ran into the main handle and took it along, as when the lower limit goes
    // to 5 while the main handle is at 3.
    const bool pushed = lo ? rail::single_drag_lo(s, target) : rail::single_drag_hi(s, target);
    // Must come before write_var, which reads the selected entry through _idx, and before the
    // trace callback, which loads all three indexes.
    store(self, s);
    // A limit that moves alone leaves the selection as it was, so the variable isn't written and
    // no trace fires.
    if (pushed) write_var(self);
    draw(self);
    // Called for limit drags as well, even when the selected entry stays the same.
    call_cmd(self);
}

void on_var_changed(py::handle self) {
    py::object var = self.attr("_var");
    // The variable may outlive its slider; a write after the canvas is
    // gone must not fail in the writer.
    if (var.is_none() || !truthy(self.attr("winfo_exists")())) return;
    py::object val = var.attr("get")();
    auto found = index_of(self.attr("_values"), val);
    // Text that isn't in the list leaves the slider on its present entry.
    if (!found) return;
    rail::Single s = load(self);
    // With limits 2 and 6, a variable set to entry 8 puts the handle on 6. This function neither
    // writes the variable nor calls the command.
    const long long target = rail::limit_then_raise(*found, s.hi, s.lo);
    // This is where the echo of the slider's own write stops.
    if (target == s.idx) return;
    self.attr("_idx") = py::int_(target);
    draw(self);
}

// Gives the limit setters the same load, store and draw as the rest of the class.
const StateIO<rail::Single> kIO{load, store, draw};

void init(py::object self, py::object canvas_cls, py::object parent, py::object values, py::object variable,
          py::object lo_limit, py::object hi_limit, py::object width, py::object height, py::object command,
          py::kwargs kwargs) {
    // The list and the limit numbers are read before the canvas exists, so a
    // bad one leaves no half-made widget behind.
    py::list list = py::reinterpret_steal<py::list>(PySequence_List(values.ptr()));
    // PySequence_List builds a new list from any iterable, so later changes to the caller's
    // sequence don't reach the slider. It returns null with the Python error set when the argument
    // can't be iterated.
    if (!list) throw py::error_already_set();
    // An empty list is refused because drawing and reading the selection both need an entry.
    if (py::len(list) == 0) throw py::index_error("list index out of range");
    rail::Single s{};
    s.count = static_cast<long long>(py::len(list));
    // last() depends on count, which must be set by now. With 5 entries, a limit of 9 becomes 4
    // and -1 becomes 0.
    s.lo = lo_limit.is_none() ? 0 : rail::limit_then_raise(int_of(lo_limit), s.last(), 0);
    s.hi = hi_limit.is_none() ? s.last() : rail::limit_then_raise(int_of(hi_limit), s.last(), 0);
    // Limits given in reverse order are swapped, which keeps lo <= hi for the limiting further
    // down.
    if (s.lo > s.hi) std::swap(s.lo, s.hi);
    // Only checks that the height can be read as a number; the result is dropped.
    real_of(height);  // the track line is worked out from it

    init_canvas(self, canvas_cls, parent, width, height, kwargs);

    self.attr("_values") = list;
    self.attr("_h") = height;
    self.attr("_cmd") = command;
    self.attr("_var") = variable;
    self.attr("_drag_mode") = py::none();

    // Start position when there is no variable, or when its text isn't in the list.
    s.idx = s.lo;
    if (!variable.is_none() && index_of(list, variable.attr("get")())) {
        // The lookup reads the variable again.
        auto found = index_of(list, variable.attr("get")());
        // The second read may give other text than the first, so the result is tested again; if
        // nothing matches, the start at the lower limit stands.
        if (found) s.idx = *found;
    }
    // The variable's entry may lie outside the limits. With limits 2 and 6, entry 0 starts the
    // handle at 2.
    s.idx = rail::limit_then_raise(s.idx, s.hi, s.lo);
    self.attr("_lo_idx") = py::int_(s.lo);
    self.attr("_hi_idx") = py::int_(s.hi);
    self.attr("_idx") = py::int_(s.idx);

    if (!variable.is_none()) {
        // Added only after the three indexes are stored, since the callback loads them. The bound
        // method passed here holds a reference to the slider.
        py::object trace_id = variable.attr("trace_add")("write", self.attr("_on_var_changed"));
        self.attr("_trace_id") = trace_id;
        // The trace holds the slider; a variable that outlives the slider
        // must not keep it (and its whole window) alive.
        common::tk::on_destroy(self, [variable, trace_id]() {
            // The lambda captures the variable and the trace id but not the slider, so it adds no
            // further reference to it. Removing the trace can fail if the variable or its
            // interpreter has already gone, and that error is dropped so that it doesn't disturb
            // the teardown.
            try {
                variable.attr("trace_remove")("write", trace_id);
            } catch (py::error_already_set&) {
            }
        });
    }

    bind_pointer(self);
    // Comes last, because it reads the attributes set above.
    draw(self);
}

}  // namespace

py::object define_single_slider(py::object canvas_cls) {
    py::dict ns;
    ns["__doc__"] =
        "One-handle slider on a canvas over a list of value strings, with two limit handles "
        "and an optional two-way link to a text variable.";
    add_shared_members(ns);
    ns["HANDLE_FILL"] = "#4a90d9";

    ns["__init__"] = method(
        "SingleSlider",
        [canvas_cls](py::object self, py::object parent, py::object values, py::object variable,
                     py::object lo_limit, py::object hi_limit, py::object width, py::object height,
                     py::object command, py::kwargs kwargs) {
            // canvas_cls is captured by value, so the class keeps its base at hand for building
            // instances.
            init(self, canvas_cls, parent, values, variable, lo_limit, hi_limit, width, height, command, kwargs);
        },
        py::arg("parent"), py::arg("values"), py::arg("variable") = py::none(), py::arg("lo_limit") = py::none(),
        py::arg("hi_limit") = py::none(), py::arg("width") = 200, py::arg("height") = 40,
        py::arg("command") = py::none());

    ns["get"] = method("get", [](py::object self) -> py::object {
        py::object v = selected(self);
        // The constructor doesn't check the entries' types, so this is where one that isn't a
        // string is reported. None is let through.
        if (!v.is_none() && !PyUnicode_Check(v.ptr())) {
            PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "str", Py_TYPE(v.ptr())->tp_name);
            throw py::error_already_set();
        }
        return v;
    });
    ns["get_lo_limit"] = method("get_lo_limit", [](py::object self) { return py::int_(whole_attr(self, "_lo_idx")); });
    ns["get_hi_limit"] = method("get_hi_limit", [](py::object self) { return py::int_(whole_attr(self, "_hi_idx")); });

    ns["set"] = method(
        "set",
        [](py::object self, py::object val) {
            if (!PyUnicode_Check(val.ptr())) common::raise_type_error("val", "str", val);
            auto found = index_of(self.attr("_values"), val);
            // An unknown string is ignored without an error, and the variable isn't touched.
            if (!found) return;
            rail::Single s = load(self);
            self.attr("_idx") = py::int_(rail::limit_then_raise(*found, s.hi, s.lo));
            // Written even when the index didn't change, so a variable holding other text is
            // brought back to the selected entry. The command isn't called from here.
            write_var(self);
            draw(self);
        },
        py::arg("val"));
    ns["set_lo_limit"] = setter("set_lo_limit", kIO, rail::single_set_lo_limit, "idx");
    ns["set_hi_limit"] = setter("set_hi_limit", kIO, rail::single_set_hi_limit, "idx");
    ns["set_limits"] = setter("set_limits", kIO, rail::single_set_limits, "lo_idx", "hi_idx");

    ns["_idx_to_x"] = method(
        "_idx_to_x",
        [](py::object self, py::object idx) {
            Track t = track(self);
            return rail::idx_to_x(real_of(idx), static_cast<long long>(py::len(self.attr("_values"))), t.left,
                                  t.right);
        },
        py::arg("idx"));
    ns["_x_to_idx"] = method(
        "_x_to_idx",
        [](py::object self, py::object x) {
            Track t = track(self);
            // Ignores the limit handles, so the index may lie outside them.
            return rail::x_to_idx(real_of(x), static_cast<long long>(py::len(self.attr("_values"))), t.left,
                                  t.right);
        },
        py::arg("x"));
    ns["_draw"] = method("_draw", [](py::object self) { draw(self); });
    ns["_move_main_to"] = method(
        "_move_main_to", [](py::object self, py::object x) { move_main_to(self, x); }, py::arg("x"));
    ns["_on_click"] = method(
        "_on_click", [](py::object self, py::object event) { on_click(self, event); }, py::arg("event"));
    ns["_on_drag"] = method(
        "_on_drag", [](py::object self, py::object event) { on_drag(self, event); }, py::arg("event"));
    // Clears the mode whichever handle was held, so pointer motion after the release moves
    // nothing.
    ns["_on_release"] = method(
        "_on_release", [](py::object self, py::object event) { self.attr("_drag_mode") = py::none(); },
        py::arg("event"));
    // Tk hands a trace callback the variable's name, an index and the operation; py::args accepts
    // them and they are ignored, because the value is read from the variable itself.
    ns["_on_var_changed"] = method("_on_var_changed", [](py::object self, py::args) { on_var_changed(self); });

    return make_class("SingleSlider", py::make_tuple(canvas_cls), ns);
}

}  // namespace span_rail
