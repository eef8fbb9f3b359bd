// The replacement confirmation dialog ("置換確認") of the bulk replacement
// window: one row per change, before and after, a right click excludes a row.
//
// The list is virtual. Every candidate has its row record (exclusion flag,
// candidate) from the start, but widgets exist only for the rows in and near
// the view: a small pool of row frames, each a window item of the canvas, is
// moved to whichever rows the view shows. One frame holding every row would
// stop being drawn past 32,767 px (X11 window coordinates are 16 bit), which
// a little over a thousand rows reach, and building thousands of rows at once
// would keep the dialog from opening for seconds.
#include "bulk_replace.hpp"
#include "list_window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace pybind11::literals;

namespace {

// The record of a row is set on each of its widgets under this name, so that
// a mouse handler finds the row from the widget that was clicked.
constexpr const char* kRowAttr = "_quilmar_row_data";
constexpr long kMargin = 5;       // rows kept ready above and below the view
constexpr int kRowPad = 1;        // space above and below each row
constexpr int kRowIndent = 2;     // space left and right of each row

struct PoolRow {
    py::object frame, before, arrow, after;
    py::object item;   // the canvas window item holding the frame
    long shown = -1;   // the row it shows; -1 before its first one
};

struct ConfirmState : common::tk::WindowState {
    py::object canvas, y_scroll;
    std::vector<py::dict> rows;              // one record per candidate, in order
    std::vector<py::object> before, after;   // the texts each row shows
    std::vector<PoolRow> pool;
    std::vector<long> slot_of;               // row -> pool slot showing it, or -1
    int row_height = 0, pitch = 0, width = 1;
    common::tk::WindowTimer refresh_timer;   // refreshes at idle time
    std::shared_ptr<py::object> answer = std::make_shared<py::object>(py::none());
};

struct Look {
    const char* fg;
    const char* bg;
};
Look look(bool excluded) { return excluded ? Look{"#aaaaaa", "#eeeeee"} : Look{"black", "white"}; }

bool excluded(const py::dict& record) { return common::truthy(record["excluded"].attr("get")()); }

// configure(option=value), passed over when the widget has no such option
// (the row frame has no foreground).
void configure_if_known(py::handle widget, const char* option, const char* value) {
    py::dict options;
    options[option] = value;
    try {
        widget.attr("configure")(**options);
    } catch (py::error_already_set& e) {
        if (!e.matches(common::tk::tkinter().attr("TclError"))) throw;
    }
}

void toggle_exclude_by_row(py::handle record) {
    py::object var = record[py::str("excluded")];
    bool now = !common::truthy(var.attr("get")());
    var.attr("set")(now);
    Look l = look(now);
    std::vector<py::object> widgets;
    for (py::handle w : record[py::str("widgets")]) widgets.push_back(py::reinterpret_borrow<py::object>(w));
    for (const py::object& w : widgets) configure_if_known(w, "foreground", l.fg);
    // Only the two text labels change their background.
    for (size_t k : {0, 2})
        if (k < widgets.size()) configure_if_known(widgets[k], "background", l.bg);
}

void on_toggle_exclude(py::handle event) {
    py::object record = py::getattr(event.attr("widget"), kRowAttr, py::none());
    if (!record.is_none()) toggle_exclude_by_row(record);
}

void set_scrollregion(ConfirmState& s) {
    long total = static_cast<long>(s.rows.size()) * s.pitch;
    s.canvas.attr("configure")("scrollregion"_a = py::make_tuple(0, 0, s.width, total));
}

int row_width(const ConfirmState& s) { return std::max(1, s.width - 2 * kRowIndent); }

py::object text_label(py::handle parent) {
    py::object lbl = common::tk::tkinter().attr("Label")(parent, "font"_a = py::make_tuple("", 9), "anchor"_a = "w",
                                                         "width"_a = 38, "relief"_a = "groove", "background"_a = "white");
    lbl.attr("pack")("side"_a = "left");
    return lbl;
}

// A new pool row (not showing any row yet); the first one also fixes the
// row height, which every row shares.
size_t add_pool_row(ConfirmState& s) {
    py::module_ tk = common::tk::tkinter();
    PoolRow r;
    r.frame = tk.attr("Frame")(s.canvas);
    r.before = text_label(r.frame);
    r.arrow = tk.attr("Label")(r.frame, "text"_a = "→", "font"_a = py::make_tuple("", 9), "width"_a = 3);
    r.arrow.attr("pack")("side"_a = "left");
    r.after = text_label(r.frame);
    py::cpp_function toggle = common::tk::handler(s, [](ConfirmState&, py::args a) { on_toggle_exclude(a[0]); });
    for (const py::object& w : {r.before, r.arrow, r.after, r.frame}) w.attr("bind")("<Button-3>", toggle);
    if (s.row_height == 0) {
        s.row_height = std::max(r.before.attr("winfo_reqheight")().cast<int>(), r.arrow.attr("winfo_reqheight")().cast<int>());
        s.pitch = s.row_height + 2 * kRowPad;
        set_scrollregion(s);
    }
    // Placed above the list until it shows a row. The fixed height keeps
    // every row at the same pitch, whatever its text holds.
    r.item = s.canvas.attr("create_window")(py::make_tuple(kRowIndent, -2 * s.pitch), "window"_a = r.frame,
                                            "anchor"_a = "nw", "width"_a = row_width(s), "height"_a = s.row_height);
    s.pool.push_back(std::move(r));
    return s.pool.size() - 1;
}

// Pool row `slot` now shows row `i`: its texts, its look, its place, and
// the record the widgets carry.
void show_in_slot(ConfirmState& s, size_t slot, long i) {
    PoolRow& r = s.pool[slot];
    if (r.shown >= 0) {
        s.slot_of[r.shown] = -1;
        py::dict old = s.rows[r.shown];
        old["frame"] = py::none();
        old["widgets"] = py::list();
    }
    r.shown = i;
    s.slot_of[i] = static_cast<long>(slot);
    py::dict record = s.rows[i];
    Look l = look(excluded(record));
    r.before.attr("configure")("text"_a = s.before[i], "foreground"_a = l.fg, "background"_a = l.bg);
    r.arrow.attr("configure")("foreground"_a = l.fg);
    r.after.attr("configure")("text"_a = s.after[i], "foreground"_a = l.fg, "background"_a = l.bg);
    s.canvas.attr("coords")(r.item, kRowIndent, i * s.pitch + kRowPad);
    py::list widgets;
    for (const py::object& w : {r.before, r.arrow, r.after, r.frame}) {
        py::setattr(w, kRowAttr, record);
        widgets.append(w);
    }
    record["frame"] = r.frame;
    record["widgets"] = widgets;
}

// Gives every row in and near the view a pool row, reusing those whose row
// went out of that range.
void refresh(ConfirmState& s) {
    long n = static_cast<long>(s.rows.size());
    if (n == 0 || s.pitch == 0) return;
    double top = s.canvas.attr("canvasy")(0).cast<double>();
    double bottom = s.canvas.attr("canvasy")(s.canvas.attr("winfo_height")()).cast<double>();
    long first = std::max(0L, static_cast<long>(std::floor(top / s.pitch)) - kMargin);
    long last = std::min(n, static_cast<long>(std::ceil(bottom / s.pitch)) + kMargin);
    std::vector<size_t> spare;
    for (size_t k = 0; k < s.pool.size(); ++k)
        if (s.pool[k].shown < first || s.pool[k].shown >= last) spare.push_back(k);
    for (long i = first; i < last; ++i) {
        if (s.slot_of[i] >= 0) continue;
        size_t slot;
        if (spare.empty()) {
            slot = add_pool_row(s);
        } else {
            slot = spare.back();
            spare.pop_back();
        }
        show_in_slot(s, slot, i);
    }
}

void on_canvas_configure(ConfirmState& s, py::args args) {
    s.width = args[0].attr("width").cast<int>();
    for (const PoolRow& r : s.pool) s.canvas.attr("itemconfigure")(r.item, "width"_a = row_width(s));
    set_scrollregion(s);
    refresh(s);
}

// The canvas reports a new view while it redraws: the rows follow at idle
// time, not from inside the redraw. The dialog's one refresh command is
// scheduled, so a scroll step makes no new callable; it is cancelled with
// the dialog's timers.
void on_yscroll(ConfirmState& s, py::args args) {
    s.y_scroll.attr("set")(*args);
    common::tk::set_timer(s, s.refresh_timer, "idle");
}

void on_scrollbar(ConfirmState& s, py::args args) {
    s.canvas.attr("yview")(*args);
    refresh(s);
}

void on_ok(ConfirmState& s) {
    py::list items;
    for (const py::dict& record : s.rows)
        if (!excluded(record)) items.append(record["item"]);
    *s.answer = items;
    s.win.attr("destroy")();
}

void on_cancel(ConfirmState& s) { s.win.attr("destroy")(); }

// What a label shows for a candidate's text: a lone surrogate (a "\ud800"
// escape in the library), which Tk cannot take, as U+FFFD.
py::object shown_text(py::object text) {
    if (!PyUnicode_Check(text.ptr())) return text;
    return common::displayable(py::reinterpret_borrow<py::str>(text));
}

void head_label(py::handle parent, const char* text, py::tuple font, int width) {
    py::dict options("text"_a = text, "font"_a = font, "width"_a = width);
    if (width > 3) options["anchor"] = "w";
    common::tk::tkinter().attr("Label")(parent, **options).attr("pack")("side"_a = "left");
}

}  // namespace

