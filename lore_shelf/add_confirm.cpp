// The word confirmation dialog of the add-lines window: one numbered,
// editable row per word, with the row editing keys (Return splits a row at
// the cursor, Delete at the end of a row joins the next one onto it), a right
// click that excludes a row, and a replace group that replaces one or two
// characters in every row.
//
// The rows are the dialog's model (text and exclusion of every row, plain
// data); the list on screen is the pooled row list, whose few Entry rows are
// filled from the model as the view moves. Whatever changes an Entry's text
// (typing, pasting, a test's insert) goes into the model at once through a
// trace on the row's variable, so filling a row again never loses an edit.
// Each pool row has its record (a dict: var, excluded, frame, entry,
// num_label, idx) attached to its Entry and number Label as
// `_quilmar_row_data`; `idx` is the row it shows.
#include "add_window.hpp"

#include "common/row_list.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace pybind11::literals;

namespace {

const char* const kOpeningSize = "560x640";
constexpr const char* kRowAttr = "_quilmar_row_data";
constexpr const char* kHelp =
    "左クリック: 編集　Enter: カーソル位置で分割して次行へ追加　Delete(行末): 次行を連結して上詰め　右クリック: 除外（グレーアウト）";
constexpr int kRowIndent = 4;   // space left and right of each row

// How a row looks: as made (never excluded), greyed out, or shown again in
// black on white after an exclusion was undone.
enum class Look { Plain, Excluded, Included };

struct WordRow {
    py::object text;          // the row's text as it stands (a str)
    Look look = Look::Plain;
};

// The widgets of one pool row, in the order make_row builds them.
struct RowWidgets {
    py::object var, excluded, entry, num_label;
    py::dict record;
    std::string var_name, entry_path, label_path;
    Look look = Look::Plain;   // what the widgets show now
    bool excluded_shown = false;
};

struct WordConfirmState : common::tk::WindowState {
    py::object src_var, dst_var;
    std::vector<WordRow> rows;          // the model, in display order
    common::tk::RowList list;
    std::vector<RowWidgets> widgets;    // one per pool row, by slot
    // The rows' Tcl commands, made once per dialog: each takes the pool
    // slot of the row it serves (see register_row_commands).
    std::string toggle_cmd, split_cmd, join_cmd, edit_cmd;
    bool filling = false;               // a fill sets the row variables: not an edit
    // The Entry defaults a never-excluded row keeps.
    py::object entry_fg, entry_bg, label_fg;
    // The keyboard focus of a row whose pool row moved on to another row: it
    // waits on the list's view and comes back when the row is shown again.
    long parked_row = -1;
    py::object parked_cursor;
    std::shared_ptr<py::object> result;   // the words of "はい", None otherwise
};

using common::tk::font;

// The row number as shown: right-aligned in three places and a point.
std::string number_text(long row) {
    std::string number = std::to_string(row + 1);
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    return number + ".";
}

// The pool slot a row command names, and the row it shows (-1: none).
long row_of_slot(WordConfirmState& s, const py::args& args, std::size_t& slot) {
    if (args.size() < 1) return -1;
    std::optional<long long> k = common::try_int(args[0]);
    if (!k || *k < 0 || static_cast<std::size_t>(*k) >= s.list.slots.size()) return -1;
    slot = static_cast<std::size_t>(*k);
    const long row = s.list.slots[slot].item;
    return row >= 0 && static_cast<std::size_t>(row) < s.rows.size() ? row : -1;
}

void show_look(WordConfirmState& s, RowWidgets& w, Look look) {
    py::object tk = w.entry.attr("tk");
    switch (look) {
        case Look::Excluded:
            tk.attr("call")(w.entry_path, "configure", "-state", "disabled", "-disabledforeground", "#aaaaaa",
                            "-disabledbackground", "#eeeeee");
            tk.attr("call")(w.label_path, "configure", "-foreground", "#aaaaaa");
            break;
        case Look::Included:
            tk.attr("call")(w.entry_path, "configure", "-state", "normal", "-foreground", "black", "-background", "white");
            tk.attr("call")(w.label_path, "configure", "-foreground", "black");
            break;
        case Look::Plain:
            tk.attr("call")(w.entry_path, "configure", "-state", "normal", "-foreground", s.entry_fg, "-background",
                            s.entry_bg);
            tk.attr("call")(w.label_path, "configure", "-foreground", s.label_fg);
            break;
    }
    w.look = look;
    const bool excluded = look == Look::Excluded;
    if (w.excluded_shown != excluded) {
        w.excluded.attr("set")(excluded);
        w.excluded_shown = excluded;
    }
}

// The Entry of the pool row that shows `row`, laid out now; None when the
// row is not in the pool.
py::object entry_of_row(WordConfirmState& s, long row) {
    common::tk::row_list_refresh(s, s.list);
    common::tk::RowSlot* slot = common::tk::row_list_slot_of(s.list, row);
    if (slot == nullptr) return py::none();
    return s.widgets[common::tk::slot_number(s.list, *slot)].entry;
}

// Scrolls `row` into view, gives its Entry the focus and puts the cursor at
// `cursor`.
void focus_row(WordConfirmState& s, long row, py::handle cursor) {
    s.parked_row = -1;
    common::tk::row_list_see(s, s.list, row);
    py::object entry = entry_of_row(s, row);
    if (entry.is_none()) return;
    entry.attr("focus_set")();
    entry.attr("icursor")(cursor);
}

// A row was inserted or removed: every pool row is filled again, so the rows
// below the change show their new texts and numbers.
void rows_changed(WordConfirmState& s) {
    s.parked_row = -1;
    common::tk::row_list_set_count(s, s.list, static_cast<long>(s.rows.size()));
}

// A pool row: number Label and Entry, the row's two variables, its record
// and the bindings naming its slot.
void make_row(WordConfirmState& s, common::tk::RowSlot& r) {
    py::module_ tk = common::tk::tkinter();
    const std::string slot = " " + std::to_string(common::tk::slot_number(s.list, r));
    RowWidgets w;
    w.excluded = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = false);
    w.var = tk.attr("StringVar")("master"_a = s.win, "value"_a = "");
    w.num_label = tk.attr("Label")(r.frame, "text"_a = "", "width"_a = 4, "anchor"_a = "e", "font"_a = font(10),
                                   "name"_a = "number");
    w.num_label.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(2, 2));
    w.entry = tk.attr("Entry")(r.frame, "textvariable"_a = w.var, "font"_a = font(10), "relief"_a = "flat", "bd"_a = 1,
                               "highlightthickness"_a = 1, "highlightbackground"_a = "#cccccc",
                               "highlightcolor"_a = "#4a90d9", "name"_a = "entry");
    w.entry.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = py::make_tuple(0, 6),
                         "pady"_a = 2);
    w.var_name = common::to_str(w.var);
    w.entry_path = common::tk::widget_path(w.entry);
    w.label_path = common::tk::widget_path(w.num_label);
    if (!s.entry_fg) {
        s.entry_fg = w.entry.attr("cget")("foreground");
        s.entry_bg = w.entry.attr("cget")("background");
        s.label_fg = w.num_label.attr("cget")("foreground");
    }

    w.record["var"] = w.var;
    w.record["excluded"] = w.excluded;
    w.record["frame"] = r.frame;
    w.record["entry"] = w.entry;
    w.record["num_label"] = w.num_label;
    w.record["idx"] = -1;
    py::setattr(w.entry, kRowAttr, w.record);
    py::setattr(w.num_label, kRowAttr, w.record);

    py::object tcl = w.entry.attr("tk");
    tcl.attr("call")("trace", "add", "variable", w.var_name, "write", s.edit_cmd + slot);
    for (const std::string& path : {w.entry_path, w.label_path})
        tcl.attr("call")("bind", path, "<Button-3>", s.toggle_cmd + slot);
    tcl.attr("call")("bind", w.entry_path, "<Return>", "if {[" + s.split_cmd + slot + "] eq \"break\"} break");
    tcl.attr("call")("bind", w.entry_path, "<Delete>", "if {[" + s.join_cmd + slot + "] eq \"break\"} break");
    r.widgets = {w.num_label, w.entry};
    // s.widgets[k] belongs to pool row k: a row the list dropped after its
    // make (its error) leaves no entry behind.
    s.widgets.resize(common::tk::slot_number(s.list, r));
    s.widgets.push_back(std::move(w));
}

