// SpanRail: the two-handle range slider with its two limit handles, drawn on
// a tkinter.Canvas. All state lives in instance attributes (_from, _to, _lo,
// _hi, _min, _max, ...) and is read afresh by every operation; the picture is
// rebuilt from it on every draw.
#include "canvas_class.hpp"
#include "common/tk.hpp"
#include "rail_math.hpp"
#include "sliders.hpp"

#include <algorithm>

using namespace pybind11::literals;

namespace span_rail {
namespace {

// Builds the SpanRail Python class. An operation loads the instance attributes into a rail::Range,
// lets a rail function change that copy, writes the four movable numbers back and redraws. Pointer
// input runs over three events that share _drag: a click stores which handle was taken, each drag
// event reads it and moves that handle, and a release clears it. A drag calls the command last,
// once the attributes and the picture are up to date. The constructor has to set every attribute
// before its first draw, because drawing reads them back.
rail::Range load(py::handle self) {
    rail::Range r{};
    r.from = whole_attr(self, "_from");
    r.to = whole_attr(self, "_to");
    r.step = whole_attr(self, "_step");
    // The step is a plain attribute that Python code can overwrite, and rail::snap needs at least
    // 1, so 0 or a negative number is used as 1.
    if (r.step < 1) r.step = 1;
    r.lo = whole_attr(self, "_lo");
    r.hi = whole_attr(self, "_hi");
    r.min = whole_attr(self, "_min");
    r.max = whole_attr(self, "_max");
    return r;
}

// Writes back only what a drag or setter can move. _from, _to and _step stay as they are, so a
// step raised by load changes the calculation but not the attribute.
void store(py::handle self, const rail::Range& r) {
    self.attr("_lo") = py::int_(r.lo);
    self.attr("_hi") = py::int_(r.hi);
    self.attr("_min") = py::int_(r.min);
    self.attr("_max") = py::int_(r.max);
}

// Takes a double, so _val_to_x can also ask for places between two whole values.
double to_x(const rail::Range& r, const Track& t, double val) {
    return rail::val_to_x(val, static_cast<double>(r.from), static_cast<double>(r.to), t.left, t.right);
}

// Text for a value: an entry of _label_values if one exists for it, else the format string.
// Entries are counted in units from _from, not in steps: with _from 10, value 12 takes entry 2
// even when the step is 2.
py::object label(py::handle self, long long val) {
    py::object values = self.attr("_label_values");
    if (!values.is_none()) {
        long long off = val - whole_attr(self, "_from");
        // Without the lower bound, an offset of -1 would count from the end in Python and show the
        // last entry. Offsets outside the list fall through to the format.
        if (off >= 0 && off < static_cast<long long>(py::len(values))) return values[py::int_(off)];
    }
    return self.attr("_label_fmt").attr("format")(val);
}

// Tk puts each new item above the earlier ones, so the order here is the stacking order: track,
// limit stretch, value stretch, value handles with their labels, limit handles.
void draw(py::handle self) {
    Painter paint(self);
    const bool disabled = truthy(self.attr("_disabled"));
    // Colours are looked up through self, so a subclass or a single instance can override them.
    // The greys of the disabled state are fixed and win over such overrides.
    auto pick = [&](const char* name, const char* grey) -> py::object {
        if (disabled) return py::str(grey);
        return self.attr(name);
    };
    py::object active = pick("ACTIVE_COLOR", "#bbbbbb");
    py::object border = pick("BORDER_COLOR", "#999999");
    py::object min_fill = pick("MIN_FILL", "#e0e0e0");
    py::object max_fill = pick("MAX_FILL", "#bbbbbb");
    py::object limit = pick("LIMIT_COLOR", "#dddddd");
    py::object limit_outline = pick("LIMIT_OUTLINE", "#999999");
    py::object limit_fill_hi = pick("LIMIT_FILL_HI", "#bbbbbb");
    py::object track_color = self.attr("TRACK_COLOR");
    py::object track_w = self.attr("TRACK_W");

    // One snapshot gives all four positions, so handles, stretches and labels agree with each
    // other.
    const rail::Range st = load(self);
    const double r = real_attr(self, "HANDLE_R");
    const double lr = real_attr(self, "LIMIT_R");
    const double ty = track_y(self);
    const Track t = paint.track(self);
    const double xmn = to_x(st, t, static_cast<double>(st.min));
    const double xmx = to_x(st, t, static_cast<double>(st.max));
    const double xlo = to_x(st, t, static_cast<double>(st.lo));
    const double xhi = to_x(st, t, static_cast<double>(st.hi));
    const double hy = handle_half_height(self);
    py::tuple font = common::tk::font(8, "bold");
    py::str round("round");
    py::int_ two(2);

    paint.item("line", {t.left, ty, t.right, ty}, {{"fill", track_color}, {"width", track_w}, {"capstyle", round}});
    if (xhi > xlo) paint.item("line", {xlo, ty, xhi, ty}, {{"fill", limit}, {"width", track_w}, {"capstyle", round}});
    // Equal values still give a line here, whereas equal limits draw no stretch of their own.
    if (xmx >= xmn)
        paint.item("line", {xmn, ty, xmx, ty}, {{"fill", active}, {"width", track_w}, {"capstyle", round}});
    // The value handles stand on the track line and reach up by 2 * hy, which leaves the space
    // below to the limit handles. With ty 30 and hy 8 the box runs from 14 to 30 and the label's
    // bottom edge sits at 11.
    paint.item("rectangle", {xmn - r, ty - 2 * hy, xmn + r, ty},
               {{"fill", min_fill}, {"outline", active}, {"width", two}, {"tags", py::str("min_handle")}});
    // Anchor "s" puts the bottom centre of the text at the given point. The item is kept because
    // the label can only be shifted once both labels exist.
    py::object min_lbl = paint.item("text", {xmn, ty - 2 * hy - 3},
                                    {{"text", label(self, st.min)}, {"font", font}, {"fill", active},
                                     {"anchor", py::str("s")}, {"tags", py::str("min_lbl")}});
    // Painted after the min handle, so it covers that one when both values are equal; on_click
    // deals with that overlap.
    paint.item("rectangle", {xmx - r, ty - 2 * hy, xmx + r, ty},
               {{"fill", max_fill}, {"outline", border}, {"width", two}, {"tags", py::str("max_handle")}});
    py::object max_lbl = paint.item("text", {xmx, ty - 2 * hy - 3},
                                    {{"text", label(self, st.max)}, {"font", font}, {"fill", border},
                                     {"anchor", py::str("s")}, {"tags", py::str("max_lbl")}});
    // Centred over their handles, labels near an end ("1000%") would be cut
    // and labels of close values would run together; move them apart inside.
    paint.fit_label_pair(min_lbl, max_lbl);
    paint.item("polygon", limit_triangle_points(xlo, ty, lr),
               {{"fill", py::str("")}, {"outline", limit_outline}, {"width", two}, {"tags", py::str("lo_handle")}});
    paint.item("polygon", limit_triangle_points(xhi, ty, lr),
               {{"fill", limit_fill_hi}, {"outline", limit_outline}, {"width", two}, {"tags", py::str("hi_handle")}});
}

// The words kept in _drag. None has no word and gives a null pointer, so callers must rule it out
// first, as on_click does.
const char* mode_name(rail::Handle h) {
    switch (h) {
        case rail::Handle::Min: return "min";
        case rail::Handle::Max: return "max";
        case rail::Handle::Lo: return "lo";
        case rail::Handle::Hi: return "hi";
        default: return nullptr;
    }
}

// Reverse of mode_name. "auto" and unknown words give None, so on_drag has to settle "auto" before
// it asks here.
rail::Handle mode_of(const py::object& v) {
    for (rail::Handle h : {rail::Handle::Min, rail::Handle::Max, rail::Handle::Lo, rail::Handle::Hi})
        if (v.equal(py::str(mode_name(h)))) return h;
    return rail::Handle::None;
}

// Only records what was taken and moves nothing; the first drag event does that.
void on_click(py::handle self, py::handle event) {
    if (truthy(self.attr("_disabled"))) return;
    const rail::Range st = load(self);
    const Track t = track(self);
    rail::HitZones z{track_y(self), real_attr(self, "HANDLE_R") + 5, real_attr(self, "LIMIT_R") + 3};
    const double x = real_of(event.attr("x"));
    const double y = real_of(event.attr("y"));
    // The last two arguments tell whether each limit handle is away from its end of the scale,
    // which decides who wins when the two limits overlap.
    rail::Handle chosen = rail::pick_range(x, y, z, to_x(st, t, static_cast<double>(st.min)),
                                           to_x(st, t, static_cast<double>(st.max)),
                                           to_x(st, t, static_cast<double>(st.lo)),
                                           to_x(st, t, static_cast<double>(st.hi)), st.lo > st.from, st.hi < st.to);
    if (chosen == rail::Handle::None) {
        // A miss clears any earlier mode, so dragging from an empty spot does nothing.
        self.attr("_drag") = py::none();
        return;
    }
    // With equal values both handles share one x, and the click can't tell which one is meant. The
    // choice waits for the first sideways move, measured from the x saved here.
    if ((chosen == rail::Handle::Min || chosen == rail::Handle::Max) && st.min == st.max) {
        self.attr("_drag") = "auto";
        self.attr("_drag_origin_x") = event.attr("x");
        return;
    }
    self.attr("_drag") = mode_name(chosen);
}

void on_drag(py::handle self, py::handle event) {
    if (truthy(self.attr("_disabled"))) return;
    py::object drag = self.attr("_drag");
    if (drag.is_none()) return;
    const double x = real_of(event.attr("x"));
    if (drag.equal(py::str("auto"))) {
        const double origin = real_of(self.attr("_drag_origin_x"));
        // With a click at x 120, a move to 123 takes the max handle and a move to 118 the min
        // handle, so the pair opens towards the pointer.
        if (x > origin) {
            drag = py::str("max");
        } else if (x < origin) {
            drag = py::str("min");
        } else {
            // A purely vertical move leaves the mode on "auto", and the next event decides.
            return;
        }
        // Stored, so the chosen handle stays in hand for the rest of the drag, even if the pointer
        // crosses its starting point again.
        self.attr("_drag") = drag;
    }
    const rail::Handle mode = mode_of(drag);
    if (mode == rail::Handle::None) return;
    rail::Range st = load(self);
    const Track t = track(self);
    // This value is snapped and kept on the scale only; drag_range applies the rules between
    // limits and values.
    const long long v = rail::x_to_val(x, st.from, st.to, st.step, t.left, t.right);
    rail::drag_range(st, mode, v);
    store(self, st);
    draw(self);
    py::object cmd = self.attr("_cmd");
    // Runs for each drag event that gets this far, whether or not a value changed. The arguments
    // are read from the attributes, after store and draw.
    if (truthy(cmd)) cmd(self.attr("_min"), self.attr("_max"));
}

// Gives the setters the same load, store and draw that the drag uses.
const StateIO<rail::Range> kIO{load, store, draw};

void init(py::object self, py::object canvas_cls, py::object parent, py::object from_, py::object to,
          py::object min_val, py::object max_val, py::object step, py::object label_fmt, py::object label_values,
          py::object lo_limit, py::object hi_limit, py::object width, py::object height, py::object command,
          py::kwargs kwargs) {
    // Every number is read before the canvas exists, so a bad one leaves no
    // half-made widget behind.
    rail::Range st{};
    st.from = whole_arg(from_, "from_");
    st.to = whole_arg(to, "to");
    // A step of 0 or -3 becomes 1 here, and the corrected number is what _step holds later.
    st.step = std::max(1LL, int_of(step));
    // A limit left out falls back to its end of the scale, so by default the limits don't narrow
    // the range.
    const long long lo_init = int_of(lo_limit.is_none() ? from_ : lo_limit);
    const long long hi_init = int_of(hi_limit.is_none() ? to : hi_limit);
    const long long min_init = int_of(min_val);
    const long long max_init = int_of(max_val);
    // Needs from, to and step filled in first; it then sets the limits before the values.
    rail::range_init(st, lo_init, hi_init, min_init, max_init);
    // The result is dropped: the call is here so that an unusable height throws before init_canvas
    // runs.
    real_of(height);  // the track line is worked out from it

    init_canvas(self, canvas_cls, parent, width, height, kwargs);

    // The caller's own objects are kept, not the converted numbers; load converts them on each
    // use.
    self.attr("_from") = from_;
    self.attr("_to") = to;
    self.attr("_h") = height;
    self.attr("_cmd") = command;
    self.attr("_step") = py::int_(st.step);
    self.attr("_label_fmt") = label_fmt;
    self.attr("_label_values") = label_values;
    self.attr("_drag") = py::none();
    self.attr("_drag_origin_x") = 0;
    self.attr("_disabled") = false;
    store(self, st);

    bind_pointer(self);
    draw(self);
}

}  // namespace

py::object define_span_rail(py::object canvas_cls) {
    py::dict ns;
    ns["__doc__"] =
        "Two-handle range slider on a canvas: the range from the min handle to the max handle, "
        "bounded by two limit handles, on the scale from_..to in steps of step.";
    // Comes before the class's own entries, so a later assignment to the same key wins.
    add_shared_members(ns);
    ns["MIN_FILL"] = "white";
    ns["MAX_FILL"] = "#4a90d9";

    ns["__init__"] = method(
        "SpanRail",
        [canvas_cls](py::object self, py::object parent, py::object from_, py::object to, py::object min_val,
                     py::object max_val, py::object step, py::object label_fmt, py::object label_values,
                     py::object lo_limit, py::object hi_limit, py::object width, py::object height,
                     py::object command, py::kwargs kwargs) {
            // The lambda holds a reference to canvas_cls, so the base class is at hand whenever an
            // instance is built.
            init(self, canvas_cls, parent, from_, to, min_val, max_val, step, label_fmt, label_values, lo_limit,
                 hi_limit, width, height, command, kwargs);
        },
        py::arg("parent"), py::arg("from_") = 1, py::arg("to") = 20, py::arg("min_val") = 3,
        py::arg("max_val") = 7, py::arg("step") = 1, py::arg("label_fmt") = "{}",
        py::arg("label_values") = py::none(), py::arg("lo_limit") = py::none(), py::arg("hi_limit") = py::none(),
        py::arg("width") = 300, py::arg("height") = 46, py::arg("command") = py::none());

    ns["get_min"] = method("get_min", [](py::object self) { return py::int_(whole_attr(self, "_min")); });
    ns["get_max"] = method("get_max", [](py::object self) { return py::int_(whole_attr(self, "_max")); });
    ns["get_lo_limit"] = method("get_lo_limit", [](py::object self) { return py::int_(whole_attr(self, "_lo")); });
    ns["get_hi_limit"] = method("get_hi_limit", [](py::object self) { return py::int_(whole_attr(self, "_hi")); });

    ns["set_min"] = setter("set_min", kIO, rail::range_set_min, "val");
    ns["set_max"] = setter("set_max", kIO, rail::range_set_max, "val");
    ns["set_range"] = setter("set_range", kIO, rail::range_set_range, "min_val", "max_val");
    ns["set_lo_limit"] = setter("set_lo_limit", kIO, rail::range_set_lo_limit, "val");
    ns["set_hi_limit"] = setter("set_hi_limit", kIO, rail::range_set_hi_limit, "val");
    ns["set_limits"] = setter("set_limits", kIO, rail::range_set_limits, "lo", "hi");
    ns["set_disabled"] = method(
        "set_disabled",
        [](py::object self, py::object disabled) {
            // Redrawing is needed because the greys are chosen while drawing. Click and drag
            // handlers test the flag themselves on each event.
            self.attr("_disabled") = py::bool_(truthy(disabled));
            draw(self);
        },
        py::arg("disabled"));

    ns["_val_to_x"] = method(
        "_val_to_x",
        [](py::object self, py::object val) {
            return to_x(load(self), track(self), real_of(val));
        },
        py::arg("val"));
    ns["_x_to_val"] = method(
        "_x_to_val",
        [](py::object self, py::object x) {
            rail::Range st = load(self);
            Track t = track(self);
            // The limit handles play no part here, so the result may lie outside them.
            return rail::x_to_val(real_of(x), st.from, st.to, st.step, t.left, t.right);
        },
        py::arg("x"));
    ns["_snap"] = method(
        "_snap",
        [](py::object self, py::object val) {
            long long step = std::max(1LL, whole_attr(self, "_step"));
            // Snaps without limiting to the scale. With step 5, 12 gives 10; 12.5 is a tie at 2.5
            // steps and also gives 10, while 17.5 goes to 20.
            return rail::snap(real_of(val), step);
        },
        py::arg("val"));
    ns["_get_label"] = method(
        "_get_label", [](py::object self, py::object val) { return label(self, whole_arg(val, "val")); },
        py::arg("val"));
    // The C++ code above calls draw directly, so overriding _draw in Python doesn't change what a
    // drag paints.
    ns["_draw"] = method("_draw", [](py::object self) { draw(self); });
    ns["_on_click"] = method(
        "_on_click", [](py::object self, py::object event) { on_click(self, event); }, py::arg("event"));
    ns["_on_drag"] = method(
        "_on_drag", [](py::object self, py::object event) { on_drag(self, event); }, py::arg("event"));
    // Ends the drag whichever handle was held, including an undecided "auto".
    ns["_on_release"] = method(
        "_on_release", [](py::object self, py::object event) { self.attr("_drag") = py::none(); },
        py::arg("event"));

    return make_class("SpanRail", py::make_tuple(canvas_cls), ns);
}

}  // namespace span_rail
