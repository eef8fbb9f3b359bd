/*
 * Lets C++ functions act as Python canvas classes and does their drawing. Slider state stays in
 * Python attributes, which the readers here convert to C++ numbers, turning Python errors into C++
 * exceptions. init_canvas must run before bind_pointer, since binding needs a live widget; from
 * then on pointer events reach the instance's handlers and size changes reach _draw. A Painter
 * clears the canvas, records the size it draws for and creates the new items, and the <Configure>
 * handler compares against that record to skip repeated drawings.
 */
#include "canvas_class.hpp"

#include "rail_math.hpp"

#include <Python.h>

#include <cmath>
#include <optional>

namespace span_rail {

py::object make_class(const char* name, py::tuple bases, py::dict ns) {
    ns["__module__"] = "span_rail";
    ns["__qualname__"] = name;
    return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type))(name, bases, ns);
}

namespace {

long long saturated(py::handle v) {
    int overflow = 0;
    long long r = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    // -1 is also a legitimate value, so the error indicator tells the two apart. Overflow sets no
    // Python error; it is reported through the flag and becomes the limit of matching sign.
    if (r == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow > 0) return rail::kValueLimit;
    if (overflow < 0) return -rail::kValueLimit;
    return rail::saturate(r);
}

}  // namespace

long long whole_arg(py::handle obj, const char* arg) { return saturated(common::require_int(obj, arg)); }

long long int_of(py::handle obj) {
    py::object v = common::py_int(obj);
    return saturated(v);
}

long long whole_attr(py::handle self, const char* name) {
    py::object v = self.attr(name);
    return saturated(common::require_int(v, name));
}

double real_of(py::handle obj) {
    double d = PyFloat_AsDouble(obj.ptr());
    // -1.0 can be a real value too, so it counts as a failure just when a Python error is pending.
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return d;
}

double real_attr(py::handle self, const char* name) { return real_of(self.attr(name)); }

double canvas_width(py::handle self) {
    double w = real_of(self.attr("winfo_width")());
    // Tk reports a width of 1 until the widget has been laid out, so such a value gives way to the
    // configured width.
    if (w > 1) return w;
    return static_cast<double>(int_of(self.attr("cget")("width")));
}

double canvas_height(py::handle self) {
    double h = real_of(self.attr("winfo_height")());
    if (h > 1) return h;
    return static_cast<double>(int_of(self.attr("cget")("height")));
}

Track track(py::handle self) {
    double pad = real_attr(self, "PAD_X");
    return {pad, canvas_width(self) - pad};
}

double track_y(py::handle self) { return real_attr(self, "_h") - 18; }

// A HANDLE_R of 7 gives floor(3.5) + 1 = 4.
double handle_half_height(py::handle self) { return std::floor(real_attr(self, "HANDLE_R") / 2) + 1; }

void init_canvas(py::handle self, py::handle canvas_cls, py::handle parent, py::handle width, py::handle height,
                 const py::kwargs& kwargs) {
    py::dict options;
    options["width"] = width;
    options["height"] = height;
    // Caller options are copied after the two sizes, so an entry with the same name replaces them.
    for (auto item : kwargs) options[item.first] = item.second;
    if (!kwargs.contains("highlightthickness")) options["highlightthickness"] = 0;
    canvas_cls.attr("__init__")(self, parent, **options);
}

void bind_pointer(py::object self) {
    py::object bind = self.attr("bind");
    // The three handlers are looked up now, so a subclass's overrides are bound, but replacing one
    // on the instance later has no effect on the binding. _draw below is looked up at each event.
    bind("<Button-1>", self.attr("_on_click"));
    bind("<B1-Motion>", self.attr("_on_drag"));
    bind("<ButtonRelease-1>", self.attr("_on_release"));
    // A canvas is drawn when it is made, at the size it asks for; the first
    // <Configure> (it is laid out at that size) and those of a mere move
    // would draw the same picture again.
    bind("<Configure>", py::cpp_function([self](py::object event) {
        py::object drawn = py::getattr(self, "_drawn_size", py::none());
        py::object w = event.attr("width"), h = event.attr("height");  // "??" in an event Tk made up
        // Sizes that aren't numbers skip the comparison and lead to a drawing. Otherwise both are
        // read as floats to match the stored pair, so 200 equals 200.0.
        if (!drawn.is_none() && PyNumber_Check(w.ptr()) && PyNumber_Check(h.ptr()) &&
            drawn.equal(py::make_tuple(real_of(w), real_of(h))))
            return;
        self.attr("_draw")();
    }));
}

