// The replacement confirmation dialog ("置換確認") of the bulk replacement
// window: one row per change, before and after, a right click excludes a row.
//
// The list is the pooled row list: every candidate has its row record
// (candidate) and its exclusion flag, kept as plain data, from the start, but
// widgets exist only for the rows in and near the view. A row's record gets
// its exclusion as a Tk variable ("excluded") once the row is first shown:
// thousands of variables would cost their making and unsetting. The record of a row shown names its pool frame
// and widgets ("frame", "widgets"), and each of those widgets carries the
// record, until the pool row moves on to another row.
#include "replace_window.hpp"
#include "list_window.hpp"

#include "common/row_list.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace pybind11::literals;

namespace {

// The record of a row is set on each of its widgets under this name, so that
// a mouse handler finds the row from the widget that was clicked.
constexpr const char* kRowAttr = "_quilmar_row_data";
constexpr int kRowPad = 1;        // space above and below each row
constexpr int kRowIndent = 2;     // space left and right of each row

struct BulkConfirmState : common::tk::WindowState {
    std::vector<py::dict> rows;              // one record per candidate, in order
    std::vector<char> excluded;              // each row's exclusion
    std::vector<py::object> before, after;   // the texts each row shows
    common::tk::RowList list;
    std::string toggle_cmd;                  // "<cmd> <slot>": a right click on a row
    std::shared_ptr<py::object> answer = std::make_shared<py::object>(py::none());
};

struct Look {
    const char* fg;
    const char* bg;
};
Look look(bool excluded) { return excluded ? Look{"#aaaaaa", "#eeeeee"} : Look{"black", "white"}; }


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

void toggle_exclude_by_row(BulkConfirmState& s, std::size_t row) {
    const bool now = !s.excluded[row];
    s.excluded[row] = now;
    py::dict record = s.rows[row];
    if (record.contains("excluded")) record["excluded"].attr("set")(now);
    Look l = look(now);
    std::vector<py::object> widgets;
    for (py::handle w : record[py::str("widgets")]) widgets.push_back(py::reinterpret_borrow<py::object>(w));
    for (const py::object& w : widgets) configure_if_known(w, "foreground", l.fg);
    // Only the two text labels change their background.
    for (size_t k : {0, 2})
        if (k < widgets.size()) configure_if_known(widgets[k], "background", l.bg);
}

void on_toggle_exclude(BulkConfirmState& s, py::args args) {
    const std::size_t slot = common::py_int(args[0]).cast<std::size_t>();
    if (slot >= s.list.slots.size()) return;
    const long row = s.list.slots[slot].item;
    if (row >= 0 && static_cast<std::size_t>(row) < s.rows.size()) toggle_exclude_by_row(s, static_cast<std::size_t>(row));
}

py::object text_label(py::handle parent) {
    py::object lbl = common::tk::tkinter().attr("Label")(parent, "font"_a = common::tk::font(9), "anchor"_a = "w",
                                                         "width"_a = 38, "relief"_a = "groove", "background"_a = "white");
    lbl.attr("pack")("side"_a = "left");
    return lbl;
}

py::object arrow_label(py::handle parent) {
    py::object arrow = common::tk::tkinter().attr("Label")(parent, "text"_a = "→", "font"_a = common::tk::font(9), "width"_a = 3);
    arrow.attr("pack")("side"_a = "left");
    return arrow;
}

// The height every row shares, with the fonts at hand, whatever its text holds.
int row_height(py::handle parent) {
    py::object probe = common::tk::tkinter().attr("Frame")(parent);
    const int height = std::max(text_label(probe).attr("winfo_reqheight")().cast<int>(),
                                arrow_label(probe).attr("winfo_reqheight")().cast<int>());
    probe.attr("destroy")();
    return height + 2 * kRowPad;
}

// A pool row: before, arrow, after and the frame, as the record lists them.
void make_row(BulkConfirmState& s, common::tk::RowSlot& r) {
    py::object before = text_label(r.frame);
    py::object arrow = arrow_label(r.frame);
    py::object after = text_label(r.frame);
    r.widgets = {before, arrow, after, r.frame};
    const std::string toggle = s.toggle_cmd + " " + std::to_string(common::tk::slot_number(s.list, r));
    for (const py::object& w : r.widgets) w.attr("tk").attr("call")("bind", w, "<Button-3>", toggle);
}

// Pool row `r` now shows row `i`: its texts, its look, and the record the
// widgets carry.
void fill_row(BulkConfirmState& s, common::tk::RowSlot& r, long i) {
    if (r.item >= 0 && r.item != i) {
        py::dict old = s.rows[static_cast<std::size_t>(r.item)];
        old["frame"] = py::none();
        old["widgets"] = py::list();
    }
    const std::size_t row = static_cast<std::size_t>(i);
    py::dict record = s.rows[row];
    if (!record.contains("excluded"))
        record["excluded"] = common::tk::tkinter().attr("BooleanVar")("master"_a = s.win, "value"_a = s.excluded[row] != 0);
    Look l = look(s.excluded[row]);
    r.widgets[0].attr("configure")("text"_a = s.before[row], "foreground"_a = l.fg, "background"_a = l.bg);
    r.widgets[1].attr("configure")("foreground"_a = l.fg);
    r.widgets[2].attr("configure")("text"_a = s.after[row], "foreground"_a = l.fg, "background"_a = l.bg);
    py::list widgets;
    for (const py::object& w : r.widgets) {
        py::setattr(w, kRowAttr, record);
        widgets.append(w);
    }
    record["frame"] = r.frame;
    record["widgets"] = widgets;
}

void on_ok(BulkConfirmState& s) {
    py::list items;
    for (std::size_t i = 0; i < s.rows.size(); ++i)
        if (!s.excluded[i]) items.append(s.rows[i]["item"]);
    *s.answer = items;
    s.win.attr("destroy")();
}

void on_cancel(BulkConfirmState& s) { s.win.attr("destroy")(); }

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
    auto st = common::tk::open_modal<BulkConfirmState>(parent, "置換確認");
    py::object dialog = st->win;
    common::tk::set_geometry_on_screen(dialog, "780x500");
    st->before = std::move(before);
    st->after = std::move(after);
    for (py::object& item : items) {
        py::dict record;
        record["frame"] = py::none();
        record["item"] = item;
        record["widgets"] = py::list();
        st->rows.push_back(record);
    }
    st->excluded.assign(st->rows.size(), 0);

