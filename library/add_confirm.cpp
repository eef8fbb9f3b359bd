// The word confirmation dialog of the add-lines window: one numbered,
// editable row per word, with the row editing keys (Return splits a row at
// the cursor, Delete at the end of a row joins the next one onto it), a right
// click that excludes a row, and a replace group that replaces one or two
// characters in every row.
//
// Each row keeps a record (a dict: var, excluded, frame, entry, num_label,
// idx) attached to its Entry and number Label as `_quilmar_row_data`; the
// handlers find their row through the event's widget, never by searching.
#include "add_window.hpp"

#include "common/tk.hpp"

#include <memory>
#include <string>

using namespace pybind11::literals;

namespace {

const char* const kOpeningSize = "560x640";

struct ConfirmState : common::tk::WindowState {
    py::object canvas, inner_frame, src_var, dst_var;
    py::list rows;            // row records in display order
    // The rows' Tcl commands, made once per dialog: each takes the event's
    // widget path (see register_row_commands).
    std::string toggle_cmd, split_cmd, join_cmd;
    std::string scroll_job;   // the pending scroll-region update, "" when none
    std::shared_ptr<py::object> result;   // the words of "はい", None otherwise
};

constexpr const char* kRowAttr = "_quilmar_row_data";
constexpr const char* kHelp =
    "左クリック: 編集　Enter: カーソル位置で分割して次行へ追加　Delete(行末): 次行を連結して上詰め　右クリック: 除外（グレーアウト）";

py::tuple font(int size) { return py::make_tuple("", size); }

// The row record of the widget a row command names, None for any other.
py::object row_of(ConfirmState& s, const py::args& args) {
    if (args.size() < 1) return py::none();
    py::object widget;
    try {
        widget = s.win.attr("nametowidget")(args[0]);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        return py::none();
    }
    return py::getattr(widget, kRowAttr, py::none());
}

Py_ssize_t row_idx(py::handle row) { return row["idx"].cast<Py_ssize_t>(); }

// The rows' scroll region is recomputed once per idle period, however many
// rows changed since the last time.
void schedule_scroll_update(ConfirmState& s) {
    if (!s.scroll_job.empty()) return;
    s.scroll_job = common::tk::after_idle(s, [](ConfirmState& st) {
        st.scroll_job.clear();
        st.canvas.attr("configure")("scrollregion"_a = st.canvas.attr("bbox")("all"));
    });
}

void renumber(ConfirmState& s, Py_ssize_t start = 0) {
    const auto n = static_cast<Py_ssize_t>(py::len(s.rows));
    for (Py_ssize_t i = start; i < n; ++i) {
        py::object row = s.rows[i];
        row["idx"] = i;
        std::string number = std::to_string(i + 1);
        if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
        row["num_label"].attr("configure")("text"_a = number + ".");
    }
}

py::object on_return_split(ConfirmState& s, py::args args);
py::object on_delete_merge(ConfirmState& s, py::args args);
void on_toggle_exclude(ConfirmState& s, py::args args);

// Makes a row's widgets and record; the caller places its frame.
py::dict make_row(ConfirmState& s, py::handle text) {
    py::module_ tk = common::tk::tkinter();
    py::object frame = tk.attr("Frame")(s.inner_frame);
    py::object excluded = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = false);
    py::object var = tk.attr("StringVar")("master"_a = s.win, "value"_a = text);
    py::object num_label = tk.attr("Label")(frame, "text"_a = "", "width"_a = 4, "anchor"_a = "e", "font"_a = font(10));
    num_label.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(2, 2));
    py::object entry = tk.attr("Entry")(frame, "textvariable"_a = var, "font"_a = font(10), "relief"_a = "flat", "bd"_a = 1,
                                        "highlightthickness"_a = 1, "highlightbackground"_a = "#cccccc",
                                        "highlightcolor"_a = "#4a90d9");
    entry.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = py::make_tuple(0, 6), "pady"_a = 2);

    py::dict row;
    row["var"] = var;
    row["excluded"] = excluded;
    row["frame"] = frame;
    row["entry"] = entry;
    row["num_label"] = num_label;
    row["idx"] = -1;
    entry.attr(kRowAttr) = row;
    num_label.attr(kRowAttr) = row;

    // Scripts naming the dialog's shared commands: a row made by a split
    // makes no Python callable of its own.
    entry.attr("bind")("<Button-3>", s.toggle_cmd + " %W");
    num_label.attr("bind")("<Button-3>", s.toggle_cmd + " %W");
    entry.attr("bind")("<Return>", "if {[" + s.split_cmd + " %W] eq \"break\"} break");
    entry.attr("bind")("<Delete>", "if {[" + s.join_cmd + " %W] eq \"break\"} break");
    return row;
}

