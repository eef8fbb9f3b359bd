// Tk helpers for windows built through tkinter from C++.
//
// * tkinter, ttk, messagebox and the file opener are looked up at every call,
//   so a test can replace e.g. tkinter.messagebox.showerror.
// * Window state: a window's handlers share one State object. The window
//   holds the only strong reference and drops it when the window itself is
//   destroyed; handlers hold a weak reference (see `handler`), so nothing a
//   window registered anywhere keeps its state alive after it closed.
// * Wheel: bind_wheel binds "<MouseWheel>" and, for X11, "<Button-4>"/"<Button-5>"
//   (reported as delta +120 / -120) to one handler.
#pragma once

#include "common/py.hpp"

#include <pybind11/functional.h>

#include <functional>
#include <memory>
#include <string>

namespace common::tk {

py::module_ tkinter();
py::module_ ttk();
py::module_ messagebox();

// tkinter.messagebox.showerror/showinfo/showwarning/askyesno(title, message, parent=...)
py::object show_error(const std::string& title, const std::string& message, py::handle parent = py::none());
py::object show_info(const std::string& title, const std::string& message, py::handle parent = py::none());
py::object show_warning(const std::string& title, const std::string& message, py::handle parent = py::none());
bool ask_yes_no(const std::string& title, const std::string& message, py::handle parent = py::none());

// The entry point of a window that is not built yet: tells the user so
// (show_info "情報" / "この画面はまだ使えません" over app.root) and opens nothing.
void show_not_available(py::handle app);

// Path name of a widget (str(widget)); also works on the plain strings Tk
// hands over for widgets that are already gone.
std::string widget_path(py::handle widget);

// fn(event, delta) for the wheel over `widget` (or everywhere with all=true,
// through bind_all). delta is event.delta for "<MouseWheel>", +120 for
// Button-4 and -120 for Button-5. `add` is passed to bind ("" or "+").
using WheelFn = std::function<py::object(py::object event, int delta)>;
void bind_wheel(py::handle widget, WheelFn fn, bool all = false, const std::string& add = "");
// Scroll units for a wheel delta: delta / 120, truncated toward zero.
int wheel_units(int delta);

// Whether `win` is a window that is still there: not None and winfo_exists()
// true. A window whose Tk is gone (winfo_exists raises) is not.
bool window_open(py::handle win);
// One window at a time: when `win` is still open, brings it forward
// (deiconify, lift) and returns true; otherwise returns false.
bool raise_if_open(py::handle win);

// Calls fn() once, when `window` itself (not one of its children) is destroyed.
void on_destroy(py::handle window, std::function<void()> fn);

// Keeps `state` alive exactly as long as the Tk window `window` exists.
void keep_until_destroyed(py::handle window, std::shared_ptr<void> state);

template <class State, class... Args>
std::shared_ptr<State> make_window_state(py::handle window, Args&&... args) {
    auto state = std::make_shared<State>(std::forward<Args>(args)...);
    keep_until_destroyed(window, state);
    return state;
}

// A Tk callback bound to a window's state: fn(state, args) runs while the
// state lives and the call is a no-op (returning None) once the window is gone.
template <class State, class F>
py::cpp_function handler(const std::shared_ptr<State>& state, F fn) {
    std::weak_ptr<State> weak = state;
    return py::cpp_function([weak, fn](py::args args) -> py::object {
        if (auto s = weak.lock()) return py::object(fn(*s, args));
        return py::none();
    });
}

// geometry(prefs.get_window_geometry(name, default)) on a new window.
void restore_geometry(py::handle window, py::handle prefs, const std::string& name, const std::string& fallback);
// Saves the window's size under `name` through prefs.save_window_size and
// destroys the window. A failing save is reported on the console; the
// window closes all the same.
void close_saving_geometry(py::handle window, py::handle prefs, const std::string& name);

// Opens a file with the system's default application without waiting for
// it: os.startfile on Windows, "open" on macOS, "xdg-open" elsewhere, each
// started from an argument list.
void open_with_default_app(const std::string& path);

}  // namespace common::tk
