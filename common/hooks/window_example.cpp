// A complete small window written with the skeleton of common/tk.hpp, kept
// as the worked example of common/README.md and reached by the tests of the
// skeleton through the test module (`_babblory_common_hooks.window_kit`).
//
// The window counts: "+1" adds one, "行を追加" adds a row to its scrolling
// list (each row with a button made after opening), a timer adds one after
// `delay` ms, "確認" asks a modal question, and owner._counter_add() adds one
// from outside while the window is open. It opens once at a time per owner.
//
// The list window ("一覧", open_row_list) shows `count` items on the pooled
// row list: a label and a "選択" button per item (owner.picked = the item
// chosen), and with `varying` rows of three heights and a header row
// (another kind of row) every tenth item, each line feed in a text making
// its row 20 px taller. owner._rows_see(i),
// _rows_scroll_to(i), _rows_set_count(n), _rows_change(i, text) and
// _rows_stats() reach it from tests.
#include "hooks.hpp"

#include "common/row_list.hpp"
#include "common/tk.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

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
    common::tk::set_min_size(st->win);
}

// ---- the list window -----------------------------------------------------------------

struct RowsState : common::tk::WindowState {
    py::object owner;
    std::vector<std::string> texts;
    bool varying = false;
    common::tk::RowList rows;
    std::string pick_cmd;   // one command for every row's button: "<cmd> <slot>"
    long makes = 0, fills = 0;
};

enum RowKind { kItem = 0, kHeader = 1 };

int kind_of(RowsState& s, long i) { return s.varying && i % 10 == 0 ? kHeader : kItem; }

void make_row(RowsState& s, common::tk::RowSlot& r) {
    py::module_ tk = common::tk::tkinter();
    ++s.makes;
    if (r.kind == kHeader) {
        py::object label = tk.attr("Label")(r.frame, "font"_a = common::tk::font(10, "bold"), "anchor"_a = "w",
                                            "name"_a = "text");
        label.attr("pack")("fill"_a = "x");
        r.widgets = {label};
        return;
    }
    py::object label = tk.attr("Label")(r.frame, "anchor"_a = "w", "name"_a = "text");
    label.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true);
    // The row's button names its pool slot; the command looks up the item.
    py::object pick = tk.attr("Button")(r.frame, "text"_a = "選択", "name"_a = "pick",
                                        "command"_a = s.pick_cmd + " " + std::to_string(common::tk::slot_number(s.rows, r)));
    pick.attr("pack")("side"_a = "right");
    r.widgets = {label, pick};
}

void fill_row(RowsState& s, common::tk::RowSlot& r, long i) {
    ++s.fills;
    // Straight to Tk, past tkinter's option handling: a scroll step fills
    // every row that changed item.
    r.widgets[0].attr("tk").attr("call")(r.path + ".text", "configure", "-text", s.texts[static_cast<std::size_t>(i)]);
}

// Each line feed in an item's text makes its row 20 px taller.
int row_height(RowsState& s, long i, int) {
    if (kind_of(s, i) == kHeader) return 24;
    const std::string& text = s.texts[static_cast<std::size_t>(i)];
    return 20 + static_cast<int>(i % 3) * 10 + 20 * static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

void on_pick(RowsState& s, py::args args) {
    const std::size_t slot = common::py_int(args[0]).cast<std::size_t>();
    if (slot < s.rows.slots.size()) s.owner.attr("picked") = py::int_(s.rows.slots[slot].item);
}

void set_texts(RowsState& s, long count) {
    s.texts.clear();
    for (long i = 0; i < count; ++i) s.texts.push_back("項目 " + std::to_string(i));
    common::tk::row_list_set_count(s, s.rows, count);
}

void open_row_list(py::object owner, long count, bool varying) {
    if (common::tk::raise_if_open(py::getattr(owner, "_rows_win", py::none()))) return;
    auto st = common::tk::open_window<RowsState>({owner.attr("root"), "一覧"});
    st->owner = owner;
    st->varying = varying;
    st->pick_cmd = common::tk::tcl_command(*st, on_pick);
    common::tk::RowListSpec spec;
    spec.row_height = varying ? 0 : 24;
    spec.view_options = py::dict("width"_a = 300, "height"_a = 240);
    common::tk::RowCallbacks<RowsState> callbacks{make_row, fill_row};
    if (varying) {
        callbacks.height = row_height;
        callbacks.kind = kind_of;
    }
    common::tk::make_row_list(*st, &RowsState::rows, st->win, spec, callbacks);
    st->rows.box.attr("pack")("fill"_a = "both", "expand"_a = true);
    set_texts(*st, count);

    using common::tk::handler;
    owner.attr("_rows_see") = handler(st, [](RowsState& s, py::args a) {
        common::tk::row_list_see(s, s.rows, common::py_int(a[0]).cast<long>());
    });
    owner.attr("_rows_scroll_to") = handler(st, [](RowsState& s, py::args a) {
        common::tk::row_list_scroll_to(s, s.rows, common::py_int(a[0]).cast<long>());
    });
    owner.attr("_rows_set_count") = handler(st, [](RowsState& s, py::args a) {
        set_texts(s, common::py_int(a[0]).cast<long>());
    });
    owner.attr("_rows_change") = handler(st, [](RowsState& s, py::args a) {
        const long i = common::py_int(a[0]).cast<long>();
        if (i < 0 || i >= static_cast<long>(s.texts.size())) return;
        s.texts[static_cast<std::size_t>(i)] = common::to_str(a[1]);
        common::tk::row_list_refill(s, s.rows, i);
    });
    owner.attr("_rows_stats") = handler(st, [](RowsState& s) {
        return py::dict("makes"_a = s.makes, "fills"_a = s.fills, "first"_a = common::tk::row_list_first_visible(s.rows));
    });
    common::tk::track_in_slot(owner, "_rows_win", st->win,
                              {"_rows_see", "_rows_scroll_to", "_rows_set_count", "_rows_change", "_rows_stats"});
}

}  // namespace

