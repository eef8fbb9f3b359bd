// The list window's virtual rows: only the rows under the view and three
// more on each side exist as widgets; the scroll region alone gives the list
// its full height, so scrolling costs the same for any size of library.
// Also what a row does: star rating, copy with its toast, word click.
#include "list_window.hpp"

#include "common/input_box.hpp"
#include "common/library.hpp"

#include <algorithm>
#include <optional>
#include <string>

using namespace pybind11::literals;

namespace list_window {

namespace tkc = common::tk;
namespace lib = common::library;

py::object element_at(const ListState& s, std::size_t pos) {
    if (pos >= static_cast<std::size_t>(PyList_GET_SIZE(s.all_data.ptr()))) return py::none();
    return py::reinterpret_borrow<py::object>(PyList_GET_ITEM(s.all_data.ptr(), static_cast<Py_ssize_t>(pos)));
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
    if (common::truthy(s.delete_mode_var.attr("get")()) && is_picked(s, pos)) return "#ff9999";
    return star == 0 ? "#ffe8e8" : "white";
}

void show_stars(const Row& row, long long star, const char* colour) {
    for (int k = 1; k <= 5; ++k)
        row.stars[k - 1].attr("configure")("text"_a = k <= star ? "★" : "☆", "fg"_a = k <= star ? "#FFD700" : "#AAAAAA",
                                           "bg"_a = colour);
}

// ---- star rating ----------------------------------------------------------------

// Star k of a row: rating k, or 0 when it already was k. The file changes
// first; the entry and the row only once the write went through.
void set_star(ListState& s, std::size_t idx, int k) {
    auto it = s.rendered.find(idx);
    if (it == s.rendered.end() || idx >= s.filtered.size()) return;
    std::size_t pos = s.filtered[idx];
    py::object entry = element_at(s, pos);
    if (!PyDict_Check(entry.ptr())) return;   // a bare string has no rating
    long long star = star_of(entry) == k ? 0 : k;
    lib::Outcome out;
    if (!run_reporting("保存に失敗しました: ", py::none(), [&] {
            out = lib::apply(s.app.attr("json_file"),
                             {lib::Change::set_field(static_cast<Py_ssize_t>(pos), entry, "star", py::int_(star))});
        }))
        return;
    if (out.status == lib::Status::EntryGone) {
        tkc::show_error("エラー", lib::kEntryGoneMessage, s.win);
        load_list(s);
        return;
    }
    entry["star"] = py::int_(star);
    const char* colour = row_colour(s, pos, star);
    const Row& row = it->second;
    py::object tcl_error = tkc::tkinter().attr("TclError");
    try {
        row.frame.attr("configure")("bg"_a = colour);
        for (py::handle child : row.frame.attr("winfo_children")()) child.attr("configure")("bg"_a = colour);
    } catch (py::error_already_set& e) {
        if (!e.matches(tcl_error)) throw;
    }
    show_stars(row, star, colour);
}

// An event's screen coordinate; Tk reports "??" for events that carry none.
long long coordinate(py::handle event, const char* name) { return common::try_int(event.attr(name)).value_or(0); }

// ---- copy and toast ---------------------------------------------------------------

// A toast's next fade step through the window's fade command (see
// register_row_commands), so a fade makes no new callable per step; the step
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
                     "font"_a = py::make_tuple("", 9), "padx"_a = 8, "pady"_a = 4)
        .attr("pack")();
    toast.attr("attributes")("-alpha", 1.0);
    schedule_fade(s, tkc::widget_path(toast), 800, 1.0);
}

void on_copy(ListState& s, std::size_t idx, long long x, long long y) {
    if (idx >= s.filtered.size()) return;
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
    remove_row(s, idx);
    render_row(s, idx);
    update_delete_btn_state(s);
}

