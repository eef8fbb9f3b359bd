// The flow diagram window ("処理フロー図"): one coloured box per generation
// step on a scrolling canvas, each with a panel that shows the text of the
// last generation after that step (the middle rows with their changes
// marked), and the steps the settings switch off greyed. The main window
// keeps it current through update_step_texts and update_step_states.
#include "step_chart.hpp"
#include "steps.hpp"

#include "common/tk.hpp"

#include <memory>
#include <string>
#include <vector>

using namespace pybind11::literals;

namespace {

using flow::DrawnItem;
using flow::ItemKind;

// The two kinds of panel: rows 0 and 13 show one text as it is, the other
// rows the text after their step with its changes marked.
struct PanelVariant {
    bool single;
    const char* label;       // the strip at the left
    const char* label_fill;
    const char* text_fg;
};
const PanelVariant kSinglePanel = {true, "出", "#2244aa", "#222266"};
const PanelVariant kAfterOnlyPanel = {false, "処\n理\n後", "#115511", "#114422"};
const char* const kPanelBg = "#f5f8ff";

struct Panel {
    bool single;
    py::object widget;           // the Text embedded in the canvas
    std::size_t text_index = 0;  // which step text record it shows
};

struct ChartState : common::tk::WindowState {
    py::object app, canvas;
    std::vector<std::vector<DrawnItem>> step_items;  // per row, with the colours drawn
    std::vector<Panel> text_areas;                   // per row
    int detail_linespace = 1;                        // pixels per line of a detail text
};

using common::tk::font;

void add_item(std::vector<DrawnItem>& row, py::handle id, ItemKind kind, const std::string& fill,
              const std::string& outline = "") {
    row.push_back({id.cast<long long>(), kind, fill, outline});
}

// How many lines a detail took: it wraps when it is wider than the box.
int lines_of(const ChartState& s, py::handle id) {
    py::object box = s.canvas.attr("bbox")(id);
    if (box.is_none()) return 1;
    int height = box[py::int_(3)].cast<int>() - box[py::int_(1)].cast<int>();
    int lines = (height + s.detail_linespace / 2) / s.detail_linespace;
    return lines < 1 ? 1 : lines;
}

std::vector<DrawnItem> draw_panel(ChartState& s, int y, int box_h, const PanelVariant& v, std::size_t index,
                                  const std::string& tag) {
    py::module_ tk = common::tk::tkinter();
    const int px = flow::kXRight;
    std::vector<DrawnItem> items;
    py::object c = s.canvas;
    add_item(items,
             c.attr("create_rectangle")(px, y, px + flow::kRightW, y + box_h, "fill"_a = kPanelBg,
                                        "outline"_a = "#99aacc", "width"_a = 1, "tags"_a = tag),
             ItemKind::Rect, kPanelBg, "#99aacc");
    // The strip is drawn without an outline; that is how greying knows it.
    add_item(items,
             c.attr("create_rectangle")(px, y, px + flow::kColLabelW, y + box_h, "fill"_a = "#ccd8ee", "outline"_a = "",
                                        "width"_a = 0, "tags"_a = tag),
             ItemKind::Rect, "#ccd8ee", "");
    add_item(items,
             c.attr("create_line")(px + flow::kColLabelW, y, px + flow::kColLabelW, y + box_h, "fill"_a = "#99aacc",
                                   "width"_a = 1, "tags"_a = tag),
             ItemKind::Line, "#99aacc");
    add_item(items,
             c.attr("create_text")(px + flow::kColLabelW / 2, y + box_h / 2, "text"_a = v.label, "anchor"_a = "center",
                                   "font"_a = font(8, "bold"), "fill"_a = v.label_fill, "tags"_a = tag),
             ItemKind::Text, v.label_fill);

    py::object text = tk.attr("Text")(c, "font"_a = font(11), "wrap"_a = "char", "relief"_a = "flat", "bd"_a = 0,
                                      "highlightthickness"_a = 0, "padx"_a = 2, "pady"_a = 1, "bg"_a = kPanelBg,
                                      "fg"_a = v.text_fg, "state"_a = "disabled", "cursor"_a = "",
                                      "name"_a = "panel" + std::to_string(index));
    c.attr("create_window")(px + flow::kColLabelW + 2, y + 2, "window"_a = text, "anchor"_a = "nw",
                            "width"_a = flow::kRightW - flow::kColLabelW - 4, "height"_a = box_h - 4);
    s.text_areas.push_back({v.single, text, index});
    return items;
}

// Draws row `index` with its box's top left corner at (x, y): the box with
// its number, title, section, details and note, then its panel. Returns the
// bottom of the box.
int draw_step(ChartState& s, int x, int y, const flow::FlowStep& step, std::size_t index, bool last) {
    py::object c = s.canvas;
    const std::string tag = "row" + std::to_string(index);  // on every item of the row but the panel text
    const std::string color = step.color, outline = step.outline;
    const bool has_note = step.note && *step.note;
    std::vector<DrawnItem> items;

    int box_h = flow::box_height(static_cast<int>(step.details.size()), has_note);
    py::object box = c.attr("create_rectangle")(x, y, x + flow::kBoxW, y + box_h, "fill"_a = color, "outline"_a = outline,
                                                "width"_a = 2, "tags"_a = tag);
    add_item(items, box, ItemKind::Rect, color, outline);
    add_item(items,
             c.attr("create_text")(x + 10, y + 10, "text"_a = step.step, "anchor"_a = "nw", "font"_a = font(13, "bold"),
                                   "fill"_a = outline, "tags"_a = tag),
             ItemKind::Text, outline);
    add_item(items,
             c.attr("create_text")(x + 38, y + 11, "text"_a = step.title, "anchor"_a = "nw", "font"_a = font(10, "bold"),
                                   "fill"_a = "#111111", "tags"_a = tag),
             ItemKind::Text, "#111111");
    if (*step.section)
        add_item(items,
                 c.attr("create_text")(x + flow::kBoxW - 8, y + 11, "text"_a = std::string("[") + step.section + "]",
                                       "anchor"_a = "ne", "font"_a = font(8), "fill"_a = "#666666", "tags"_a = tag),
                 ItemKind::Text, "#666666");
    add_item(items,
             c.attr("create_line")(x + 2, y + 32, x + flow::kBoxW - 2, y + 32, "fill"_a = outline, "width"_a = 1,
                                   "tags"_a = tag),
             ItemKind::Line, outline);

    int dy = y + 38, lines = 0;
    for (const char* detail : step.details) {
        py::object id = c.attr("create_text")(x + 14, dy, "text"_a = std::string("・") + detail, "anchor"_a = "nw",
                                              "font"_a = font(9), "fill"_a = "#333333", "width"_a = flow::kBoxW - 26,
                                              "tags"_a = tag);
        add_item(items, id, ItemKind::Text, "#333333");
        // A detail that wraps pushes the lines below it down, and the box
        // grows with it, so no text runs over the next line or the box.
        int n = lines_of(s, id);
        lines += n;
        dy += n * flow::kLineH;
    }
    if (has_note)
        add_item(items,
                 c.attr("create_text")(x + 14, dy, "text"_a = std::string("  ※ ") + step.note, "anchor"_a = "nw",
                                       "font"_a = font(8, "italic"), "fill"_a = "#888888", "tags"_a = tag),
                 ItemKind::Text, "#888888");
    int grown = flow::box_height(lines, has_note);
    if (grown > box_h) {
        box_h = grown;
        c.attr("coords")(box, x, y, x + flow::kBoxW, y + box_h);
    }

    std::vector<DrawnItem> panel = draw_panel(s, y, box_h, (index == 0 || last) ? kSinglePanel : kAfterOnlyPanel, index, tag);
    items.insert(items.end(), panel.begin(), panel.end());
    s.step_items.push_back(std::move(items));
    return y + box_h;
}

py::object one_argument(const py::args& args, const char* name) {
    if (py::len(args) != 1)
        throw py::type_error(std::string(name) + "() takes exactly one argument (" + std::to_string(py::len(args)) +
                             " given)");
    return args[0];
}

// A field of a step text record; missing or None counts as empty.
py::str field(py::handle record, const char* key) {
    py::object value = record.attr("get")(key, "");
    if (value.is_none()) return py::str("");
    return py::str(value);
}

// Rewrites a read-only panel: editable while `fill` writes, read-only again
// afterwards, also when writing fails.
template <class F>
void rewrite(const Panel& p, F fill) {
    p.widget.attr("configure")("state"_a = "normal");
    try {
        p.widget.attr("delete")("1.0", "end");
        fill();
    } catch (...) {
        p.widget.attr("configure")("state"_a = "disabled");
        throw;
    }
    p.widget.attr("configure")("state"_a = "disabled");
}

void fill_panels(ChartState& s, py::handle step_texts) {
    if (step_texts.is_none() || !common::truthy(step_texts)) return;
    const std::size_t count = py::len(step_texts);
    for (const Panel& p : s.text_areas) {
        if (p.text_index >= count) continue;  // a short list leaves the other rows as they are
        py::object record = step_texts[py::int_(p.text_index)];
        if (record.is_none()) continue;
        if (p.single) {
            py::str text = trunc_text(field(record, "output"));
            rewrite(p, [&] {
                if (py::len(text) > 0) p.widget.attr("insert")("1.0", text);
            });
        } else {
            py::str before = trunc_text(field(record, "before"));
            py::str after = trunc_text(field(record, "after"));
            rewrite(p, [&] {
                if (py::len(after) == 0) return;
                if (py::len(before) > 0)
                    apply_after_diff(p.widget, before, after);
                else
                    p.widget.attr("insert")("1.0", after);
            });
        }
    }
}

void on_update_texts(ChartState& s, py::args args) { fill_panels(s, one_argument(args, "update_step_texts")); }

void on_update_states(ChartState& s, py::args args) {
    py::object states = one_argument(args, "update_step_states");
    for (std::size_t i = 0; i < s.step_items.size(); ++i) {
        py::int_ key(i);
        if (!states.contains(key)) continue;
        bool on = common::truthy(states[key]);
        for (const DrawnItem& item : s.step_items[i]) {
            flow::ItemLook look = flow::item_look(item, on);
            if (item.kind == ItemKind::Rect)
                s.canvas.attr("itemconfigure")(item.id, "fill"_a = look.fill, "outline"_a = look.outline);
            else
                s.canvas.attr("itemconfigure")(item.id, "fill"_a = look.fill);
        }
        if (i < s.text_areas.size()) s.text_areas[i].widget.attr("configure")("bg"_a = flow::panel_background(on));
    }
}

// Always closes, even when saving the size fails; the main window's
// reference goes with the window (track_in_slot).
void on_close(ChartState& s) { common::tk::close_saving_geometry(s.win, s.app.attr("prefs_ledger"), "step_chart"); }

}  // namespace

