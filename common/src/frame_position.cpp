// Where the window manager put a window's frame, asked of the X server.
//
// Tk's `wm geometry` knows a toplevel's position only once Tk placed it or
// the window manager moved it; one the window manager placed when it first
// mapped it reads "+0+0" there, although `winfo rootx/rooty` (the inside)
// are right. The frame's corner is what `wm geometry +X+Y` takes back, so
// that is what a saved position must hold. libX11 is the one Tk already
// loaded; it is reached through dlopen so that nothing links against it.
#include "common/tk.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace common::tk {

namespace {

// The few Xlib calls needed, declared as Xlib defines them.
using XDisplay = void;
using XWindow = unsigned long;
struct XErrorEventLike;
using XErrorHandler = int (*)(XDisplay*, XErrorEventLike*);

struct Xlib {
    XDisplay* (*open_display)(const char*) = nullptr;
    int (*close_display)(XDisplay*) = nullptr;
    XWindow (*default_root)(XDisplay*) = nullptr;
    int (*translate)(XDisplay*, XWindow, XWindow, int, int, int*, int*, XWindow*) = nullptr;
    int (*get_geometry)(XDisplay*, XWindow, XWindow*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    int (*sync)(XDisplay*, int) = nullptr;
    bool ok = false;
};

const Xlib& xlib() {
    static const Xlib lib = [] {
        Xlib x;
        void* h = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (!h) return x;
        x.open_display = reinterpret_cast<decltype(x.open_display)>(dlsym(h, "XOpenDisplay"));
        x.close_display = reinterpret_cast<decltype(x.close_display)>(dlsym(h, "XCloseDisplay"));
        x.default_root = reinterpret_cast<decltype(x.default_root)>(dlsym(h, "XDefaultRootWindow"));
        x.translate = reinterpret_cast<decltype(x.translate)>(dlsym(h, "XTranslateCoordinates"));
        x.get_geometry = reinterpret_cast<decltype(x.get_geometry)>(dlsym(h, "XGetGeometry"));
        x.set_error_handler = reinterpret_cast<decltype(x.set_error_handler)>(dlsym(h, "XSetErrorHandler"));
        x.sync = reinterpret_cast<decltype(x.sync)>(dlsym(h, "XSync"));
        x.ok = x.open_display && x.close_display && x.default_root && x.translate && x.get_geometry &&
               x.set_error_handler && x.sync;
        return x;
    }();
    return lib;
}

int x_errors = 0;
// A frame gone meanwhile raises BadWindow; Xlib's own handler would end the
// process. Only this module's connection is in use while it is installed.
int count_error(XDisplay*, XErrorEventLike*) {
    ++x_errors;
    return 0;
}

}  // namespace

std::optional<std::pair<long, long>> frame_position(py::handle window) {
    const Xlib& x = xlib();
    if (!x.ok) return std::nullopt;
    std::string screen, frame;
    try {
        if (to_str(window.attr("tk").attr("call")("tk", "windowingsystem")) != "x11") return std::nullopt;
        if (!truthy(window.attr("winfo_ismapped")())) return std::nullopt;
        screen = to_str(window.attr("winfo_screen")());
        frame = to_str(window.attr("wm_frame")());
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;
    }
    char* end = nullptr;
    const XWindow id = std::strtoul(frame.c_str(), &end, 0);
    if (id == 0 || end == frame.c_str()) return std::nullopt;
    XDisplay* display = x.open_display(screen.c_str());
    if (!display) return std::nullopt;
    XErrorHandler previous = x.set_error_handler(count_error);
    x_errors = 0;
    XWindow root = 0, child = 0;
    int gx = 0, gy = 0, rx = 0, ry = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    const bool got = x.get_geometry(display, id, &root, &gx, &gy, &w, &h, &border, &depth) != 0 &&
                     x.translate(display, id, x.default_root(display), 0, 0, &rx, &ry, &child) != 0;
    x.sync(display, 0);
    const bool clean = x_errors == 0;
    x.set_error_handler(previous);
    x.close_display(display);
    if (!got || !clean) return std::nullopt;
    // (0, 0) of a window is inside its border; the frame's corner is outside it.
    return std::make_pair(static_cast<long>(rx) - static_cast<long>(border), static_cast<long>(ry) - static_cast<long>(border));
}

}  // namespace common::tk