// Pool row `r` now shows row `i`. A focused Entry that moves on to another
// row hands its focus to the view, and gets it back with its cursor when the
// row is shown again, so typing never lands in a row the user did not pick.
void fill_row(WordConfirmState& s, common::tk::RowSlot& r, long i) {
    RowWidgets& w = s.widgets[common::tk::slot_number(s.list, r)];
    const WordRow& row = s.rows[static_cast<std::size_t>(i)];
    py::object tcl = w.entry.attr("tk");
    if (r.item != i && r.item >= 0 && common::to_str(tcl.attr("call")("focus")) == w.entry_path) {
        s.parked_row = r.item;
        s.parked_cursor = w.entry.attr("index")("insert");
        s.list.view.attr("focus_set")();
    }
    s.filling = true;
    try {
        tcl.attr("globalsetvar")(w.var_name, row.text);
    } catch (...) {
        s.filling = false;
        throw;
    }
    s.filling = false;
    tcl.attr("call")(w.label_path, "configure", "-text", number_text(i));
    if (w.look != row.look) show_look(s, w, row.look);
    w.record["idx"] = i;
    if (i == s.parked_row && common::to_str(tcl.attr("call")("focus")) == common::tk::widget_path(s.list.view)) {
        s.parked_row = -1;
        w.entry.attr("focus_set")();
        w.entry.attr("icursor")(s.parked_cursor);
    }
}

