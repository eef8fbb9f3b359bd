// The list window's rows on the common row list: a pool of row widgets made
// once and filled again as the view moves (the rows under the view and three
// more on each side), so scrolling costs the same for any size of library.
// Also what a row does: star rating, copy with its toast, word click.
#include "list_window.hpp"

#include "common/input_box.hpp"
#include "common/library.hpp"
#include "common/library_news.hpp"
#include "common/row_list.hpp"

#include <algorithm>
#include <optional>
#include <string>

using namespace pybind11::literals;

namespace list_window {

namespace tkc = common::tk;
namespace lib = common::library;

py::object element_at(const ListState& s, std::size_t pos) {
    if (pos >= s.lines->size()) return py::none();
    return common::json::to_py(s.lines->element(pos));
}

py::object shown_element(const ListState& s, std::size_t idx) {
    if (idx >= s.filtered.size()) return py::none();
    return element_at(s, s.filtered[idx]);
}

py::str word_text(py::handle element) {
    auto text = lib::entry_text(element);
    return text ? displayable(*text) : py::str("");
}

long long star_of(py::handle element) {
    static PyObject* const kStar = PyUnicode_InternFromString("star");
    if (!PyDict_Check(element.ptr())) return 3;
    // Plain whole numbers, nearly every entry, are read here; anything else
    // as the shared reading of odd ratings says.
    PyObject* star = PyDict_GetItemWithError(element.ptr(), kStar);
    if (!star && PyErr_Occurred()) throw py::error_already_set();
    if (star && PyLong_CheckExact(star)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(star, &overflow);
        if (!overflow && !(v == -1 && PyErr_Occurred())) return v;
        PyErr_Clear();
    }
    return lib::entry_star(element);
}

namespace {

// ---- what a row shows -----------------------------------------------------------

// A reading value as the row shows it: missing and null are empty.
py::object shown_value(py::handle element, const char* key) {
    if (!PyDict_Check(element.ptr())) return py::str("");
    PyObject* v = PyDict_GetItemString(element.ptr(), key);
    if (!v || v == Py_None) return py::str("");
    return py::str(py::reinterpret_borrow<py::object>(v));
}

// "[か行 / 母音:a / 末尾:o]"; the last part only with a last vowel.
py::str info_text(py::handle element) {
    py::object last = shown_value(element, "last_vowel");
    py::str tail = common::truthy(last) ? py::str(" / 末尾:{}").format(last) : py::str("");
    return displayable(
        py::str("[{}行 / 母音:{}{}]").format(shown_value(element, "initial"), shown_value(element, "vowel"), tail));
}

bool is_picked(const ListState& s, std::size_t pos) {
    for (std::size_t p : s.delete_selection)
        if (p == pos) return true;
    return false;
}

// A picked row keeps its pick colour whatever its rating.
const char* row_colour(const ListState& s, std::size_t pos, long long star) {
    if (is_picked(s, pos) && common::truthy(s.delete_mode_var.attr("get")())) return "#ff9999";
    return star == 0 ? "#ffe8e8" : "white";
}

// ---- star rating ----------------------------------------------------------------

// Star k of the row of view index `idx`: rating k, or 0 when it already
// was k, as the row shows it (a view older than the file is read again
// instead). The file changes first; the list only once the write went
// through, and then it shows the file as written.
void set_star(ListState& s, std::size_t idx, int k) {
    if (idx >= s.filtered.size() || !lib::may_act(s, s.view)) return;
    std::size_t pos = s.filtered[idx];
    py::object entry = element_at(s, pos);
    if (!PyDict_Check(entry.ptr())) return;   // a bare string has no rating
    long long star = star_of(entry) == k ? 0 : k;
    std::optional<lib::Outcome> out =
        lib::apply_reporting(s.win, s.app.attr("json_file"),
                             {lib::Change::rate(static_cast<Py_ssize_t>(pos), entry, py::int_(star))},
                             "保存に失敗しました: ", [&] { return reload_after_gone(s); });
    if (!out) return;
    if (!lib::only_changed(*s.lines, *out->written, pos)) {
        // Another copy's change came in under the lock: the list shows the
        // file as written, where it was.
        show_library(s, out->written, true);
        return;
    }
    // The written lines, shared with the other windows: only this row changed.
    s.lines = out->written;
    rekey(s, pos);
    // Shown at once: the row's next click must find it filled.
    tkc::row_list_refill(s, s.rows, static_cast<long>(idx));
    tkc::row_list_refresh(s, s.rows);
}

// ---- copy and toast ---------------------------------------------------------------

// A toast's next fade step through the window's fade command (see
// build_rows), so a fade makes no new callable per step; the step
// is cancelled with the window's timers.
void schedule_fade(ListState& s, const std::string& toast, int ms, double alpha) {
    std::string id = common::to_str(s.win.attr("tk").attr("call")("after", ms, s.fade_cmd, toast, alpha));
    s.timers->insert(id);
    s.fade_ids[toast] = id;
}

void fade(ListState& s, const std::string& toast, py::handle alpha_arg) {
    if (auto it = s.fade_ids.find(toast); it != s.fade_ids.end()) {
        s.timers->erase(it->second);
        s.fade_ids.erase(it);
    }
    try {
        double alpha = py::float_(py::reinterpret_borrow<py::object>(alpha_arg)).cast<double>() - 0.07;
        py::object window = s.win.attr("nametowidget")(toast);
        if (alpha <= 0) {
            window.attr("destroy")();
            return;
        }
        window.attr("attributes")("-alpha", alpha);
        schedule_fade(s, toast, 40, alpha);
    } catch (py::error_already_set& e) {
        // A toast already gone ends its fade quietly.
        if (!e.matches(PyExc_Exception)) throw;
    }
}

void show_copy_toast(ListState& s, long long x, long long y) {
    py::module_ tk = tkc::tkinter();
    py::object toast = tk.attr("Toplevel")(s.win);
    toast.attr("overrideredirect")(true);
    toast.attr("geometry")("+" + std::to_string(x + 12) + "+" + std::to_string(y - 28));
    tk.attr("Label")(toast, "text"_a = "コピーしました", "bg"_a = "#333333", "fg"_a = "white",
                     "font"_a = tkc::font(9), "padx"_a = 8, "pady"_a = 4)
        .attr("pack")();
    toast.attr("attributes")("-alpha", 1.0);
    schedule_fade(s, tkc::widget_path(toast), 800, 1.0);
}

void on_copy(ListState& s, std::size_t idx, long long x, long long y) {
    if (idx >= s.filtered.size() || !lib::may_act(s, s.view)) return;
    s.win.attr("clipboard_clear")();
    s.win.attr("clipboard_append")(word_text(shown_element(s, idx)));
    show_copy_toast(s, x, y);
}

// ---- word click ---------------------------------------------------------------------

void toggle_pick(ListState& s, std::size_t idx) {
    std::size_t pos = s.filtered[idx];
    auto& picks = s.delete_selection;
    auto it = std::find(picks.begin(), picks.end(), pos);
    if (it != picks.end())
        picks.erase(it);
    else
        picks.push_back(pos);
    tkc::row_list_refill(s, s.rows, static_cast<long>(idx));
    tkc::row_list_refresh(s, s.rows);
    update_delete_btn_state(s);
}

void on_word_click(ListState& s, std::size_t idx) {
    if (idx >= s.filtered.size() || !lib::may_act(s, s.view)) return;
    py::object element = shown_element(s, idx);
    if (common::truthy(s.edit_mode_var.attr("get")())) {
        open_edit_dialog(s, idx);
        return;
    }
    if (common::truthy(s.delete_mode_var.attr("get")())) {
        toggle_pick(s, idx);
        return;
    }
    common::input_box::append_line(s.app, common::to_u32(word_text(element)));
}

// ---- the pool rows ---------------------------------------------------------------------

// A pool row: the five stars, the reading information and the word. Its
// bindings and commands name the pool row; the handlers look up the view
// index it shows at the time of the click.
void make_row(ListState& s, tkc::RowSlot& r) {
    py::module_ tk = tkc::tkinter();
    const std::string slot = " " + std::to_string(tkc::slot_number(s.rows, r));
    // The list sets the row's size: a new text in a row asks nothing of it
    // (which would move the row again at every fill).
    r.frame.attr("pack_propagate")(false);
    py::object stars = tk.attr("Frame")(r.frame, "name"_a = "stars");
    stars.attr("pack")("side"_a = "right", "padx"_a = 2);
    RowLook look;
    r.widgets = {stars};
    for (int k = 1; k <= 5; ++k) {
        py::object b = tk.attr("Button")(stars, "relief"_a = "flat", "bd"_a = 0, "cursor"_a = "hand2",
                                         "font"_a = tkc::font(13), "padx"_a = 1, "pady"_a = 0,
                                         "name"_a = "star" + std::to_string(k),
                                         "command"_a = s.star_cmd + slot + " " + std::to_string(k));
        b.attr("pack")("side"_a = "left", "padx"_a = 0);
        look.star[k - 1] = py::str(tkc::widget_path(b));
        r.widgets.push_back(b);
    }
    py::object info = tk.attr("Label")(r.frame, "anchor"_a = "e", "font"_a = tkc::font(9), "fg"_a = "gray40",
                                       "name"_a = "info");
    info.attr("pack")("side"_a = "right", "padx"_a = 5);
    py::object word = tk.attr("Label")(r.frame, "anchor"_a = "w", "cursor"_a = "hand2", "font"_a = tkc::font(10),
                                       "name"_a = "word");
    word.attr("pack")("side"_a = "left", "padx"_a = 5, "fill"_a = "x", "expand"_a = true);
    for (const py::object& w : {word, info}) {
        w.attr("bind")("<Button-1>", s.click_cmd + slot);
        w.attr("bind")("<Button-3>", s.copy_cmd + slot + " %X %Y");
    }
    r.widgets.push_back(info);
    r.widgets.push_back(word);
    // Every click of the row acts on the line it shows.
    for (std::size_t w = 1; w < r.widgets.size(); ++w) lib::gate_clicks(s.view, r.widgets[w]);
    look.frame = py::str(r.path);
    look.stars = py::str(tkc::widget_path(stars));
    look.info = py::str(tkc::widget_path(info));
    look.word = py::str(tkc::widget_path(word));
    s.looks.resize(s.rows.slots.size());
    s.looks.back() = std::move(look);
}

// Shows view index `idx` in a pool row: the texts always, the colour and
// the stars only where they differ from what the row showed.
void fill_row(ListState& s, tkc::RowSlot& r, long idx) {
    std::size_t pos = s.filtered[static_cast<std::size_t>(idx)];
    py::object element = element_at(s, pos);
    long long star = star_of(element);
    const char* colour = row_colour(s, pos, star);
    RowLook& look = s.looks[tkc::slot_number(s.rows, r)];
    const py::object& call = s.tcl_call;
    const bool recolour = look.colour != colour;
    if (recolour) {
        call(look.frame, "configure", "-bg", colour);
        call(look.stars, "configure", "-bg", colour);
        call(look.word, "configure", "-text", word_text(element), "-bg", colour);
        call(look.info, "configure", "-text", info_text(element), "-bg", colour);
    } else {
        call(look.word, "configure", "-text", word_text(element));
        call(look.info, "configure", "-text", info_text(element));
    }
    for (long long k = 1; k <= 5; ++k) {
        const bool full = k <= star;
        if (!recolour && full == (k <= look.rating)) continue;
        call(look.star[k - 1], "configure", "-text", full ? "★" : "☆", "-fg", full ? "#FFD700" : "#AAAAAA", "-bg", colour);
    }
    look.colour = colour;
    look.rating = star;
}

}  // namespace

namespace {
// Argument i of a row command as a number; -1 when it is none.
long long arg_number(const py::args& args, std::size_t i) {
    return i < args.size() ? common::try_int(args[i]).value_or(-1) : -1;
}

// The view index shown by the pool row a row command names: none when the
// row is out of view or not yet filled with the list as it is now.
std::optional<std::size_t> view_index(const ListState& s, const py::args& args) {
    long long slot = arg_number(args, 0);
    if (slot < 0 || static_cast<unsigned long long>(slot) >= s.rows.slots.size()) return std::nullopt;
    const tkc::RowSlot& r = s.rows.slots[static_cast<std::size_t>(slot)];
    if (!r.placed || r.dirty || r.item < 0 || static_cast<std::size_t>(r.item) >= s.filtered.size()) return std::nullopt;
    return static_cast<std::size_t>(r.item);
}

}  // namespace

// The rows' widgets live as long as the window and are filled again as the
// view moves: a Python callable made per row or per fill would leave memory
// behind, so the rows share three commands whose arguments name the pool row.
void build_rows(ListState& s, py::handle parent) {
    s.tcl_call = s.win.attr("tk").attr("call");
    s.fade_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        if (args.size() == 2 && PyUnicode_Check(args[0].ptr())) fade(st, common::to_str(args[0]), args[1]);
    });
    s.star_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        long long k = arg_number(args, 1);
        if (auto idx = view_index(st, args); idx && k >= 1 && k <= 5) set_star(st, *idx, static_cast<int>(k));
    });
    s.click_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        if (auto idx = view_index(st, args)) on_word_click(st, *idx);
    });
    s.copy_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        auto coord = [&args](std::size_t i) { return i < args.size() ? common::try_int(args[i]).value_or(0) : 0; };
        if (auto idx = view_index(st, args)) on_copy(st, *idx, coord(1), coord(2));
    });
    tkc::RowListSpec spec;
    spec.row_height = kRowHeight;
    spec.margin = kOverscan;
    tkc::make_row_list(s, &ListState::rows, parent, spec, {make_row, fill_row});
    s.rows.box.attr("pack")("fill"_a = "both", "expand"_a = true);
}

void show_rows(ListState& s, bool keep_view) {
    tkc::row_list_set_count(s, s.rows, static_cast<long>(s.filtered.size()));
    if (!keep_view) tkc::row_list_scroll_to(s, s.rows, 0);
    // Filled at once, so no click meets a row still showing the old list.
    tkc::row_list_refresh(s, s.rows);
}

void refill_rows(ListState& s) {
    tkc::row_list_refill_all(s, s.rows);
    tkc::row_list_refresh(s, s.rows);
}

}  // namespace list_window
