// A complete small window written with the skeleton of common/tk.hpp, kept
// as the worked example of common/README.md and reached by the tests of the
// skeleton through a private submodule (`_window_kit`).
//
// The window counts: "+1" adds one, "行を追加" adds a row to its scrolling
// list (each row with a button made after opening), a timer adds one after
// `delay` ms, "確認" asks a modal question, and owner._counter_add() adds one
// from outside while the window is open. It opens once at a time per owner.
#include "common/tk.hpp"

#include <string>

using namespace pybind11::literals;

namespace {

struct CounterState : common::tk::WindowState {
    py::object owner, label;
    common::tk::ScrollArea list;
    int count = 0, rows = 0;
    std::string timer;
};

void show(CounterState& s) { s.label.attr("configure")("text"_a = std::to_string(s.count)); }

void on_add(CounterState& s) {
    s.count += 1;
    show(s);
}

void on_add_row(CounterState& s) {
    py::module_ tk = common::tk::tkinter();
    int row = ++s.rows;
    py::object frame = tk.attr("Frame")(s.list.frame);
    frame.attr("pack")("fill"_a = "x");
    // A handler made after opening reaches the state through the state itself.
    py::object b = tk.attr("Button")(frame, "text"_a = "行" + std::to_string(row),
                                     "command"_a = common::tk::handler(s, [row](CounterState& st) {
                                         st.count += row;
                                         show(st);
                                     }));
    b.attr("pack")("side"_a = "left");
    // The wheel goes to the widget under the pointer: widgets made later
    // join the list's wheel one by one.
    common::tk::bind_scroll_wheel(s.list, frame);
    common::tk::bind_scroll_wheel(s.list, b);
}

// A modal question over the window the user acted in: returns the answer,
// or None when the dialog was closed.
struct AskState : common::tk::WindowState {
    std::shared_ptr<py::object> answer = std::make_shared<py::object>(py::none());
};

py::object ask(py::object parent, const std::string& question) {
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_modal<AskState>(parent, "確認");
    tk.attr("Label")(st->win, "text"_a = question).attr("pack")("padx"_a = 10, "pady"_a = 10);
    for (const char* text : {"はい", "いいえ"}) {
        std::string t = text;
        tk.attr("Button")(st->win, "text"_a = text, "command"_a = common::tk::handler(st, [t](AskState& s) {
                              *s.answer = py::str(t);
                              s.win.attr("destroy")();
                          }))
            .attr("pack")("side"_a = "left", "padx"_a = 5, "pady"_a = 5);
    }
    return common::tk::run_modal(st, st->answer);
}

void on_close(CounterState& s) {
    common::tk::close_saving_geometry(s.win, py::getattr(s.owner, "prefs_ledger", py::none()), "counter");
}

void open_counter(py::object owner, int delay) {
    if (common::tk::raise_if_open(py::getattr(owner, "_counter_win", py::none()))) return;
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<CounterState>(
        {owner.attr("root"), "カウンター", py::getattr(owner, "prefs_ledger", py::none()), "counter", "300x240"});
    st->owner = owner;

    st->label = tk.attr("Label")(st->win, "text"_a = "0", "name"_a = "count");
    st->label.attr("pack")();
    py::object buttons = tk.attr("Frame")(st->win);
    buttons.attr("pack")("fill"_a = "x");
    tk.attr("Button")(buttons, "text"_a = "+1", "command"_a = common::tk::handler(st, on_add)).attr("pack")("side"_a = "left");
    tk.attr("Button")(buttons, "text"_a = "行を追加", "command"_a = common::tk::handler(st, on_add_row))
        .attr("pack")("side"_a = "left");
    tk.attr("Button")(buttons, "text"_a = "確認", "command"_a = common::tk::handler(st, [](CounterState& s) {
                          s.owner.attr("answer") = ask(s.win, "続けますか？");
                      }))
        .attr("pack")("side"_a = "left");
    st->list = common::tk::scroll_area(st->win);

    if (delay >= 0) st->timer = common::tk::after(*st, delay, on_add);
    // A function other code calls on the open window; it goes with the slot.
    owner.attr("_counter_add") = common::tk::handler(st, on_add);
    common::tk::track_in_slot(owner, "_counter_win", st->win, {"_counter_add"});
    common::tk::on_close(*st, on_close);
}

}  // namespace

namespace common::tk {

void define_test_module(py::module_& parent) {
    py::module_ m = parent.def_submodule("_window_kit", "A small window built with the window skeleton, for tests");
    m.def("open_counter", &open_counter, "owner"_a, "delay"_a = -1);
    m.def("ask", &ask, "parent"_a, "question"_a);
    m.def("fit_geometry", &fit_geometry, "geometry"_a, "max_w"_a, "max_h"_a);
}

}  // namespace common::tk