// A row's variable was written (typing, pasting, a replacement shown): the
// model takes the text.
void on_edit(WordConfirmState& s, py::args args) {
    if (s.filling) return;
    std::size_t slot = 0;
    const long row = row_of_slot(s, args, slot);
    if (row < 0) return;
    s.rows[static_cast<std::size_t>(row)].text = s.widgets[slot].var.attr("get")();
}

// The text of an Entry from `first` up to (not including) `last` (-1: to its
// end), counted as the Entry counts its cursor positions: Tk 8.6 counts a
// character outside the Basic Multilingual Plane as two.
py::str entry_range(py::handle entry, Py_ssize_t first, Py_ssize_t last) {
    py::object text = entry.attr("get")();
    py::object to = last < 0 ? py::object(py::str("end")) : py::object(py::int_(last - 1));
    return py::str(entry.attr("tk").attr("call")("string", "range", text, first, to));
}

py::object on_return_split(WordConfirmState& s, py::args args) {
    std::size_t slot = 0;
    const long row = row_of_slot(s, args, slot);
    if (row < 0) return py::none();
    py::object entry = s.widgets[slot].entry;
    Py_ssize_t pos = entry.attr("index")("insert").cast<Py_ssize_t>();
    py::object left = entry_range(entry, 0, pos).attr("rstrip")();
    py::object right = entry_range(entry, pos, -1).attr("lstrip")();
    if (py::len(right) == 0) return py::str("break");
    s.rows[static_cast<std::size_t>(row)].text = left;
    s.rows.insert(s.rows.begin() + row + 1, WordRow{right, Look::Plain});
    rows_changed(s);
    focus_row(s, row + 1, py::int_(0));
    return py::str("break");
}

py::object on_delete_merge(WordConfirmState& s, py::args args) {
    std::size_t slot = 0;
    const long row = row_of_slot(s, args, slot);
    // The last row, or none: the Entry's own Delete runs.
    if (row < 0 || static_cast<std::size_t>(row) + 1 >= s.rows.size()) return py::none();
    py::object entry = s.widgets[slot].entry;
    py::object pos = entry.attr("index")("insert");
    if (!pos.equal(entry.attr("index")("end"))) return py::none();
    WordRow& cur = s.rows[static_cast<std::size_t>(row)];
    cur.text = cur.text + s.rows[static_cast<std::size_t>(row) + 1].text;
    s.rows.erase(s.rows.begin() + row + 1);
    rows_changed(s);
    focus_row(s, row, pos);
    return py::str("break");
}

void on_toggle_exclude(WordConfirmState& s, py::args args) {
    std::size_t slot = 0;
    const long row = row_of_slot(s, args, slot);
    if (row < 0) return;
    WordRow& r = s.rows[static_cast<std::size_t>(row)];
    r.look = r.look == Look::Excluded ? Look::Included : Look::Excluded;
    show_look(s, s.widgets[slot], r.look);
}

void apply_simple_replace(WordConfirmState& s) {
    py::object source = s.src_var.attr("get")();
    py::object target = s.dst_var.attr("get")();
    if (py::len(source) == 0) {
        common::tk::show_warning("置換", "元文字を入力してください", s.win);
        return;
    }
    for (WordRow& row : s.rows) row.text = row.text.attr("replace")(source, target);
    common::tk::row_list_refill_all(s, s.list);
    common::tk::row_list_refresh(s, s.list);
}

