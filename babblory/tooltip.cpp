// ToolTip: the main window's hint, a small borderless window that opens
// _delay_ms after the pointer enters its widget, within the screen's work
// area, and closes when it leaves. A pending show goes with its widget. All
// state is in Python attributes: widget, text, tooltip_window, _after_id and
// _delay_ms.
#include "app.hpp"

#include "common/pyclass.hpp"
#include "common/tk.hpp"

using namespace pybind11::literals;

namespace {

struct ToolTip {};

void init(py::object self, py::object widget, py::object text) {
    self.attr("widget") = widget;
    self.attr("text") = text;
    self.attr("tooltip_window") = py::none();
    self.attr("_after_id") = py::none();
    self.attr("_delay_ms") = 250;
    widget.attr("bind")("<Enter>", self.attr("schedule_show"), "+");
    widget.attr("bind")("<Leave>", self.attr("hide_tooltip"), "+");
    // tkinter deletes the widget's commands, the pending show's among them,
    // when it destroys the widget: the timer must go first, or it fires into
    // a command that is gone.
    const std::string path = common::tk::widget_path(widget);
    widget.attr("bind")("<Destroy>", py::cpp_function([self, path](py::object event) {
                            if (common::tk::widget_path(event.attr("widget")) == path) self.attr("cancel_schedule")();
                        }),
                        "+");
}

void cancel_schedule(py::object self) {
    py::object after_id = self.attr("_after_id");
    if (after_id.is_none()) return;
    try {
        self.attr("widget").attr("after_cancel")(after_id);
    } catch (py::error_already_set& e) {
        // The timer may already have fired or its widget be gone.
        if (!e.matches(PyExc_Exception)) throw;
    }
    self.attr("_after_id") = py::none();
}

void schedule_show(py::object self, py::object /*event*/) {
    self.attr("cancel_schedule")();
    self.attr("_after_id") = self.attr("widget").attr("after")(self.attr("_delay_ms"), self.attr("show_tooltip"));
}

void show_tooltip(py::object self, py::object /*event*/) {
    py::object text = self.attr("text");
    if (!self.attr("tooltip_window").is_none() || text.is_none() || !common::truthy(text)) return;
    self.attr("_after_id") = py::none();
    py::object widget = self.attr("widget");
    // The delayed call may fire after its widget was destroyed.
    if (!common::truthy(widget.attr("winfo_exists")())) return;
    py::tuple pointer = widget.attr("winfo_pointerxy")();
    const long px = pointer[0].cast<long>(), py_ = pointer[1].cast<long>();

    py::module_ tk = common::tk::tkinter();
    py::object tw = tk.attr("Toplevel")(widget);
    self.attr("tooltip_window") = tw;
    tw.attr("withdraw")();
    tw.attr("wm_overrideredirect")(true);
    tw.attr("wm_attributes")("-topmost", true);
    py::object label = tk.attr("Label")(tw, "text"_a = text, "justify"_a = tk.attr("LEFT"), "background"_a = "#ffffe0",
                                        "relief"_a = tk.attr("SOLID"), "borderwidth"_a = 1,
                                        "font"_a = common::tk::font(9));
    label.attr("pack")("ipadx"_a = 5, "ipady"_a = 3);
    // 16 px right of and 20 px below the pointer, moved left or up at the
    // screen's edges, never under the pointer.
    common::tk::show_tip(tw, px + 16, py_ + 20, common::tk::Area{px, py_, 1, 1});
}

void hide_tooltip(py::object self, py::object /*event*/) {
    self.attr("cancel_schedule")();
    py::object tw = self.attr("tooltip_window");
    if (!tw.is_none()) {
        tw.attr("destroy")();
        self.attr("tooltip_window") = py::none();
    }
}

}  // namespace

void define_tooltip_class(py::module_& m) {
    py::class_<ToolTip> cls(m, "ToolTip", py::dynamic_attr());
    common::def_attr_init(cls, &init, "widget"_a, "text"_a);
    cls.def("schedule_show", &schedule_show, "event"_a = py::none())
        .def("cancel_schedule", &cancel_schedule)
        .def("show_tooltip", &show_tooltip, "event"_a = py::none())
        .def("hide_tooltip", &hide_tooltip, "event"_a = py::none());
}

void attach_tooltip(py::handle widget, const std::string& text) { babblory_module().attr("ToolTip")(widget, text); }
