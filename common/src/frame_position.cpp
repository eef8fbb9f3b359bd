// Where the window manager put a window's frame, and the screen's work
// area, asked of the X server.
//
// Tk's `wm geometry` knows a toplevel's position only once Tk placed it or
// the window manager moved it; one the window manager placed when it first
// mapped it reads "+0+0" there, although `winfo rootx/rooty` (the inside)
// are right. The frame's corner is what `wm geometry +X+Y` takes back, so
// that is what a saved position must hold. libX11 is the one Tk already
// loaded; it is reached through dlopen so that nothing links against it.
//
// The work area is the screen less the panels a desktop keeps on its edges:
// the window manager publishes it on the root window (_NET_WORKAREA, one
// rectangle per desktop); Tk has no way to ask for it.
#include "common/tk.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace common::tk {

namespace {

// The few Xlib calls needed, declared as Xlib defines them.
using XDisplay = void;
using XWindow = unsigned long;
struct XErrorEventLike;
using XErrorHandler = int (*)(XDisplay*, XErrorEventLike*);
using XAtom = unsigned long;
constexpr XAtom kCardinal = 6;   // XA_CARDINAL
constexpr int kSuccess = 0;

struct Xlib {
    XDisplay* (*open_display)(const char*) = nullptr;
    int (*close_display)(XDisplay*) = nullptr;
    XWindow (*default_root)(XDisplay*) = nullptr;
    int (*translate)(XDisplay*, XWindow, XWindow, int, int, int*, int*, XWindow*) = nullptr;
    int (*get_geometry)(XDisplay*, XWindow, XWindow*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
    XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
    int (*sync)(XDisplay*, int) = nullptr;
    XAtom (*intern_atom)(XDisplay*, const char*, int) = nullptr;
    int (*get_property)(XDisplay*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                        unsigned long*, unsigned char**) = nullptr;
    int (*free)(void*) = nullptr;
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
        x.intern_atom = reinterpret_cast<decltype(x.intern_atom)>(dlsym(h, "XInternAtom"));
        x.get_property = reinterpret_cast<decltype(x.get_property)>(dlsym(h, "XGetWindowProperty"));
        x.free = reinterpret_cast<decltype(x.free)>(dlsym(h, "XFree"));
        x.ok = x.open_display && x.close_display && x.default_root && x.translate && x.get_geometry &&
               x.set_error_handler && x.sync && x.intern_atom && x.get_property && x.free;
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

// The CARDINAL values of a property of the root window (none when it is
// not set).
std::vector<long> root_cardinals(const Xlib& x, XDisplay* display, const char* name, long count) {
    std::vector<long> values;
    const XAtom atom = x.intern_atom(display, name, 1);   // only if it exists
    if (atom == 0) return values;
    XAtom type = 0;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    if (x.get_property(display, x.default_root(display), atom, 0, count, 0, kCardinal, &type, &format, &n, &rest,
                       &data) == kSuccess &&
        data && type == kCardinal && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const long* items = reinterpret_cast<const long*>(data);
        values.assign(items, items + n);
    }
    if (data) x.free(data);
    return values;
}

}  // namespace

Area work_area(py::handle widget) {
    Area screen{0, 0, widget.attr("winfo_screenwidth")().cast<long>(), widget.attr("winfo_screenheight")().cast<long>()};
    const Xlib& x = xlib();
    if (!x.ok) return screen;
    std::string name;
    try {
        if (to_str(widget.attr("tk").attr("call")("tk", "windowingsystem")) != "x11") return screen;
        name = to_str(widget.attr("winfo_screen")());
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return screen;
    }
    XDisplay* display = x.open_display(name.c_str());
    if (!display) return screen;
    const std::vector<long> desktop = root_cardinals(x, display, "_NET_CURRENT_DESKTOP", 1);
    const long current = desktop.empty() ? 0 : desktop[0];
    const std::vector<long> areas = root_cardinals(x, display, "_NET_WORKAREA", 4 * (current + 1));
    x.close_display(display);
    if (current < 0 || areas.size() < static_cast<std::size_t>(4 * (current + 1))) return screen;
    const long* a = &areas[static_cast<std::size_t>(4 * current)];
    // Kept within the screen: a stale property of a larger screen never
    // sends a window off it.
    const long left = std::max(a[0], 0L), top = std::max(a[1], 0L);
    const long right = std::min(a[0] + a[2], screen.width), bottom = std::min(a[1] + a[3], screen.height);
    if (right - left < 1 || bottom - top < 1) return screen;
    return Area{left, top, right - left, bottom - top};
}

std::optional<Area> frame_area(py::handle window) {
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
    const long b = static_cast<long>(border);
    return Area{static_cast<long>(rx) - b, static_cast<long>(ry) - b, static_cast<long>(w) + 2 * b,
                static_cast<long>(h) + 2 * b};
}

std::optional<std::pair<long, long>> frame_position(py::handle window) {
    if (auto frame = frame_area(window)) return std::make_pair(frame->x, frame->y);
    return std::nullopt;
}

}  // namespace common::tk
