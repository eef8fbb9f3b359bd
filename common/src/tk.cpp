#include "common/tk.hpp"

namespace common::tk {

py::module_ tkinter() { return py::module_::import("tkinter"); }
py::module_ ttk() { return py::module_::import("tkinter.ttk"); }
py::module_ messagebox() { return py::module_::import("tkinter.messagebox"); }

namespace {
py::object message(const char* fn, const std::string& title, const std::string& text, py::handle parent) {
    if (parent.is_none()) return messagebox().attr(fn)(title, text);
    return messagebox().attr(fn)(title, text, py::arg("parent") = parent);
}
}  // namespace

py::object show_error(const std::string& title, const std::string& text, py::handle parent) {
    return message("showerror", title, text, parent);
}
py::object show_info(const std::string& title, const std::string& text, py::handle parent) {
    return message("showinfo", title, text, parent);
}
py::object show_warning(const std::string& title, const std::string& text, py::handle parent) {
    return message("showwarning", title, text, parent);
}
bool ask_yes_no(const std::string& title, const std::string& text, py::handle parent) {
    return py::bool_(message("askyesno", title, text, parent));
}

void show_not_available(py::handle app) {
    show_info("情報", "この画面はまだ使えません", py::getattr(app, "root", py::none()));
}

std::string widget_path(py::handle widget) { return py::str(widget).cast<std::string>(); }

int wheel_units(int delta) { return delta / 120; }  // C++ division truncates toward zero

void bind_wheel(py::handle widget, WheelFn fn, bool all, const std::string& add) {
    const char* method = all ? "bind_all" : "bind";
    auto bind = [&](const char* seq, py::cpp_function cb) {
        if (add.empty())
            widget.attr(method)(seq, cb);
        else
            widget.attr(method)(seq, cb, add);
    };
    bind("<MouseWheel>", py::cpp_function([fn](py::object event) {
             return fn(event, py::int_(event.attr("delta")).cast<int>());
         }));
    bind("<Button-4>", py::cpp_function([fn](py::object event) { return fn(event, 120); }));
    bind("<Button-5>", py::cpp_function([fn](py::object event) { return fn(event, -120); }));
}

bool window_open(py::handle win) {
    if (win.is_none()) return false;
    try {
        return truthy(win.attr("winfo_exists")());
    } catch (py::error_already_set&) {
        return false;
    }
}

bool raise_if_open(py::handle win) {
    if (!window_open(win)) return false;
    win.attr("deiconify")();
    win.attr("lift")();
    return true;
}

void on_destroy(py::handle window, std::function<void()> fn) {
    std::string path = widget_path(window);
    auto done = std::make_shared<bool>(false);
    window.attr("bind")(
        "<Destroy>",
        py::cpp_function([path, fn, done](py::object event) {
            if (*done || widget_path(event.attr("widget")) != path) return;
            *done = true;
            fn();
        }),
        "+");
}

namespace {
// Owns the strong references of one window; lives in a capsule on the window.
struct Keeper {
    std::vector<std::shared_ptr<void>> states;
};
constexpr const char* kKeeperAttr = "_babblory_window_state";
}  // namespace

void keep_until_destroyed(py::handle window, std::shared_ptr<void> state) {
    if (!py::hasattr(window, kKeeperAttr)) {
        auto* keeper = new Keeper();
        window.attr(kKeeperAttr) = py::capsule(keeper, [](void* p) { delete static_cast<Keeper*>(p); });
        py::object win = py::reinterpret_borrow<py::object>(window);
        // The destroy handler must not hold the window itself strongly, or
        // the window, the handler and the state would keep each other alive.
        py::object ref = py::module_::import("weakref").attr("ref")(win);
        on_destroy(window, [ref]() {
            py::object w = ref();
            if (!w.is_none() && py::hasattr(w, kKeeperAttr)) py::delattr(w, kKeeperAttr);
        });
    }
    py::capsule cap = window.attr(kKeeperAttr);
    static_cast<Keeper*>(cap.get_pointer())->states.push_back(std::move(state));
}

void restore_geometry(py::handle window, py::handle prefs, const std::string& name, const std::string& fallback) {
    window.attr("geometry")(prefs.attr("get_window_geometry")(name, fallback));
}

void close_saving_geometry(py::handle window, py::handle prefs, const std::string& name) {
    try {
        prefs.attr("save_window_size")(name, window);
    } catch (py::error_already_set& e) {
        console("ウィンドウサイズの保存に失敗しました: " + to_str(e.value()));
    }
    window.attr("destroy")();
}

void open_with_default_app(const std::string& path) {
    std::string platform = py::module_::import("sys").attr("platform").cast<std::string>();
    if (platform == "win32") {
        py::module_::import("os").attr("startfile")(path);
        return;
    }
    py::list argv;
    argv.append(platform == "darwin" ? "open" : "xdg-open");
    argv.append(path);
    py::module_::import("subprocess").attr("Popen")(argv);
}

}  // namespace common::tk