void on_word_click(ListState& s, std::size_t idx) {
    if (idx >= s.filtered.size()) return;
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

// ---- scrolling ------------------------------------------------------------------------

void on_mousewheel(ListState& s, py::handle event, int delta) {
    py::object c = s.canvas;
    long long left = c.attr("winfo_rootx")().cast<long long>(), top = c.attr("winfo_rooty")().cast<long long>();
    long long width = c.attr("winfo_width")().cast<long long>(), height = c.attr("winfo_height")().cast<long long>();
    long long x = coordinate(event, "x_root"), y = coordinate(event, "y_root");
    if (x < left || x > left + width || y < top || y > top + height) return;
    int units = tkc::wheel_units(-delta);
    if (units != 0) c.attr("yview_scroll")(units, "units");
    schedule_row_update(s);
}

void on_canvas_configure(ListState& s, py::handle event) {
    update_scrollregion(s);
    py::object width = event.attr("width");
    for (auto& [idx, row] : s.rendered) s.canvas.attr("itemconfigure")(row.item, "width"_a = width);
    update_visible_rows(s);
}

}  // namespace

void update_scrollregion(ListState& s) {
    std::size_t height = std::max<std::size_t>(1, s.filtered.size() * kRowHeight);
    s.canvas.attr("configure")("scrollregion"_a = py::make_tuple(0, 0, s.canvas.attr("winfo_width")(), height));
}

void schedule_row_update(ListState& s) {
    // The window's own update command (see register_row_commands), so a
    // scroll step makes no new callable; cancelled with the window's timers.
    tkc::set_timer(s, s.row_update, "idle");
}

void update_visible_rows(ListState& s) {
    if (s.filtered.empty()) return;
    if (s.canvas.attr("winfo_height")().cast<long long>() <= 1) {
        // Not laid out yet: try again until the window is shown.
        if (!s.retry_pending) {
            s.retry_pending = true;
            tkc::after(s, 50, [](ListState& st) {
                st.retry_pending = false;
                update_visible_rows(st);
            });
        }
        return;
    }
    py::tuple view = s.canvas.attr("yview")();
    list_model::Range r =
        list_model::visible_range(s.filtered.size(), view[0].cast<double>(), view[1].cast<double>(), kRowHeight, kOverscan);
    std::vector<std::size_t> built;
    for (const auto& [idx, row] : s.rendered) built.push_back(idx);
    for (std::size_t idx : built)
        if (idx < r.first || idx >= r.last) remove_row(s, idx);
    for (std::size_t i = r.first; i < r.last; ++i) render_row(s, i);
}

void render_row(ListState& s, std::size_t idx) {
    if (s.rendered.count(idx) || idx >= s.filtered.size()) return;
    std::size_t pos = s.filtered[idx];
    py::object element = element_at(s, pos);
    long long star = star_of(element);
    const char* colour = row_colour(s, pos, star);
    py::str word = word_text(element);

    py::module_ tk = tkc::tkinter();
    Row row;
    row.frame = tk.attr("Frame")(s.canvas, "bg"_a = colour, "height"_a = kRowHeight, "name"_a = "row" + std::to_string(idx));
    py::object star_frame = tk.attr("Frame")(row.frame, "bg"_a = colour, "name"_a = "stars");
    star_frame.attr("pack")("side"_a = "right", "padx"_a = 2);
    for (int k = 1; k <= 5; ++k) {
        py::object b = tk.attr("Button")(star_frame, "relief"_a = "flat", "bd"_a = 0, "cursor"_a = "hand2",
                                         "font"_a = py::make_tuple("", 13), "padx"_a = 1, "pady"_a = 0,
                                         "name"_a = "star" + std::to_string(k));
        b.attr("pack")("side"_a = "left", "padx"_a = 0);
        row.stars.push_back(b);
    }
    show_stars(row, star, colour);
    const std::string index = " " + std::to_string(idx);
    for (int k = 1; k <= 5; ++k)
        row.stars[k - 1].attr("configure")("command"_a = s.star_cmd + index + " " + std::to_string(k));
    py::object info = tk.attr("Label")(row.frame, "text"_a = info_text(element), "anchor"_a = "e", "bg"_a = colour,
                                       "font"_a = py::make_tuple("", 9), "fg"_a = "gray40", "name"_a = "info");
    info.attr("pack")("side"_a = "right", "padx"_a = 5);
    py::object label = tk.attr("Label")(row.frame, "text"_a = word, "anchor"_a = "w", "bg"_a = colour,
                                        "cursor"_a = "hand2", "font"_a = py::make_tuple("", 10), "name"_a = "word");
    label.attr("pack")("side"_a = "left", "padx"_a = 5, "fill"_a = "x", "expand"_a = true);

    for (const py::object& w : {label, info}) {
        w.attr("bind")("<Button-1>", s.click_cmd + index);
        w.attr("bind")("<Button-3>", s.copy_cmd + index + " %X %Y");
    }

    long long width = s.canvas.attr("winfo_width")().cast<long long>();
    row.item = s.canvas.attr("create_window")(py::make_tuple(0, idx * kRowHeight), "window"_a = row.frame, "anchor"_a = "nw",
                                              "width"_a = width == 0 ? 900 : width);
    s.rendered.emplace(idx, std::move(row));
}