// The replace fields hold at most two characters: a longer text typed or
// pasted keeps its first two.
void limit_two_chars(py::handle var) {
    py::object text = var.attr("get")();
    if (py::len(text) > 2) var.attr("set")(text[py::slice(0, 2, 1)]);
}

void on_yes(WordConfirmState& s) {
    py::list words;
    for (const WordRow& row : s.rows) {
        if (row.look == Look::Excluded) continue;
        py::str text = common::py_strip(row.text);
        if (py::len(text) > 0) words.append(text);
    }
    *s.result = words;
    s.win.attr("destroy")();
}

void on_no(WordConfirmState& s) { s.win.attr("destroy")(); }

// The row handlers as Tcl commands of the dialog (deleted with it), made once
// however many rows there are: a Python callable per row would leave memory
// behind with every dialog.
void register_row_commands(WordConfirmState& s) {
    s.toggle_cmd = common::tk::tcl_command(s, on_toggle_exclude);
    s.split_cmd = common::tk::tcl_command(s, on_return_split);
    s.join_cmd = common::tk::tcl_command(s, on_delete_merge);
    s.edit_cmd = common::tk::tcl_command(s, on_edit);
}

// The height every row shares with the fonts at hand: the taller of a row's
// number Label and its Entry with the Entry's padding (make_row).
int row_height(py::handle parent) {
    py::module_ tk = common::tk::tkinter();
    py::object probe = tk.attr("Frame")(parent);
    py::object label = tk.attr("Label")(probe, "text"_a = "0", "width"_a = 4, "font"_a = font(10));
    py::object entry = tk.attr("Entry")(probe, "font"_a = font(10), "relief"_a = "flat", "bd"_a = 1, "highlightthickness"_a = 1);
    const int height = std::max(label.attr("winfo_reqheight")().cast<int>(), entry.attr("winfo_reqheight")().cast<int>() + 2 * 2);
    probe.attr("destroy")();
    return height;
}

}  // namespace

py::object show_word_confirm_dialog(py::handle parent, const std::string& title, const std::string& message,
                                    py::handle words) {
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_modal<WordConfirmState>(parent, title);
    py::object dialog = st->win;
    common::tk::set_geometry_on_screen(dialog, kOpeningSize);
    auto result = std::make_shared<py::object>(py::none());
    st->result = result;
    for (py::handle text : words) st->rows.push_back(WordRow{py::reinterpret_borrow<py::object>(text), Look::Plain});

    py::object header = tk.attr("Frame")(dialog, "name"_a = "header");
    header.attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(12, 4));
    tk.attr("Label")(header, "text"_a = message, "justify"_a = "left", "anchor"_a = "w", "wraplength"_a = 330,
                     "font"_a = font(10))
        .attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true);
    py::object group = tk.attr("Frame")(header, "name"_a = "replace");
    group.attr("pack")("side"_a = "right", "anchor"_a = "e");
    st->src_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = "");
    st->dst_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = "");
    st->src_var.attr("trace_add")("write", common::tk::handler(st, [](WordConfirmState& s, py::args) { limit_two_chars(s.src_var); }));
    st->dst_var.attr("trace_add")("write", common::tk::handler(st, [](WordConfirmState& s, py::args) { limit_two_chars(s.dst_var); }));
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
    register_row_commands(*st);
    common::tk::RowListSpec spec;
    spec.row_height = row_height(list_area);
    spec.row_options = py::dict("padx"_a = kRowIndent);
    common::tk::make_row_list(*st, &WordConfirmState::list, list_area, spec, {make_row, fill_row});
    st->list.box.attr("pack")("fill"_a = "both", "expand"_a = true);
    common::tk::row_list_set_count(*st, st->list, static_cast<long>(st->rows.size()));
    // On the Toplevel, the wheel scrolls the list wherever the pointer is in
    // the dialog.
    common::tk::bind_wheel(*st, dialog, [](WordConfirmState& s, int delta) {
        common::tk::row_list_scroll_units(s, s.list, common::tk::wheel_units(-delta));
    });

    common::tk::answer_row(dialog,
                           {{"はい", common::tk::handler(st, on_yes), true}, {"いいえ", common::tk::handler(st, on_no)}},
                           py::make_tuple(8, 12), "buttons");
    common::tk::on_close(*st, on_no);
    // The fixed size is the least it opens at: where the header's message,
    // replace fields and note ask for more with the fonts at hand, it widens
    // so the note shows whole.
    common::tk::set_min_size(dialog);

    return common::tk::run_modal(st, result);
}
