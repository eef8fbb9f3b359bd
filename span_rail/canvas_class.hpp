// Support for the slider classes: Python classes built at import from C++
// functions (so instances are real tkinter.Canvas objects and Python may
// subclass them), and reading their state, which lives in instance
// attributes, as plain numbers.
#pragma once

#include "common/py.hpp"
#include "rail_math.hpp"

#include <initializer_list>
#include <optional>
#include <vector>

#include <utility>

namespace span_rail {

// A function stored in a class namespace that binds like a Python method.
// The C++ callable takes `py::object self` first; `extra` names the other
// parameters (py::arg). The constructor must not be named "__init__" here:
// pass the class name and store the result under "__init__".
template <class F, class... Extra>
py::object method(const char* name, F&& f, const Extra&... extra) {
    py::cpp_function fn(std::forward<F>(f), py::name(name), py::arg("self"), extra...);
    PyObject* m = PyInstanceMethod_New(fn.ptr());
    if (!m) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(m);
}

// type(name, bases, namespace) with __module__ set to "span_rail".
py::object make_class(const char* name, py::tuple bases, py::dict ns);

// A whole-number parameter: ints as they are, other numbers through int(),
// anything else refused with the shared type error naming `arg`; the result
// is saturated to the slider value range.
long long whole_arg(py::handle obj, const char* arg);
// int(obj) as the interpreter does it (also parses digit strings), saturated.
long long int_of(py::handle obj);
// A numeric attribute of the instance (state or class constant).
long long whole_attr(py::handle self, const char* name);
double real_attr(py::handle self, const char* name);
double real_of(py::handle obj);

using common::truthy;

// Live canvas width: winfo_width() once laid out, else the configured width.
double canvas_width(py::handle self);
// The same for the height.
double canvas_height(py::handle self);

struct Track {
    double left, right;
};
// Track ends from PAD_X and the live width.
Track track(py::handle self);
// `_h` - 18: the track line, fixed by the constructor's height.
double track_y(py::handle self);

// Half of HANDLE_R with the remainder dropped, plus 1.
double handle_half_height(py::handle self);

// tkinter.Canvas.__init__(self, parent, width=, height=, **kwargs) with
// highlightthickness 0 unless the caller gave it.
void init_canvas(py::handle self, py::handle canvas_cls, py::handle parent, py::handle width, py::handle height,
                 const py::kwargs& kwargs);
// Button-1 press, motion and release to _on_click/_on_drag/_on_release, and
// every resize to _draw (a <Configure> at the size of the last drawing, as
// noted by each drawing (Painter), draws nothing).
void bind_pointer(py::object self);
// The six numbers of a limit triangle whose tip is at (x, ty + 2).
std::vector<double> limit_triangle_points(double x, double ty, double lr);


// One drawing of a slider: every item it had deleted, the canvas's size read
// once (and noted as `_drawn_size`), and the new items made by plain Tcl
// calls of the canvas: a drawing makes about ten items, and tkinter's option
// handling per item (and a size lookup per use) cost more than the drawing.
class Painter {
public:
    using Option = std::pair<const char*, py::object>;
    explicit Painter(py::handle self);
    double width() const { return width_; }
    double height() const { return height_; }
    // Track ends from PAD_X and the drawing's width.
    Track track(py::handle self) const;
    // `path create kind coords... -option value...`; returns the item id.
    // An option whose value is None is left out, as tkinter leaves it out.
    py::object item(const char* kind, const std::vector<double>& coords, std::initializer_list<Option> options);
    // Moves a value label (a text item of this drawing) whole into the canvas.
    void fit_label(py::handle item);
    // Moves the range slider's two value labels whole into the canvas and
    // apart (rail::fit_label_pair); an empty label takes no room.
    void fit_label_pair(py::handle lower, py::handle upper);

private:
    std::optional<rail::Box> box(py::handle item);
    void move(py::handle item, const rail::Shift& s);
    py::object call_, splitlist_;
    py::object path_;
    double width_ = 0, height_ = 0;
};

// Class constants and geometry methods both sliders have.
void add_shared_members(py::dict ns);

// How a slider reads its state from its instance attributes, writes it back
// and redraws itself.
template <class State>
struct StateIO {
    State (*load)(py::handle self);
    void (*store)(py::handle self, const State& state);
    void (*draw)(py::handle self);
};

// A setter method name(self, <arg>): the argument read as a whole number
// (refused with the shared type error naming `arg`) before anything changes,
// then `rule` applied to the state, which is stored and drawn. No callback.
template <class State>
py::object setter(const char* name, StateIO<State> io, void (*rule)(State&, long long), const char* arg) {
    return method(
        name,
        [io, rule, arg](py::object self, py::object val) {
            const long long v = whole_arg(val, arg);
            State state = io.load(self);
            rule(state, v);
            io.store(self, state);
            io.draw(self);
        },
        py::arg(arg));
}
// The same with two whole-number arguments, both read before anything changes.
template <class State>
py::object setter(const char* name, StateIO<State> io, void (*rule)(State&, long long, long long), const char* arg1,
                  const char* arg2) {
    return method(
        name,
        [io, rule, arg1, arg2](py::object self, py::object val1, py::object val2) {
            const long long a = whole_arg(val1, arg1);
            const long long b = whole_arg(val2, arg2);
            State state = io.load(self);
            rule(state, a, b);
            io.store(self, state);
            io.draw(self);
        },
        py::arg(arg1), py::arg(arg2));
}

}  // namespace span_rail