namespace common::hooks {

void define_window_kit(py::module_& parent) {
    py::module_ m = parent.def_submodule("window_kit", "A small window built with the window skeleton, for tests");
    m.def("open_counter", &open_counter, "owner"_a, "delay"_a = -1);
    m.def("ask", &ask, "parent"_a, "question"_a);
    m.def("open_row_list", &open_row_list, "owner"_a, "count"_a, "varying"_a = false);
    // The count of the counting window `win`, found from the window alone;
    // None for a widget without one (or once it is destroyed).
    m.def("count_of", [](py::object win) -> py::object {
        auto st = common::tk::state_of<CounterState>(win);
        return st ? py::object(py::int_(st->count)) : py::object(py::none());
    });
    m.def("fit_geometry", &common::tk::fit_geometry, "geometry"_a, "max_w"_a, "max_h"_a, "room_w"_a = 0, "room_h"_a = 0);
    // A message box as the application shows one: `kind` is the messagebox
    // function ("showinfo", "showwarning", "showerror", "askyesno");
    // `message` a text, or a list as (header, items, footer, more).
    m.def("show_box", [](const std::string& kind, const std::string& title, py::object message, py::object parent) {
        if (py::isinstance<py::str>(message)) {
            const std::string text = common::to_str(message);
            if (kind == "showerror") return common::tk::show_error(title, text, parent);
            if (kind == "showwarning") return common::tk::show_warning(title, text, parent);
            if (kind == "showinfo") return common::tk::show_info(title, text, parent);
            return py::object(py::bool_(common::tk::ask_yes_no(title, text, parent)));
        }
        py::tuple t = message;
        common::tk::BoxList list{common::to_str(t[0]), t[1].cast<std::vector<std::string>>(), common::to_str(t[2]),
                                 t[3].cast<std::size_t>()};
        if (kind == "showinfo") return common::tk::show_info(title, list, parent);
        return py::object(py::bool_(common::tk::ask_yes_no(title, list, parent)));
    }, "kind"_a, "title"_a, "message"_a, "parent"_a = py::none());
    m.def("work_area", [](py::object widget) {
        const common::tk::Area a = common::tk::work_area(widget);
        return py::make_tuple(a.x, a.y, a.width, a.height);
    });
    m.def("decoration", [](py::object widget) {
        const common::tk::Decoration d = common::tk::decoration(widget);
        return py::make_tuple(d.left, d.top, d.right, d.bottom);
    });
    // tip_position with `avoid` and `area` as (x, y, width, height).
    m.def("tip_position", [](long x, long y, long w, long h, std::array<long, 4> avoid, std::array<long, 4> area) {
        return common::tk::tip_position(x, y, w, h, {avoid[0], avoid[1], avoid[2], avoid[3]},
                                        {area[0], area[1], area[2], area[3]});
    });
    // fn() while a BusyCursor over `widget`'s application is held (slow).
    m.def("busy_while", [](py::object widget, py::object fn, bool slow) {
        common::tk::BusyCursor busy(widget, slow);
        return fn();
    }, "widget"_a, "fn"_a, "slow"_a = true);
}

}  // namespace common::hooks
