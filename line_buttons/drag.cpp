// Drop targets, highlighting and re-rating in the line button window: a
// line button dragged onto a rating button or a rating section, or clicked
// with the right button (☆0), gets that rating. A change of rating goes to
// texts.json through the library writer, which re-reads the file and
// changes only this entry; the window's snapshot follows once the write has
// succeeded.
#include "window.hpp"

#include "common/library.hpp"

#include <cstdlib>

using namespace pybind11::literals;

namespace line_keys {

namespace {

const char* const kHighlight = "#CCEEFF";
const char* const kHeaderBg = "#F0F0F0";
const char* const kRuleBg = "#BBBBBB";
const char* const kEntryGone =
    "対象のセリフがファイルに見つかりませんでした（他の画面で変更された可能性があります）。この画面を開き直してください。";

// Runs fn(); a Tk error in it is ignored (the widget keeps its look, or
// gives no position), anything else goes on.
template <class F>
bool ignoring_tk_errors(F fn) {
    try {
        fn();
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(tcl_error())) throw;
        return false;
    }
}

// The rating button under the screen point, visited ☆5 … ☆0; both edges
// count. A button Tk cannot measure is skipped.
std::optional<int> hit_star_btn(KeysState& s, long long x, long long y) {
    for (int rating = kRatings - 1; rating >= 0; --rating) {
        py::object btn = s.star_btns[static_cast<std::size_t>(rating)];
        long long x0 = 0, y0 = 0, w = 0, h = 0;
        if (!ignoring_tk_errors([&] {
                x0 = btn.attr("winfo_rootx")().cast<long long>();
                y0 = btn.attr("winfo_rooty")().cast<long long>();
                w = btn.attr("winfo_width")().cast<long long>();
                h = btn.attr("winfo_height")().cast<long long>();
            }))
            continue;
        if (x0 <= x && x <= x0 + w && y0 <= y && y <= y0 + h) return rating;
    }
    return std::nullopt;
}

// The section under the screen point. Only the canvas's horizontal extent
// is tested: above or below the canvas a point maps to the section that
// lies there, scrolled out of view. The headers' screen tops come from the
// layout, since rows far from the view have no widgets.
std::optional<int> hit_section(KeysState& s, long long x, long long y) {
    long long cx = 0, cw = 0, origin = 0;
    if (!ignoring_tk_errors([&] {
            cx = s.canvas.attr("winfo_rootx")().cast<long long>();
            cw = s.canvas.attr("winfo_width")().cast<long long>();
            // screen y of the content's top: the canvas's top minus the scrolled-off part
            origin = s.canvas.attr("winfo_rooty")().cast<long long>() -
                     static_cast<long long>(s.canvas.attr("canvasy")(0).cast<double>());
        }))
        return std::nullopt;
    if (x < cx || x > cx + cw) return std::nullopt;
    std::vector<std::pair<long long, int>> tops;
    for (int rating = 0; rating < kRatings; ++rating)
        tops.emplace_back(origin + s.layout.header_top[static_cast<std::size_t>(rating)], rating);
    return section_at(std::move(tops), y);
}

// The header of a rating when its row is on screen.
const ShownRow* shown_header(KeysState& s, int rating) {
    auto it = s.shown.find(s.layout.header_row[static_cast<std::size_t>(rating)]);
    if (it == s.shown.end() || it->second.header.is_none()) return nullptr;
    return &it->second;
}

void restore_header(KeysState& s, std::optional<int> rating) {
    if (!rating) return;
    if (const ShownRow* header = shown_header(s, *rating)) paint_header(*header, false);
}

// A rating button target of a drag: hover look, enabled while it is the target.
void hover_star_btn(KeysState& s, int rating) {
    py::object btn = s.star_btns[static_cast<std::size_t>(rating)];
    ignoring_tk_errors([&] { btn.attr("configure")("style"_a = "StarHover.TButton", "state"_a = "normal"); });
}

void update_highlight(KeysState& s, long long x, long long y) {
    std::optional<int> button = hit_star_btn(s, x, y);
    std::optional<int> section = button ? std::nullopt : hit_section(s, x, y);
    DragState& d = s.drag_state;
    if (section != d.last_highlight) {
        restore_header(s, d.last_highlight);
        if (section)
            if (const ShownRow* header = shown_header(s, *section)) paint_header(*header, true);
        d.last_highlight = section;
    }
    if (button != d.last_star_btn_hl) {
        if (d.last_star_btn_hl) restore_star_btn_style(s, *d.last_star_btn_hl);
        if (button) hover_star_btn(s, *button);
        d.last_star_btn_hl = button;
    }
}

void clear_highlight(KeysState& s) {
    DragState& d = s.drag_state;
    restore_header(s, d.last_highlight);
    d.last_highlight.reset();
    if (d.last_star_btn_hl) restore_star_btn_style(s, *d.last_star_btn_hl);
    d.last_star_btn_hl.reset();
}

// Writes the new rating of one line. The file is re-read and only this
// entry changes; the snapshot takes the new rating once the write has
// succeeded. A failed write or an entry that is no longer in the file is
// told to the user and changes nothing.
bool save_rating(KeysState& s, std::size_t line_no, int rating) {
    namespace lib = common::library;
    Line& line = s.lines[line_no];
    py::object entry = s.all_data[line.index];
    lib::Status status = lib::Status::Written;
    auto error = common::error_text_of([&] {
        status = lib::apply(s.app.attr("json_file"),
                            {lib::Change::set_field(static_cast<Py_ssize_t>(line.index), entry, "star", py::int_(rating))})
                     .status;
    });
    if (error) {
        common::tk::show_error("エラー", "保存に失敗しました: " + *error, s.win);
        return false;
    }
    if (status == lib::Status::EntryGone) {
        common::tk::show_error("エラー", kEntryGone, s.win);
        return false;
    }
    entry["star"] = py::int_(rating);
    line.rating = rating;
    return true;
}

void rerate(KeysState& s, std::size_t line_no, int rating) {
    if (!save_rating(s, line_no, rating)) return;
    render_buttons(s, true);
    update_star_buttons(s);
}

void make_ghost(KeysState& s, const std::u32string& text) {
    py::module_ tk = common::tk::tkinter();
    py::object ghost = tk.attr("Toplevel")(s.win);
    ghost.attr("overrideredirect")(true);
    ghost.attr("attributes")("-alpha", 0.75);
    ghost.attr("attributes")("-topmost", true);
    tk.attr("Label")(ghost, "text"_a = common::from_u32(text), "font"_a = py::make_tuple("", 9, "bold"),
                     "bg"_a = "#FFEE88", "relief"_a = "solid", "bd"_a = 1, "padx"_a = 8, "pady"_a = 4)
        .attr("pack")();
    s.drag_state.ghost = ghost;
}

void on_press(KeysState& s, std::size_t line_no, std::size_t row_no, long long x, long long y) {
    DragState& d = s.drag_state;
    d.entry = line_no;
    d.orig_star = s.lines[line_no].rating;
    d.start_x = x;
    d.start_y = y;
    d.active = false;
    // The pressed button receives the rest of the press wherever the pointer
    // goes, so its row stays while the view scrolls.
    s.pinned_row = row_no;
}

void on_motion(KeysState& s, std::size_t line_no, long long x, long long y) {
    DragState& d = s.drag_state;
    if (d.entry != line_no) return;
    if (!d.active) {
        if (std::llabs(x - d.start_x) < kDragThreshold && std::llabs(y - d.start_y) < kDragThreshold) return;
        d.active = true;
        make_ghost(s, s.lines[line_no].text);
    }
    if (!d.ghost.is_none()) d.ghost.attr("geometry")("+" + std::to_string(x + 14) + "+" + std::to_string(y + 14));
    update_highlight(s, x, y);
}

// The drag label and the highlight go; the record is idle.
void drop_press(KeysState& s) {
    DragState& d = s.drag_state;
    if (!d.ghost.is_none()) {
        py::object ghost = d.ghost;
        d.ghost = py::none();
        ghost.attr("destroy")();
    }
    clear_highlight(s);
    d.active = false;
    d.entry.reset();
    s.pinned_row.reset();
}

void on_release(KeysState& s, std::size_t line_no, long long x, long long y) {
    DragState& d = s.drag_state;
    bool dragged = d.active && d.entry == line_no;
    int at_press = d.orig_star.value_or(s.lines[line_no].rating);
    drop_press(s);
    if (!dragged) {
        on_serif_click(s, s.lines[line_no].text);
        sync_rows(s);
        return;
    }
    std::optional<int> target = hit_star_btn(s, x, y);
    if (!target) target = hit_section(s, x, y);
    if (!target || *target == at_press) {
        sync_rows(s);
        return;
    }
    rerate(s, line_no, *target);
}

void on_right_click(KeysState& s, std::size_t line_no) {
    if (s.lines[line_no].rating == 0) return;
    rerate(s, line_no, 0);
}

}  // namespace

