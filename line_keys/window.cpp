// The line button window ("セリフボタン"): every line of the library as a
// button in one section per rating, narrowed by a kana row filter, with a
// random pick per rating. Opening, layout and closing; the sections,
// filters and scrolling. Insertion is in insert.cpp, drag and drop and
// right-click re-rating in drag.cpp.
//
// The snapshot of the library is read when the window opens, follows every
// write of this copy (its own re-ratings and other windows') and is read
// again when the file changed elsewhere (at a focus or a click). The
// rows are shown on the pooled row list (see window.hpp), so a library of
// any size opens quickly and every row can be scrolled to.
#include "window.hpp"

#include "common/kana_row.hpp"
#include "common/library.hpp"
#include "common/library_news.hpp"

#include <algorithm>

using namespace pybind11::literals;

namespace line_keys {

namespace {

const char* const kTitle = "セリフボタン";
const char* const kGeometryName = "line_keys";
const char* const kDefaultGeometry = "560x520";
const char* const kHelp = "※ボタンをドラッグ→☆Nセクション or ☆Nボタンにドロップで☆変更 / 右クリックで☆0へ移動";
// Rows kept filled above and below the view: a short scroll shows rows that
// are already there, and a jump fills few more than the view holds.
constexpr int kMarginRows = 1;

std::string star_style(int rating) { return "Star" + std::to_string(rating) + ".TButton"; }

// ---- the snapshot --------------------------------------------------------------

// One object element as plain data. Odd values never stop the window: a
// missing, null or non-numeric star counts as 3, an initial that is not a
// text as none, a text that is not a text as empty.
Line plain_line(KeysState& s, std::size_t index, const common::json::Value& entry) {
    using Kind = common::json::Value::Kind;
    Line line;
    line.index = static_cast<std::uint32_t>(index);
    line.rating = static_cast<std::int8_t>(clamp_rating(common::library::entry_star(entry)));
    const common::json::Value* initial = entry.get("initial");
    if (initial && initial->kind == Kind::String) {
        std::u32string key = common::utf8_to_u32(initial->s);
        line.row = common::kana::kana_row_of(key);
        if (!key.empty()) line.sort_key = &*s.initials.insert(std::move(key)).first;
    }
    const common::json::Value* text = entry.get("text");
    if (text && text->kind == Kind::String) line.breaks = label_breaks(common::utf8_to_u32(text->s));
    return line;
}

}  // namespace

void adopt_library(KeysState& s, std::shared_ptr<const common::library::Lines> written) {
    const std::vector<std::ptrdiff_t> kept = common::library::kept_elements(*written, *s.all_data);
    // The line (number into s.lines) of each element of the snapshot, -1 for none.
    std::vector<std::ptrdiff_t> line_of(s.all_data->size(), -1);
    for (std::size_t k = 0; k < s.lines.size(); ++k)
        if (s.lines[k].index < line_of.size()) line_of[s.lines[k].index] = static_cast<std::ptrdiff_t>(k);
    std::vector<Line> lines;
    lines.reserve(written->size());
    common::json::Value scratch;
    for (std::size_t i = 0; i < written->size(); ++i) {
        if (kept[i] >= 0) {
            const std::ptrdiff_t k = line_of[static_cast<std::size_t>(kept[i])];
            if (k < 0) continue;   // the same element, not an object
            lines.push_back(s.lines[static_cast<std::size_t>(k)]);
            lines.back().index = static_cast<std::uint32_t>(i);
            continue;
        }
        const common::json::Value& element = written->at(i, scratch);
        if (element.kind == common::json::Value::Kind::Object) lines.push_back(plain_line(s, i, element));
    }
    s.all_data = std::move(written);
    s.lines = std::move(lines);
}

namespace {

// Another window of this copy wrote the library: the buttons show it as
// written, under the same filter, where the view was. A press under way ends.
void on_library_written(KeysState& s, std::shared_ptr<const common::library::Lines> written) {
    adopt_library(s, std::move(written));
    render_buttons(s, true);
    update_star_buttons(s);
}

// Reads texts.json into the snapshot. A missing file is an empty library;
// a file that cannot be read is too, and the error text is returned so the
// window can say so.
std::optional<std::string> load_snapshot(KeysState& s) {
    // The lines are taken as the file is read (or as the snapshot the other
    // windows share is gone through).
    auto take = [&s](std::size_t i, const common::json::Value& element) {
        if (i == 0) s.lines.clear();
        if (element.kind == common::json::Value::Kind::Object) s.lines.push_back(plain_line(s, i, element));
    };
    std::optional<std::string> error = common::error_text_of([&] {
        common::tk::BusyCursor busy(s.win, common::tk::slow_file(s.app.attr("json_file")));
        s.all_data = s.view.read(s.win, take);
    });
    if (error) {
        s.all_data = std::make_shared<common::library::Lines>();
        s.lines.clear();
    }
    return error;
}

// The guard's view of the window and its reload: the file read again and
// shown under the same filter, where the view was. A failed read is told
// and leaves the buttons as they were.
std::shared_ptr<const common::library::Lines> shown_lines(const KeysState& s) { return s.all_data; }

bool reload_view(KeysState& s) {
    if (!common::tk::window_open(s.win)) return false;
    std::shared_ptr<const common::library::Lines> data;
    py::object path = s.app.attr("json_file");
    if (!common::tk::run_reporting(s.win, "読み込みに失敗しました: ", [&] {
            common::tk::BusyCursor busy(s.win, common::tk::slow_file(path));
            data = s.view.read(s.win);
        }))
        return false;
    on_library_written(s, std::move(data));
    return true;
}

// ---- pool rows ---------------------------------------------------------------------

using common::tk::RowSlot;

void make_header_row(RowSlot& r) {
    py::module_ tk = common::tk::tkinter();
    py::object header = tk.attr("Frame")(r.frame, "bg"_a = "#F0F0F0", "name"_a = "header");
    header.attr("pack")("fill"_a = "x", "padx"_a = 3, "pady"_a = py::make_tuple(kHeaderPadLater, kHeaderPadBelow));
    py::object label = tk.attr("Label")(header, "font"_a = common::tk::font(9, "bold"), "fg"_a = "#444444",
                                        "bg"_a = "#F0F0F0", "padx"_a = 6, "pady"_a = 2, "name"_a = "label");
    label.attr("pack")("side"_a = "left");
    py::object rule = tk.attr("Frame")(header, "height"_a = 1, "bg"_a = "#BBBBBB", "name"_a = "rule");
    rule.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true, "padx"_a = py::make_tuple(2, 6), "pady"_a = 6);
    r.widgets = {header, label, rule};
}

void make_buttons_row(KeysState& s, RowSlot& r) {
    py::module_ ttk = common::tk::ttk();
    const std::size_t slot = common::tk::slot_number(s.rows, r);
    for (int c = 0; c < kCols; ++c) r.frame.attr("grid_columnconfigure")(c, "weight"_a = 1, "uniform"_a = "col");
    ButtonsShown shown;
    std::vector<py::object> tips;
    for (int c = 0; c < kCols; ++c) {
        py::object btn = ttk.attr("Button")(r.frame, "style"_a = star_style(3), "name"_a = "b" + std::to_string(c));
        btn.attr("grid")("row"_a = 0, "column"_a = c, "padx"_a = kButtonPad, "pady"_a = kButtonPad, "sticky"_a = "ew");
        setup_drag(s, btn, slot, c);
        common::library::gate_clicks(s.view, btn);
        shown.paths[static_cast<std::size_t>(c)] = common::tk::widget_path(btn);
        r.widgets.push_back(btn);
        // A tooltip with no text shows nothing; fill gives it the whole text
        // of a cut label.
        tips.push_back(attach_tooltip(btn, py::str("")));
    }
    r.widgets.insert(r.widgets.end(), tips.begin(), tips.end());
    if (s.buttons_shown.size() <= slot) s.buttons_shown.resize(slot + 1);
    s.buttons_shown[slot] = shown;
}

void make_row(KeysState& s, RowSlot& r) {
    if (r.kind == kHeaderKind)
        make_header_row(r);
    else
        make_buttons_row(s, r);
}

void fill_header_row(KeysState& s, RowSlot& r, const Row& row) {
    r.widgets[kHeaderLabel].attr("configure")("text"_a = "☆" + std::to_string(row.rating));
    r.widgets[kHeaderFrame].attr("pack_configure")("pady"_a = py::make_tuple(row.pad_top, kHeaderPadBelow));
    // A header that comes into view during a drag shows the drag's target.
    paint_header(r, s.drag_state.last_highlight == row.rating);
}

// Only what differs from the row shown before is configured: the label and
// style of each button, the buttons gridded, and the tooltips of cut labels.
void fill_buttons_row(KeysState& s, RowSlot& r, const Row& row) {
    ButtonsShown& shown = s.buttons_shown[common::tk::slot_number(s.rows, r)];
    const auto& list = s.sections[static_cast<std::size_t>(row.rating)];
    const py::str style(star_style(row.rating));
    const py::str configure("configure"), text_option("-text"), style_option("-style");
    const py::object call = s.tkapp.attr("call");
    for (std::size_t c = 0; c < static_cast<std::size_t>(kCols); ++c) {
        py::handle tip = r.widgets[static_cast<std::size_t>(kCols) + c];
        const bool in_row = c < row.count;
        const std::u32string text = in_row ? line_text(s, s.lines[list[row.first + c]]) : std::u32string();
        if (in_row) {
            // A new style makes ttk look the whole style up again: only when
            // this button's rating changed. Each button keeps its own: one
            // left out of the grid while its row changed section still wears
            // the style of the section it showed last.
            if (row.rating != shown.rating[c]) {
                call(shown.paths[c], configure, text_option, common::from_u32(button_label(text)), style_option, style);
                shown.rating[c] = row.rating;
            } else {
                call(shown.paths[c], configure, text_option, common::from_u32(button_label(text)));
            }
        }
        if (in_row != (c < shown.count)) {
            call("grid", in_row ? "configure" : "remove", shown.paths[c]);
            // A button out of the grid keeps no line's label.
            if (!in_row) call(shown.paths[c], configure, text_option, "");
        }
        const bool cut = in_row && label_is_cut(text);
        if (cut || shown.cut[c]) {
            if (shown.cut[c]) tip.attr("hide_tooltip")();
            py::setattr(tip, "text", cut ? py::str(common::from_u32(text)) : py::str(""));
        }
        shown.cut[c] = cut;
    }
    shown.count = row.count;
}

void fill_row(KeysState& s, RowSlot& r, long item) {
    const Row& row = s.layout.rows[static_cast<std::size_t>(item)];
    if (row.kind == Row::Kind::Header)
        fill_header_row(s, r, row);
    else
        fill_buttons_row(s, r, row);
}

// ---- handlers ----------------------------------------------------------------------

void set_filter(KeysState& s, const std::u32string& key) {
    std::u32string current = common::to_u32(s.selected_row.attr("get")());
    std::u32string next = current == key ? std::u32string() : key;
    s.selected_row.attr("set")(common::from_u32(next));
    for (auto& [button_key, button] : s.filter_buttons) {
        bool on = button_key == next;
        button.attr("configure")("relief"_a = on ? "sunken" : "raised", "bg"_a = on ? "lightblue" : "white");
    }
    render_buttons(s);
    update_star_buttons(s);
}

// The heights of a header and of a line button as Tk draws them with the
// fonts that _setup_styles installed.
Metrics measure(py::handle parent) {
    py::module_ tk = common::tk::tkinter();
    py::module_ ttk = common::tk::ttk();
    Metrics m;
    py::object probe = ttk.attr("Button")(parent, "text"_a = "☆あA", "style"_a = star_style(5));
    int one_bold = probe.attr("winfo_reqheight")().cast<int>();
    probe.attr("configure")("text"_a = "☆あA\n☆あA");
    int two_bold = probe.attr("winfo_reqheight")().cast<int>();
    probe.attr("configure")("text"_a = "☆あA", "style"_a = star_style(3));
    int one = probe.attr("winfo_reqheight")().cast<int>();
    probe.attr("destroy")();
    m.button = std::max(one, one_bold);
    m.extra_line = std::max(0, two_bold - one_bold);
    // A header frame is as high as the taller of its label and its rule
    // (1 px with 6 px above and below).
    py::object label = tk.attr("Label")(parent, "text"_a = "☆5", "font"_a = common::tk::font(9, "bold"), "padx"_a = 6,
                                        "pady"_a = 2);
    m.header = std::max(label.attr("winfo_reqheight")().cast<int>(), 13);
    label.attr("destroy")();
    return m;
}

void on_serif_close(KeysState& s) {
    common::tk::close_saving_geometry(s.win, s.app.attr("prefs_ledger"), kGeometryName);
}

void show_line_keys_window(py::object app) {
    py::module_ tk = common::tk::tkinter();
    py::module_ ttk = common::tk::ttk();
    auto st = common::tk::open_window<KeysState>(
        {app.attr("root"), kTitle, app.attr("prefs_ledger"), kGeometryName, kDefaultGeometry});
    KeysState& s = *st;
    s.app = app;
    common::library::keep_view_current(s, &KeysState::view, app.attr("json_file"), shown_lines, reload_view);
    setup_styles(app.attr("root"));
    std::optional<std::string> read_error = load_snapshot(s);
    s.selected_row = tk.attr("StringVar")("master"_a = s.win, "value"_a = "");

    // Top bar: the filter box on the left, the ☆ random pick box on the right.
    py::object top = tk.attr("Frame")(s.win, "name"_a = "top");
    top.attr("pack")("fill"_a = "x", "padx"_a = 8, "pady"_a = py::make_tuple(6, 0));
    py::object filter_box = tk.attr("LabelFrame")(top, "text"_a = "フィルター（行選択で絞り込み・再クリックで全表示）",
                                                  "padx"_a = 5, "pady"_a = 3, "name"_a = "filter");
    filter_box.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    py::object filter_rows[2];
    for (auto& row : filter_rows) {
        row = tk.attr("Frame")(filter_box);
        row.attr("pack")("fill"_a = "x", "pady"_a = 1);
    }
    py::object star_box = tk.attr("LabelFrame")(top, "text"_a = "☆ランダム入力", "padx"_a = 3, "pady"_a = 2, "name"_a = "stars");
    star_box.attr("pack")("side"_a = "right", "padx"_a = py::make_tuple(8, 0));
    py::object star_rows[2] = {tk.attr("Frame")(star_box), tk.attr("Frame")(star_box)};
    star_rows[0].attr("pack")("pady"_a = py::make_tuple(0, 1));
    star_rows[1].attr("pack")();
    for (int rating = kRatings - 1; rating >= 0; --rating) {
        py::object btn = ttk.attr("Button")(
            star_rows[rating >= 3 ? 0 : 1], "text"_a = "☆" + std::to_string(rating), "style"_a = star_style(rating),
            "width"_a = 5, "name"_a = "star" + std::to_string(rating),
            "command"_a = common::tk::handler(st, [rating](KeysState& ks) { on_star_select(ks, rating); }));
        btn.attr("pack")("side"_a = "left", "padx"_a = 2, "pady"_a = 1);
        common::library::gate_clicks(s.view, btn);   // it picks among the lines shown
        s.star_btns[static_cast<std::size_t>(rating)] = btn;
    }
    using common::kana::kFilterKeys;
    for (std::size_t i = 0; i < std::size(kFilterKeys); ++i) {
        std::u32string key = common::u32(kFilterKeys[i]);
        py::object btn = tk.attr("Button")(
            filter_rows[i < 6 ? 0 : 1], "text"_a = std::string(kFilterKeys[i]) + "行", "width"_a = 6, "relief"_a = "raised",
            "bg"_a = "white", "command"_a = common::tk::handler(st, [key](KeysState& ks) { set_filter(ks, key); }));
        btn.attr("pack")("side"_a = "left", "padx"_a = 2);
        s.filter_buttons.emplace_back(key, btn);
    }

    tk.attr("Label")(s.win, "text"_a = kHelp, "font"_a = common::tk::font(8), "fg"_a = "black", "anchor"_a = "w")
        .attr("pack")("fill"_a = "x", "padx"_a = 10, "pady"_a = py::make_tuple(1, 2));

    // The list: section headers and rows of line buttons on the pooled row
    // list, with heights from the layout.
    s.tkapp = s.win.attr("tk");
    s.metrics = measure(s.win);
    common::tk::RowListSpec spec;
    spec.margin = kMarginRows;
    spec.scroll_unit = kButtonPad + s.metrics.button + kButtonPad;   // a wheel notch: a row of buttons
    common::tk::RowCallbacks<KeysState> rows{make_row, fill_row};
    rows.height = [](KeysState& ks, long item, int) { return ks.layout.rows[static_cast<std::size_t>(item)].height; };
    rows.kind = [](KeysState& ks, long item) {
        return ks.layout.rows[static_cast<std::size_t>(item)].kind == Row::Kind::Header ? kHeaderKind : kButtonsKind;
    };
    common::tk::make_row_list(s, &KeysState::rows, s.win, spec, rows);
    s.rows.box.attr("pack")("padx"_a = 8, "pady"_a = 5, "fill"_a = "both", "expand"_a = true);
    // The wheel anywhere over the window scrolls the list.
    common::tk::bind_wheel(s, s.win, [](KeysState& ks, int delta) {
        common::tk::row_list_scroll_units(ks, ks.rows, common::tk::wheel_units(-delta));
    });

    render_buttons(s);
    update_star_buttons(s);
    common::library::follow_writes(s, s.app.attr("json_file"), on_library_written);
    common::tk::on_close(s, on_serif_close);
    // The filter box, the ☆ random pick box and every rating button whole.
    common::tk::set_min_size(s.win);
    if (read_error) common::tk::report_error(s.win, "読み込みに失敗しました: ", *read_error);
}

}  // namespace