void open_step_chart_window(py::object app) {
    if (common::tk::raise_if_open(py::getattr(app, "step_chart_win", py::none()))) return;
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<ChartState>(
        {app.attr("root"), "処理フロー図", app.attr("prefs_ledger"), "step_chart", "1280x750"});
    st->app = app;

    py::object frame = tk.attr("Frame")(st->win, "name"_a = "chart");
    frame.attr("pack")("fill"_a = "both", "expand"_a = true);
    // As wide as the diagram, which has no horizontal scroll bar: the
    // window's least size shows every box and panel whole.
    st->canvas = tk.attr("Canvas")(frame, "bg"_a = "white", "highlightthickness"_a = 0, "width"_a = flow::kScrollWidth,
                                   "name"_a = "canvas");
    py::object bar = tk.attr("Scrollbar")(frame, "orient"_a = "vertical", "command"_a = st->canvas.attr("yview"),
                                          "name"_a = "scrollbar");
    st->canvas.attr("configure")("yscrollcommand"_a = bar.attr("set"));
    bar.attr("pack")("side"_a = "right", "fill"_a = "y");
    st->canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);

    // On the window itself, so the wheel scrolls the diagram over any of its
    // widgets, panels included.
    common::tk::bind_wheel(*st, st->win, [](ChartState& s, int delta) { common::tk::scroll_view_by_wheel(s.canvas, delta); });

    st->detail_linespace = st->canvas.attr("tk").attr("getint")(
        st->canvas.attr("tk").attr("call")("font", "metrics", font(9), "-linespace")).cast<int>();
    if (st->detail_linespace < 1) st->detail_linespace = 1;
    const std::vector<flow::FlowStep>& steps = flow::flow_steps();
    int bottom = flow::stack_rows(steps.size(), [&](std::size_t i, int top) {
        return draw_step(*st, flow::kXLeft, top, steps[i], i, i + 1 == steps.size());
    });
    flow::Region r = flow::scroll_region(bottom);
    st->canvas.attr("configure")("scrollregion"_a = py::make_tuple(r.x1, r.y1, r.x2, r.y2));

    st->win.attr("update_step_texts") = common::tk::handler(st, on_update_texts);
    st->win.attr("update_step_states") = common::tk::handler(st, on_update_states);
    common::tk::track_in_slot(app, "step_chart_win", st->win);
    // Before the first fill, so the window closes properly even if the
    // stored step texts cannot be shown.
    common::tk::on_close(*st, on_close);
    fill_panels(*st, py::getattr(app, "last_step_texts", py::none()));
    common::tk::set_min_size(st->win);
}
