// Drop targets, highlighting and re-rating in the line button window: a
// line button dragged onto a rating button or a rating section, or clicked
// with the right button (☆0), gets that rating. A change of rating goes to
// texts.json through the library writer, which re-reads the file and
// changes only this entry; the window's snapshot follows once the write has
// succeeded.
#include "window.hpp"

#include "common/library.hpp"
#include "common/library_news.hpp"

#include <cstdlib>
#include <limits>

using namespace pybind11::literals;

namespace line_keys {

namespace {

const char* const kHighlight = "#CCEEFF";
const char* const kHeaderBg = "#F0F0F0";
const char* const kRuleBg = "#BBBBBB";
// What the gone entry's message ends with: the window read the file again
// before the message shows.
const char* const kReloaded = "画面を読み込み直しました。";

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

// The section under the screen point. Only the list's horizontal extent
// is tested: above or below the list a point maps to the section that lies
// there, scrolled out of view. The headers' screen tops come from the
// layout, since most headers have no row in the pool.
std::optional<int> hit_section(KeysState& s, long long x, long long y) {
    long long vx = 0, vw = 0, origin = 0;
    py::handle view = s.rows.view;
    if (!ignoring_tk_errors([&] {
            vx = view.attr("winfo_rootx")().cast<long long>();
            vw = view.attr("winfo_width")().cast<long long>();
            // screen y of the content's top: the view's top minus the scrolled-off part
            origin = view.attr("winfo_rooty")().cast<long long>() - common::tk::row_list_offset(s.rows);
        }))
        return std::nullopt;
    if (x < vx || x > vx + vw) return std::nullopt;
    std::vector<std::pair<long long, int>> tops;
    for (int rating = 0; rating < kRatings; ++rating)
        tops.emplace_back(origin + s.layout.header_top[static_cast<std::size_t>(rating)], rating);
    return section_at(std::move(tops), y);
}

// The pool row that holds a rating's header, placed or kept out of view, if
// any. A row waiting to be filled again holds nothing yet: its fill paints it.
const common::tk::RowSlot* header_slot(KeysState& s, int rating) {
    const long item = static_cast<long>(s.layout.header_row[static_cast<std::size_t>(rating)]);
    for (const common::tk::RowSlot& r : s.rows.slots)
        if (r.kind == kHeaderKind && r.item == item && !r.dirty) return &r;
    return nullptr;
}

void restore_header(KeysState& s, std::optional<int> rating) {
    if (!rating) return;
    if (const auto* header = header_slot(s, *rating)) paint_header(*header, false);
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
            if (const auto* header = header_slot(s, *section)) paint_header(*header, true);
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
// entry changes; the snapshot becomes the library as written once the write
// has succeeded. A failed write is told to the user and changes nothing; an
// entry that is no longer in the file is told once the window shows the file.
bool save_rating(KeysState& s, std::size_t line_no, int rating) {
    namespace lib = common::library;
    Line& line = s.lines[line_no];
    py::object entry = common::json::to_py(s.all_data->element(line.index));
    py::object path = s.app.attr("json_file");
    std::optional<lib::Outcome> out;
    if (!common::tk::run_reporting(s.win, "保存に失敗しました: ", [&] {
            out = lib::apply(path, {lib::Change::rate(static_cast<Py_ssize_t>(line.index), entry, py::int_(rating))});
        }))
        return false;
    if (out->status == lib::Status::EntryGone) {
        // The view was older than the file after all (changed after the
        // click's check): the buttons show the file before the box says so.
        const bool reloaded = s.view.reload();
        common::tk::show_error("エラー", std::string(lib::kEntryGoneMessage) + (reloaded ? kReloaded : ""), s.win);
        return false;
    }
    // The other windows of this copy show the library as written.
    lib::announce(s.win, path, out->written);
    // The written lines, shared with the other windows, become the snapshot:
    // just this line's rating changed, or the file held another copy's
    // changes too, and the window shows them all.
    if (lib::only_changed(*s.all_data, *out->written, line.index)) {
        s.all_data = out->written;
        line.rating = static_cast<std::int8_t>(rating);
    } else {
        adopt_library(s, out->written);
    }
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
    tk.attr("Label")(ghost, "text"_a = common::from_u32(text), "font"_a = common::tk::font(9, "bold"),
                     "bg"_a = "#FFEE88", "relief"_a = "solid", "bd"_a = 1, "padx"_a = 8, "pady"_a = 4)
        .attr("pack")();
    s.drag_state.ghost = ghost;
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
}

void on_press(KeysState& s, std::size_t line_no, long long x, long long y) {
    drop_press(s);
    DragState& d = s.drag_state;
    d.entry = line_no;
    d.orig_star = s.lines[line_no].rating;
    d.start_x = x;
    d.start_y = y;
    d.active = false;
}

// The pressed button receives the rest of the press wherever the pointer
// goes, even when the view scrolls and its row shows other lines meanwhile:
// motion and release are about the line pressed.
void on_motion(KeysState& s, long long x, long long y) {
    DragState& d = s.drag_state;
    if (!d.entry) return;
    if (!d.active) {
        if (std::llabs(x - d.start_x) < kDragThreshold && std::llabs(y - d.start_y) < kDragThreshold) return;
        d.active = true;
        make_ghost(s, line_text(s, s.lines[*d.entry]));
    }
    if (!d.ghost.is_none()) d.ghost.attr("geometry")("+" + std::to_string(x + 14) + "+" + std::to_string(y + 14));
    update_highlight(s, x, y);
}

void on_release(KeysState& s, long long x, long long y) {
    DragState& d = s.drag_state;
    // A press ended by a rendering (a right click meanwhile) leaves nothing
    // to release.
    if (!d.entry) return;
    const std::size_t line_no = *d.entry;
    const bool dragged = d.active;
    const int at_press = d.orig_star.value_or(s.lines[line_no].rating);
    drop_press(s);
    // The file changed during the press: the buttons show it, nothing more.
    if (!common::library::may_act(s, s.view)) return;
    if (!dragged) {
        on_serif_click(s, line_text(s, s.lines[line_no]));
        return;
    }
    std::optional<int> target = hit_star_btn(s, x, y);
    if (!target) target = hit_section(s, x, y);
    if (!target || *target == at_press) return;
    rerate(s, line_no, *target);
}

void on_right_click(KeysState& s, std::size_t line_no) {
    if (!common::library::may_act(s, s.view) || s.lines[line_no].rating == 0) return;
    rerate(s, line_no, 0);
}

}  // namespace

void end_press(KeysState& s) { drop_press(s); }

void paint_header(const common::tk::RowSlot& header, bool highlighted) {
    ignoring_tk_errors([&] {
        header.widgets[kHeaderFrame].attr("configure")("bg"_a = highlighted ? kHighlight : kHeaderBg);
        header.widgets[kHeaderLabel].attr("configure")("bg"_a = highlighted ? kHighlight : kHeaderBg);
        header.widgets[kHeaderRule].attr("configure")("bg"_a = highlighted ? kHighlight : kRuleBg);
    });
}

std::optional<std::size_t> line_at(KeysState& s, std::size_t slot, std::size_t col) {
    if (slot >= s.rows.slots.size()) return std::nullopt;
    const common::tk::RowSlot& r = s.rows.slots[slot];
    // A row waiting to be filled again shows a line of the layout before.
    if (r.kind != kButtonsKind || r.item < 0 || r.dirty || static_cast<std::size_t>(r.item) >= s.layout.rows.size())
        return std::nullopt;
    const Row& row = s.layout.rows[static_cast<std::size_t>(r.item)];
    if (row.kind != Row::Kind::Buttons || col >= row.count) return std::nullopt;
    return s.sections[static_cast<std::size_t>(row.rating)][row.first + col];
}

namespace {
// A line button handler's arguments: pool slot, column and, for the mouse,
// the pointer's screen x and y (Tk's %X %Y).
std::size_t arg_number(py::args& args, std::size_t i) {
    auto n = i < args.size() ? common::try_int(args[i]) : std::nullopt;
    return n && *n >= 0 ? static_cast<std::size_t>(*n) : std::numeric_limits<std::size_t>::max();
}

// The pointer's screen coordinate at argument i; 0 when Tk gives none.
long long coord(py::args& args, std::size_t i) {
    return i < args.size() ? common::try_int(args[i]).value_or(0) : 0;
}

// The line a handler's arguments name by slot and column, when they name one.
std::optional<std::size_t> line_of(KeysState& s, py::args& args) {
    return line_at(s, arg_number(args, 0), arg_number(args, 1));
}

void register_drag_commands(KeysState& s) {
    s.press_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_press(st, *line, coord(args, 2), coord(args, 3));
    });
    s.motion_cmd = common::tk::tcl_command(
        s, [](KeysState& st, py::args args) { on_motion(st, coord(args, 2), coord(args, 3)); });
    s.release_cmd = common::tk::tcl_command(
        s, [](KeysState& st, py::args args) { on_release(st, coord(args, 2), coord(args, 3)); });
    s.right_click_cmd = common::tk::tcl_command(s, [](KeysState& st, py::args args) {
        if (auto line = line_of(st, args)) on_right_click(st, *line);
    });
}
}  // namespace

// The four handlers are Tcl commands made once per window; each button's
// bindings only name its pool slot and column, and the line is looked up
// when the event comes.
void setup_drag(KeysState& s, py::handle btn, std::size_t slot, int col) {
    if (s.press_cmd.empty()) register_drag_commands(s);
    const std::string args = " " + std::to_string(slot) + " " + std::to_string(col);
    const std::string path = common::tk::widget_path(btn);
    s.tkapp.attr("call")("bind", path, "<ButtonPress-1>", s.press_cmd + args + " %X %Y");
    s.tkapp.attr("call")("bind", path, "<B1-Motion>", s.motion_cmd + args + " %X %Y");
    s.tkapp.attr("call")("bind", path, "<ButtonRelease-1>", s.release_cmd + args + " %X %Y");
    s.tkapp.attr("call")("bind", path, "<Button-3>", s.right_click_cmd + args);
}

}  // namespace line_keys