py::object tcl_error() { return common::tk::tkinter().attr("TclError"); }

std::u32string line_text(const KeysState& s, const Line& line) {
    using Kind = common::json::Value::Kind;
    if (line.index >= s.all_data->size()) return {};
    common::json::Value scratch;
    const common::json::Value& entry = s.all_data->at(line.index, scratch);
    const common::json::Value* text = entry.kind == Kind::Object ? entry.get("text") : nullptr;
    // A text Tk cannot show is shown with U+FFFD in place of what it cannot show.
    if (!text || text->kind != Kind::String) return {};
    return common::displayable(common::utf8_to_u32(text->s));
}

Filter current_filter(KeysState& s) { return parse_filter(common::to_u32(s.selected_row.attr("get")())); }

void render_buttons(KeysState& s, bool keep_scroll) {
    end_press(s);
    s.sections = build_sections(s.lines, current_filter(s));
    s.layout = lay_out(s.sections, s.lines, s.metrics);
    // The pool's rows are filled again at the next layout; the offset stays.
    common::tk::row_list_set_count(s, s.rows, static_cast<long>(s.layout.rows.size()));
    if (!keep_scroll) common::tk::row_list_scroll_to(s, s.rows, 0);
    // A press before the new layout is drawn would land on what it replaced.
    common::library::shown_anew(s, s.view);
}