void insert_row(ConfirmState& s, Py_ssize_t idx, py::handle text) {
    py::dict row = make_row(s, text);
    const auto n = static_cast<Py_ssize_t>(py::len(s.rows));
    if (idx > n) idx = n;
    py::object anchor = idx < n ? py::object(s.rows[idx]["frame"]) : py::object(py::none());
    s.rows.insert(idx, row);
    if (anchor.is_none())
        row["frame"].attr("pack")("fill"_a = "x", "padx"_a = 4);
    else
        row["frame"].attr("pack")("fill"_a = "x", "padx"_a = 4, "before"_a = anchor);
    renumber(s, idx);
    schedule_scroll_update(s);
}

// The text of an Entry from `first` up to (not including) `last` (-1: to its
// end), counted as the Entry counts its cursor positions: Tk 8.6 counts a
// character outside the Basic Multilingual Plane as two.
py::str entry_range(py::handle entry, Py_ssize_t first, Py_ssize_t last) {
    py::object text = entry.attr("get")();
    py::object to = last < 0 ? py::object(py::str("end")) : py::object(py::int_(last - 1));
    return py::str(entry.attr("tk").attr("call")("string", "range", text, first, to));
}

py::object on_return_split(ConfirmState& s, py::args args) {
    py::object row = row_of(s, args);
    if (row.is_none()) return py::none();
    py::object entry = row["entry"];
    Py_ssize_t pos = entry.attr("index")("insert").cast<Py_ssize_t>();
    py::object left = entry_range(entry, 0, pos).attr("rstrip")();
    py::object right = entry_range(entry, pos, -1).attr("lstrip")();
    if (py::len(right) == 0) return py::str("break");
    row["var"].attr("set")(left);
    const Py_ssize_t at = row_idx(row) + 1;
    insert_row(s, at, right);
    py::object added = s.rows[at]["entry"];
    added.attr("focus_set")();
    added.attr("icursor")(0);
    return py::str("break");
}

py::object on_delete_merge(ConfirmState& s, py::args args) {
    py::object row = row_of(s, args);
    if (row.is_none()) return py::none();
    const Py_ssize_t idx = row_idx(row);
    if (idx < 0 || idx + 1 >= static_cast<Py_ssize_t>(py::len(s.rows))) return py::none();  // the Entry's own Delete runs
    py::object entry = row["entry"];
    py::object pos = entry.attr("index")("insert");
    if (!pos.equal(entry.attr("index")("end"))) return py::none();
    py::object next = s.rows[idx + 1];
    row["var"].attr("set")(row["var"].attr("get")() + next["var"].attr("get")());
    s.rows.attr("pop")(idx + 1);
    next["frame"].attr("destroy")();
    renumber(s, idx + 1);
    schedule_scroll_update(s);
    entry.attr("focus_set")();
    entry.attr("icursor")(pos);
    return py::str("break");
}

void toggle_exclude(py::handle row) {
    py::object excluded = row["excluded"];
    const bool now = !common::truthy(excluded.attr("get")());
    excluded.attr("set")(now);
    if (now) {
        row["entry"].attr("configure")("state"_a = "disabled", "disabledforeground"_a = "#aaaaaa",
                                       "disabledbackground"_a = "#eeeeee");
        row["num_label"].attr("configure")("foreground"_a = "#aaaaaa");
    } else {
        row["entry"].attr("configure")("state"_a = "normal", "foreground"_a = "black", "background"_a = "white");
        row["num_label"].attr("configure")("foreground"_a = "black");
    }
}

void on_toggle_exclude(ConfirmState& s, py::args args) {
    py::object row = row_of(s, args);
    if (!row.is_none()) toggle_exclude(row);
}

void apply_simple_replace(ConfirmState& s) {
    py::object source = s.src_var.attr("get")();
    py::object target = s.dst_var.attr("get")();
    if (py::len(source) == 0) {
        common::tk::show_warning("置換", "元文字を入力してください", s.win);
        return;
    }
    for (py::handle row : s.rows) {
        py::object var = row["var"];
        var.attr("set")(var.attr("get")().attr("replace")(source, target));
    }
}

// The replace fields hold at most two characters: a longer text typed or
// pasted keeps its first two.
void limit_two_chars(py::handle var) {
    py::object text = var.attr("get")();
    if (py::len(text) > 2) var.attr("set")(text[py::slice(0, 2, 1)]);
}

void on_yes(ConfirmState& s) {
    py::list words;
    for (py::handle row : s.rows) {
        if (common::truthy(row["excluded"].attr("get")())) continue;
        py::str text = common::py_strip(row["var"].attr("get")());
        if (py::len(text) > 0) words.append(text);
    }
    *s.result = words;
    s.win.attr("destroy")();
}

void on_no(ConfirmState& s) { s.win.attr("destroy")(); }

// The row handlers as Tcl commands of the dialog (deleted with it), made once
// however many rows are made or split off: a Python callable per row would
// leave memory behind with every dialog.
void register_row_commands(ConfirmState& s) {
    s.toggle_cmd = common::tk::tcl_command(s, on_toggle_exclude);
    s.split_cmd = common::tk::tcl_command(s, on_return_split);
    s.join_cmd = common::tk::tcl_command(s, on_delete_merge);
}

}  // namespace