Painter::Painter(py::handle self)
    : call_(self.attr("tk").attr("call")), splitlist_(self.attr("tk").attr("splitlist")), path_(self.attr("_w")) {
    // As canvas_width and canvas_height read them.
    width_ = real_of(call_("winfo", "width", path_));
    if (width_ <= 1) width_ = static_cast<double>(int_of(call_(path_, "cget", "-width")));
    height_ = real_of(call_("winfo", "height", path_));
    if (height_ <= 1) height_ = static_cast<double>(int_of(call_(path_, "cget", "-height")));
    // Item ids from an earlier drawing are invalid after this, so labels must be fitted with ids
    // made by this Painter.
    call_(path_, "delete", "all");
    // Noted before any item is made; without it a <Configure> at this size would draw again.
    self.attr("_drawn_size") = py::make_tuple(width_, height_);
}

Track Painter::track(py::handle self) const {
    double pad = real_attr(self, "PAD_X");
    return {pad, width_ - pad};
}

py::object Painter::item(const char* kind, const std::vector<double>& coords,
                         std::initializer_list<Option> options) {
    py::list args;
    args.append(path_);
    args.append(py::str("create"));
    args.append(py::str(kind));
    for (double c : coords) args.append(py::float_(c));
    for (const auto& [name, value] : options) {
        if (value.is_none()) continue;
        // Callers give option names without the dash.
        args.append(py::str(std::string("-") + name));
        args.append(value);
    }
    return call_(*py::tuple(args));
}

std::optional<rail::Box> Painter::box(py::handle item) {
    // As tkinter's bbox reads it; none for a text with nothing to show.
    py::object b = splitlist_(call_(path_, "bbox", item));
    if (py::len(b) != 4) return std::nullopt;
    auto at = [&](int i) { return static_cast<double>(int_of(b[py::int_(i)])); };
    return rail::Box{at(0), at(1), at(2), at(3)};
}

void Painter::move(py::handle item, const rail::Shift& s) {
    // A zero shift saves a call into Tcl.
    if (s.dx != 0 || s.dy != 0) call_(path_, "move", item, s.dx, s.dy);
}

void Painter::fit_label(py::handle item) {
    if (auto b = box(item)) move(item, rail::fit_label(*b, width_, height_));
}

void Painter::fit_label_pair(py::handle lower, py::handle upper) {
    auto a = box(lower), b = box(upper);
    if (!a || !b) {
        // One label alone only has to stay inside.
        if (a) fit_label(lower);
        if (b) fit_label(upper);
        return;
    }
    // Both shifts come from boxes measured before either label moves, so the order of the two
    // moves doesn't matter.
    auto [sa, sb] = rail::fit_label_pair(*a, *b, width_, height_, rail::kLabelGap);
    move(lower, sa);
    move(upper, sb);
}

std::vector<double> limit_triangle_points(double x, double ty, double lr) {
    // For x 50, ty 20 and lr 5 the tip is (50, 22) and the base runs from (45, 32) to (55, 32).
    return {x, ty + 2, x - lr, ty + 2 + 2 * lr, x + lr, ty + 2 + 2 * lr};
}

void add_shared_members(py::dict ns) {
    // These are class attributes, and track and handle_half_height read PAD_X and HANDLE_R through
    // the instance, so a subclass can override them.
    ns["PAD_X"] = 18;
    ns["HANDLE_R"] = 7;
    ns["LIMIT_R"] = 5;
    ns["TRACK_W"] = 3;
    ns["TRACK_COLOR"] = "#cccccc";
    ns["ACTIVE_COLOR"] = "#4a90d9";
    ns["LIMIT_COLOR"] = "#a0c4e8";
    ns["BORDER_COLOR"] = "#1e6db0";
    ns["LIMIT_OUTLINE"] = "#1e6db0";
    ns["LIMIT_FILL_HI"] = "#1e6db0";
    ns["_canvas_w"] = method("_canvas_w", [](py::object self) { return py::int_(std::llround(canvas_width(self))); });
    ns["_track_x"] = method(
        "_track_x",
        [](py::object self, py::object side) {
            Track t = track(self);
            // Any side other than "left" gives the right end.
            return side.equal(py::str("left")) ? t.left : t.right;
        },
        py::arg("side"));
}

}  // namespace span_rail