void end_press(KeysState& s) { drop_press(s); }

void paint_header(const ShownRow& header, bool highlighted) {
    ignoring_tk_errors([&] {
        header.header.attr("configure")("bg"_a = highlighted ? kHighlight : kHeaderBg);
        if (highlighted) {
            for (py::handle child : header.header.attr("winfo_children")()) child.attr("configure")("bg"_a = kHighlight);
        } else {
            header.label.attr("configure")("bg"_a = kHeaderBg);
            header.rule.attr("configure")("bg"_a = kRuleBg);
        }
    });
}

namespace {
// A line button handler's arguments: line number, row number and, for the
// mouse, the pointer's screen x and y (Tk's %X %Y).
std::size_t arg_number(py::args& args, std::size_t i) {
    auto n = i < args.size() ? common::try_int(args[i]) : std::nullopt;
    return n && *n >= 0 ? static_cast<std::size_t>(*n) : 0;
}

// The pointer's screen coordinate at argument i; 0 when Tk gives none.
long long coord(py::args& args, std::size_t i) {
    return i < args.size() ? common::try_int(args[i]).value_or(0) : 0;
}

// The line number of a handler's arguments, when it names a line.
std::optional<std::size_t> line_of(KeysState& s, py::args& args) {
    std::size_t line_no = arg_number(args, 0);
    if (line_no >= s.lines.size()) return std::nullopt;
    return line_no;
}

void register_drag_commands(KeysState& s) {
    s.press_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_press(st, *line, arg_number(args, 1), coord(args, 2), coord(args, 3));
    });
    s.motion_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_motion(st, *line, coord(args, 2), coord(args, 3));
    });
    s.release_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_release(st, *line, coord(args, 2), coord(args, 3));
    });
    s.right_click_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_right_click(st, *line);
    });
}
}  // namespace

// The four handlers are Tcl commands made once per window; each button's
// bindings only name its line and row. A new Python callable per button
// would cost memory that is not all given back when the button goes.
void setup_drag(KeysState& s, py::handle btn, std::size_t line_no, std::size_t row_no) {
    if (s.press_cmd.empty()) register_drag_commands(s);
    const std::string args = " " + std::to_string(line_no) + " " + std::to_string(row_no);
    btn.attr("bind")("<ButtonPress-1>", s.press_cmd + args + " %X %Y");
    btn.attr("bind")("<B1-Motion>", s.motion_cmd + args + " %X %Y");
    btn.attr("bind")("<ButtonRelease-1>", s.release_cmd + args + " %X %Y");
    btn.attr("bind")("<Button-3>", s.right_click_cmd + args);
}

}  // namespace line_keys