namespace {
// A rating button enabled in its rating's style when the rating has lines
// under the filter, else greyed and disabled.
void star_btn_look(KeysState& s, int rating, std::size_t count) {
    py::object btn = s.star_btns[static_cast<std::size_t>(rating)];
    try {
        if (count > 0)
            btn.attr("configure")("style"_a = star_style(rating), "state"_a = "normal");
        else
            btn.attr("configure")("style"_a = "StarDisabled.TButton", "state"_a = "disabled");
    } catch (py::error_already_set& e) {
        if (!e.matches(tcl_error())) throw;
    }
}
}  // namespace

void restore_star_btn_style(KeysState& s, int rating) {
    if (rating < 0 || rating >= kRatings) return;
    star_btn_look(s, rating, count_by_rating(s.lines, current_filter(s))[static_cast<std::size_t>(rating)]);
}

void update_star_buttons(KeysState& s) {
    auto counts = count_by_rating(s.lines, current_filter(s));
    for (int rating = kRatings - 1; rating >= 0; --rating)
        star_btn_look(s, rating, counts[static_cast<std::size_t>(rating)]);
}

}  // namespace line_keys

void define_line_keys_window(py::module_& m) {
    m.def("show_line_keys_window", &line_keys::show_line_keys_window, "app"_a,
          "Opens a line button window over the main window object `app`.");
}