void remove_row(ListState& s, std::size_t idx) {
    auto it = s.rendered.find(idx);
    if (it == s.rendered.end()) return;
    Row row = std::move(it->second);
    s.rendered.erase(it);
    s.canvas.attr("delete")(row.item);
    row.frame.attr("destroy")();
}

void remove_all_rows(ListState& s) {
    std::vector<std::size_t> built;
    for (const auto& [idx, row] : s.rendered) built.push_back(idx);
    for (std::size_t idx : built) remove_row(s, idx);
}

namespace {
// Argument i of a row command as a number; -1 when it is none.
long long arg_number(const py::args& args, std::size_t i) {
    return i < args.size() ? common::try_int(args[i]).value_or(-1) : -1;
}

// The view index a row command names, when it is one.
std::optional<std::size_t> view_index(const py::args& args) {
    long long idx = arg_number(args, 0);
    if (idx < 0) return std::nullopt;
    return static_cast<std::size_t>(idx);
}

}  // namespace

// Rows come and go as the view moves: a Python callable made for every row
// built (or every scroll step) would leave memory behind each time, so the
// rows share three commands and their bindings carry only the row's view
// index, and one more command brings the rows in line after a scroll.
void register_row_commands(ListState& s) {
    s.fade_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        if (args.size() == 2 && PyUnicode_Check(args[0].ptr())) fade(st, common::to_str(args[0]), args[1]);
    });
    tkc::make_timer(s, &ListState::row_update, update_visible_rows);
    s.star_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        long long k = arg_number(args, 1);
        if (auto idx = view_index(args); idx && k >= 1 && k <= 5) set_star(st, *idx, static_cast<int>(k));
    });
    s.click_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        if (auto idx = view_index(args)) on_word_click(st, *idx);
    });
    s.copy_cmd = tkc::tcl_command(s, [](ListState& st, py::args args) {
        auto coord = [&args](std::size_t i) { return i < args.size() ? common::try_int(args[i]).value_or(0) : 0; };
        if (auto idx = view_index(args)) on_copy(st, *idx, coord(1), coord(2));
    });
}

void wire_scrolling(ListState& s, py::handle scrollbar) {
    py::object canvas = s.canvas;
    scrollbar.attr("configure")("command"_a = tkc::handler(s, [](ListState& st, py::args args) {
                                    st.canvas.attr("yview")(*args);
                                    schedule_row_update(st);
                                }));
    canvas.attr("configure")("yscrollcommand"_a = scrollbar.attr("set"));
    std::weak_ptr<ListState> weak = std::static_pointer_cast<ListState>(s.shared_from_this());
    tkc::bind_wheel(s.win, [weak](py::object event, int delta) -> py::object {
        if (auto st = weak.lock()) on_mousewheel(*st, event, delta);
        return py::none();
    });
    canvas.attr("bind")("<Configure>", tkc::handler(s, [](ListState& st, py::args args) { on_canvas_configure(st, args[0]); }));
}

}  // namespace list_window