    tk.attr("Label")(dialog, "text"_a = "以下 " + std::to_string(items.size()) + "件 を置換しますか？",
                     "font"_a = common::tk::font(10), "anchor"_a = "w", "name"_a = "heading")
        .attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(12, 4));
    tk.attr("Label")(dialog, "text"_a = "右クリック: 除外（グレーアウト）", "font"_a = common::tk::font(8),
                     "foreground"_a = "#666666", "anchor"_a = "w")
        .attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(0, 4));
    py::object hdr = tk.attr("Frame")(dialog);
    hdr.attr("pack")("fill"_a = "x", "padx"_a = 14);
    head_label(hdr, "置換前", common::tk::font(9, "bold"), 38);
    head_label(hdr, "→", common::tk::font(9), 3);
    head_label(hdr, "置換後", common::tk::font(9, "bold"), 38);

    py::object list_frame = tk.attr("Frame")(dialog, "name"_a = "list_frame");
    list_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 12, "pady"_a = 4);
    st->toggle_cmd = common::tk::tcl_command(*st, on_toggle_exclude);
    common::tk::RowListSpec spec;
    spec.row_height = row_height(list_frame);
    spec.row_options = py::dict("padx"_a = kRowIndent, "pady"_a = kRowPad);
    common::tk::make_row_list(*st, &BulkConfirmState::list, list_frame, spec, {make_row, fill_row});
    st->list.box.attr("pack")("fill"_a = "both", "expand"_a = true);

    common::tk::answer_row(
        dialog, {{"OK", common::tk::handler(st, on_ok), true}, {"キャンセル", common::tk::handler(st, on_cancel)}},
        py::make_tuple(8, 12));

    common::tk::row_list_set_count(*st, st->list, static_cast<long>(st->rows.size()));
    // The wheel anywhere over the dialog scrolls the rows.
    common::tk::bind_wheel(*st, dialog, [](BulkConfirmState& s, int delta) {
        common::tk::row_list_scroll_units(s, s.list, common::tk::wheel_units(-delta));
    });
    common::tk::on_close(*st, on_cancel);
    common::tk::set_min_size(dialog);

    return common::tk::run_modal(st, st->answer);
}