py::object confirm_replacements(py::object parent, py::object candidates) {
    // Everything the rows show is read before the dialog exists, so that a
    // candidate without its texts fails here and not with the grab taken.
    std::vector<py::object> items, before, after;
    for (py::handle c : candidates) {
        items.push_back(py::reinterpret_borrow<py::object>(c));
        before.push_back(shown_text(c[py::str("original")]));
        after.push_back(shown_text(c[py::str("new_text")]));
    }

    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_modal<ConfirmState>(parent, "置換確認");
    py::object dialog = st->win;
    common::tk::set_geometry_on_screen(dialog, "780x500");
    st->before = std::move(before);
    st->after = std::move(after);
    st->slot_of.assign(items.size(), -1);
    for (py::object& item : items) {
        py::dict record;
        record["excluded"] = tk.attr("BooleanVar")("master"_a = dialog, "value"_a = false);
        record["frame"] = py::none();
        record["item"] = item;
        record["widgets"] = py::list();
        st->rows.push_back(record);
    }

    tk.attr("Label")(dialog, "text"_a = "以下 " + std::to_string(items.size()) + "件 を置換しますか？",
                     "font"_a = py::make_tuple("", 10), "anchor"_a = "w", "name"_a = "heading")
        .attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(12, 4));
    tk.attr("Label")(dialog, "text"_a = "右クリック: 除外（グレーアウト）", "font"_a = py::make_tuple("", 8),
                     "foreground"_a = "#666666", "anchor"_a = "w")
        .attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(0, 4));
    py::object hdr = tk.attr("Frame")(dialog);
    hdr.attr("pack")("fill"_a = "x", "padx"_a = 14);
    head_label(hdr, "置換前", py::make_tuple("", 9, "bold"), 38);
    head_label(hdr, "→", py::make_tuple("", 9), 3);
    head_label(hdr, "置換後", py::make_tuple("", 9, "bold"), 38);

    py::object list_frame = tk.attr("Frame")(dialog, "name"_a = "list_frame");
    list_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 12, "pady"_a = 4);
    common::tk::make_timer(*st, &ConfirmState::refresh_timer, refresh);
    st->y_scroll = tk.attr("Scrollbar")(list_frame, "orient"_a = "vertical", "name"_a = "y_scroll",
                                        "command"_a = common::tk::handler(st, on_scrollbar));
    st->y_scroll.attr("pack")("side"_a = "right", "fill"_a = "y");
    st->canvas = tk.attr("Canvas")(list_frame, "highlightthickness"_a = 0, "name"_a = "canvas",
                                   "yscrollcommand"_a = common::tk::handler(st, on_yscroll));
    st->canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);

    py::object btn_frame = tk.attr("Frame")(dialog);
    btn_frame.attr("pack")("pady"_a = py::make_tuple(8, 12));
    tk.attr("Button")(btn_frame, "text"_a = "OK", "width"_a = 12, "background"_a = "#ccffcc",
                      "command"_a = common::tk::handler(st, on_ok))
        .attr("pack")("side"_a = "left", "padx"_a = 8);
    tk.attr("Button")(btn_frame, "text"_a = "キャンセル", "width"_a = 12, "command"_a = common::tk::handler(st, on_cancel))
        .attr("pack")("side"_a = "left", "padx"_a = 8);

    if (!st->rows.empty()) add_pool_row(*st);
    refresh(*st);
    st->canvas.attr("bind")("<Configure>", common::tk::handler(st, on_canvas_configure));
    std::weak_ptr<ConfirmState> weak = st;
    common::tk::bind_wheel(dialog, [weak](py::object, int delta) -> py::object {
        auto s = weak.lock();
        int units = common::tk::wheel_units(-delta);
        if (!s || units == 0) return py::none();
        s->canvas.attr("yview_scroll")(units, "units");
        refresh(*s);
        return py::none();
    });
    common::tk::on_close(*st, on_cancel);

    return common::tk::run_modal(st, st->answer);
}
