// The line button window's rating styles (_setup_styles) and its own
// tooltip class ToolTip, which differs from the main window's: it shows at
// once, just below its widget (above it at the bottom of the screen's work
// area), and is not kept on top. All of a ToolTip's state is in Python
// attributes: widget, text and tooltip_window.
#include "line_keys.hpp"

#include "common/pyclass.hpp"

using namespace pybind11::literals;

namespace {

struct RatingStyle {
    const char* name;
    const char* background;
    const char* foreground;
    bool bold;
    const char* active;
    const char* pressed;
    const char* disabled;   // nullptr: left to the theme
};

constexpr RatingStyle kStyles[] = {
    {"Star5.TButton", "#FF6600", "#000000", true, "#FF4400", "#CC3300", nullptr},
    {"Star4.TButton", "#AAEE00", "#000000", false, "#88CC00", "#66AA00", nullptr},
    {"Star3.TButton", "#00BB44", "#000000", false, "#009933", "#007722", nullptr},
    {"Star2.TButton", "#00AABB", "#000000", false, "#008899", "#006677", nullptr},
    {"Star1.TButton", "#2244CC", "#FFFFFF", false, "#1133AA", "#002288", nullptr},
    {"Star0.TButton", "#777777", "#DDDDDD", false, "#555555", "#333333", nullptr},
    {"StarDisabled.TButton", "#CCCCCC", "#AAAAAA", false, "#CCCCCC", "#CCCCCC", "#CCCCCC"},
    {"StarHover.TButton", "#FFEE00", "#000000", true, "#FFEE00", "#FFEE00", nullptr},
};

struct ToolTip {};

void init(py::object self, py::object widget, py::object text) {
    self.attr("widget") = widget;
    self.attr("text") = text;
    self.attr("tooltip_window") = py::none();
    // Replaces earlier <Enter>/<Leave> bindings of the widget; its press,
    // motion and release bindings stay.
    widget.attr("bind")("<Enter>", self.attr("show_tooltip"));
    widget.attr("bind")("<Leave>", self.attr("hide_tooltip"));
    // The hint goes with its widget (it is the widget's child): a shown
    // one is let go, so that nothing refers to a window that is gone.
    const std::string path = common::tk::widget_path(widget);
    widget.attr("bind")("<Destroy>", py::cpp_function([self, path](py::object event) {
                            if (common::tk::widget_path(event.attr("widget")) == path) self.attr("hide_tooltip")();
                        }),
                        "+");
}

void show_tooltip(py::object self, py::object /*event*/) {
    py::object text = self.attr("text");
    if (!self.attr("tooltip_window").is_none() || !common::truthy(text)) return;
    py::object widget = self.attr("widget");
    const common::tk::Area button{widget.attr("winfo_rootx")().cast<long>(), widget.attr("winfo_rooty")().cast<long>(),
                                  widget.attr("winfo_width")().cast<long>(), widget.attr("winfo_height")().cast<long>()};

    py::module_ tk = common::tk::tkinter();
    py::object tw = tk.attr("Toplevel")(widget);
    self.attr("tooltip_window") = tw;
    tw.attr("withdraw")();
    tw.attr("wm_overrideredirect")(true);
    py::object label = tk.attr("Label")(tw, "text"_a = text, "justify"_a = "left", "background"_a = "#ffffe0",
                                        "relief"_a = "solid", "borderwidth"_a = 1, "font"_a = common::tk::font(9));
    label.attr("pack")("ipadx"_a = 5, "ipady"_a = 3);
    // Never over the button: the pointer would leave it, and the hint close.
    common::tk::show_tip(tw, button.x + 20, button.y + button.height + 2, button);
}

void hide_tooltip(py::object self, py::object /*event*/) {
    py::object tw = self.attr("tooltip_window");
    if (tw.is_none()) return;
    self.attr("tooltip_window") = py::none();
    tw.attr("destroy")();
}

}  // namespace

void setup_styles(py::handle master) {
    py::module_ ttk = common::tk::ttk();
    py::object style = master.is_none() ? ttk.attr("Style")() : ttk.attr("Style")(master);
    style.attr("theme_use")("clam");
    for (const RatingStyle& look : kStyles) {
        py::tuple font = look.bold ? common::tk::font(9, "bold") : common::tk::font(9);
        style.attr("configure")(look.name, "background"_a = look.background, "foreground"_a = look.foreground,
                                "font"_a = font);
        // The theme uses the first entry whose state matches.
        py::list background;
        background.append(py::make_tuple("active", look.active));
        background.append(py::make_tuple("pressed", look.pressed));
        if (look.disabled) background.append(py::make_tuple("disabled", look.disabled));
        style.attr("map")(look.name, "background"_a = background);
    }
}

py::object attach_tooltip(py::handle widget, py::handle text) {
    return py::module_::import("line_keys").attr("ToolTip")(widget, text);
}

void define_line_keys_styles(py::module_& m) {
    py::class_<ToolTip> cls(m, "ToolTip", py::dynamic_attr());
    common::def_attr_init(cls, &init, "widget"_a, "text"_a);
    cls.def("show_tooltip", &show_tooltip, "event"_a = py::none())
        .def("hide_tooltip", &hide_tooltip, "event"_a = py::none());
    m.def("_setup_styles", [] { setup_styles(py::none()); },
          "Switches the themed widgets to \"clam\" and registers the rating styles.");
}