py::object show_word_confirm_dialog(py::handle parent, const std::string& title, const std::string& message,
                                    py::handle words) {
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_modal<ConfirmState>(parent, title);
    py::object dialog = st->win;
    common::tk::set_geometry_on_screen(dialog, kOpeningSize);
    auto result = std::make_shared<py::object>(py::none());
    st->result = result;

    py::object header = tk.attr("Frame")(dialog, "name"_a = "header");
    header.attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(12, 4));
    tk.attr("Label")(header, "text"_a = message, "justify"_a = "left", "anchor"_a = "w", "wraplength"_a = 330,
                     "font"_a = font(10))
        .attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true);
    py::object group = tk.attr("Frame")(header, "name"_a = "replace");
    group.attr("pack")("side"_a = "right", "anchor"_a = "e");
    st->src_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = "");
    st->dst_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = "");
    st->src_var.attr("trace_add")("write", common::tk::handler(st, [](ConfirmState& s, py::args) { limit_two_chars(s.src_var); }));
    st->dst_var.attr("trace_add")("write", common::tk::handler(st, [](ConfirmState& s, py::args) { limit_two_chars(s.dst_var); }));
    tk.attr("Entry")(group, "textvariable"_a = st->src_var, "width"_a = 3, "font"_a = font(9), "justify"_a = "center",
                     "name"_a = "source")
        .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 4));
    tk.attr("Label")(group, "text"_a = "→", "font"_a = font(9)).attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 4));
    tk.attr("Entry")(group, "textvariable"_a = st->dst_var, "width"_a = 3, "font"_a = font(9), "justify"_a = "center",
                     "name"_a = "target")
        .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 4));
    tk.attr("Button")(group, "text"_a = "置換", "width"_a = 4, "command"_a = common::tk::handler(st, apply_simple_replace))
        .attr("pack")("side"_a = "left");
    tk.attr("Label")(header, "text"_a = "※置換先が空文字の場合は削除として扱います", "font"_a = font(8),
                     "foreground"_a = "#666666")
        .attr("pack")("side"_a = "right", "anchor"_a = "e", "padx"_a = py::make_tuple(8, 0));
    tk.attr("Label")(dialog, "text"_a = kHelp, "justify"_a = "left", "anchor"_a = "w", "wraplength"_a = 520,
                     "font"_a = font(8), "foreground"_a = "#666666")
        .attr("pack")("padx"_a = 12, "pady"_a = py::make_tuple(0, 4), "fill"_a = "x");

    py::object list_area = tk.attr("Frame")(dialog, "name"_a = "list");
    list_area.attr("pack")("padx"_a = 12, "pady"_a = 4, "fill"_a = "both", "expand"_a = true);
    common::tk::ScrollOptions options;
    options.canvas_options = py::dict("highlightthickness"_a = 0, "name"_a = "canvas");
    options.frame_options = py::dict("name"_a = "rows");
    options.fit_width = true;   // rows always span the visible width
    options.wheel = false;      // the wheel is bound on the whole dialog below
    common::tk::ScrollArea area = common::tk::scroll_area(list_area, options);
    st->canvas = area.canvas;
    st->inner_frame = area.frame;
    // Replaces the area's own immediate update: a burst of row changes costs
    // one re-layout at idle time.
    st->inner_frame.attr("bind")("<Configure>", common::tk::handler(st, [](ConfirmState& s, py::args) {
                                     schedule_scroll_update(s);
                                 }));
    // On the Toplevel, the wheel scrolls the list wherever the pointer is in
    // the dialog.
    common::tk::bind_scroll_wheel(area, dialog);

    register_row_commands(*st);
    for (py::handle text : words) {
        py::dict row = make_row(*st, text);
        st->rows.append(row);
        row["frame"].attr("pack")("fill"_a = "x", "padx"_a = 4);
    }
    renumber(*st);

    py::object buttons = tk.attr("Frame")(dialog, "name"_a = "buttons");
    buttons.attr("pack")("pady"_a = py::make_tuple(8, 12));
    tk.attr("Button")(buttons, "text"_a = "はい", "width"_a = 12, "background"_a = "#ccffcc",
                      "command"_a = common::tk::handler(st, on_yes))
        .attr("pack")("side"_a = "left", "padx"_a = 8);
    tk.attr("Button")(buttons, "text"_a = "いいえ", "width"_a = 12, "command"_a = common::tk::handler(st, on_no))
        .attr("pack")("side"_a = "left", "padx"_a = 8);
    common::tk::on_close(*st, on_no);
    // The fixed size is the least it opens at: where the header's message,
    // replace fields and note ask for more with the fonts at hand, it widens
    // so the note shows whole.
    dialog.attr("update_idletasks")();
    common::tk::grow_default_size(dialog, kOpeningSize, dialog.attr("winfo_reqwidth")().cast<int>(), 0);

    return common::tk::run_modal(st, result);
}
