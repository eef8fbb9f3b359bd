// The pooled virtual row list of common/row_list.hpp.
//
// A layout places every row it moved with one Tcl script (a `place` per
// moved row and the scroll bar's `set`), so a scroll step costs one call
// into Tcl plus the window's fills of the rows that changed item.
#include "common/row_list.hpp"

#include <algorithm>
#include <cstdio>

using namespace pybind11::literals;

namespace common::tk {

namespace {

bool fixed(const RowList& l) { return !l.height_of; }

int unit_px(const RowList& l) {
    if (l.spec.scroll_unit > 0) return l.spec.scroll_unit;
    return l.spec.row_height > 0 ? l.spec.row_height : 20;
}

long long top_of(const RowList& l, long i) {
    return fixed(l) ? static_cast<long long>(i) * l.spec.row_height : l.tops[static_cast<std::size_t>(i)];
}

long long total(const RowList& l) { return top_of(l, l.count); }

int height_at(const RowList& l, long i) { return static_cast<int>(top_of(l, i + 1) - top_of(l, i)); }

// The item at content offset y (clamped to the items there are).
long item_at(const RowList& l, long long y) {
    if (l.count == 0) return 0;
    long i;
    if (fixed(l)) {
        i = l.spec.row_height > 0 ? static_cast<long>(y / l.spec.row_height) : 0;
    } else {
        // The last item whose top is at or above y.
        auto it = std::upper_bound(l.tops.begin(), l.tops.begin() + l.count, y);
        i = static_cast<long>(it - l.tops.begin()) - 1;
    }
    return std::clamp(i, 0L, l.count - 1);
}

int kind_at(WindowState& s, const RowList& l, long i) { return l.kind_of ? l.kind_of(s, i) : 0; }

void measure(WindowState& s, RowList& l) {
    if (fixed(l)) return;
    l.tops.assign(static_cast<std::size_t>(l.count) + 1, 0);
    for (long i = 0; i < l.count; ++i)
        l.tops[static_cast<std::size_t>(i) + 1] = l.tops[static_cast<std::size_t>(i)] + std::max(0, l.height_of(s, i, l.view_width));
    l.heights_width = l.view_width;
}

void clamp_offset(RowList& l) {
    const long long most = std::max(0LL, total(l) - l.view_height);
    l.offset = std::clamp(l.offset, 0LL, most);
}

void schedule(WindowState& s, RowList& l) { set_timer(s, l.timer, "idle"); }

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Every widget of a pool row gets the view's path as a bind tag after its
// class, so the view's wheel binding serves the whole row.
void add_wheel_tag(const RowList& l, py::handle widget) {
    py::tuple tags = l.tkapp.attr("splitlist")(l.tkapp.attr("call")("bindtags", widget));
    py::list out;
    bool present = false;
    for (std::size_t k = 0; k < tags.size(); ++k) {
        out.append(tags[k]);
        if (to_str(tags[k]) == l.wheel_tag) present = true;
        if (k == 1 && !present) {
            out.append(py::str(l.wheel_tag));
            present = true;
        }
    }
    if (!present) out.append(py::str(l.wheel_tag));
    l.tkapp.attr("call")("bindtags", widget, py::tuple(out));
    for (py::handle child : widget.attr("winfo_children")()) add_wheel_tag(l, child);
}

RowSlot& new_slot(WindowState& s, RowList& l, int kind) {
    py::dict options(**l.spec.row_options, "name"_a = "row" + std::to_string(l.slots.size()));
    RowSlot slot;
    slot.frame = tkinter().attr("Frame")(l.view, **options);
    slot.path = widget_path(slot.frame);
    slot.kind = kind;
    l.slots.push_back(std::move(slot));
    RowSlot& r = l.slots.back();
    try {
        l.make(s, r);
        add_wheel_tag(l, r.frame);
    } catch (...) {
        // A row half made is never filled: it goes, and the error with it.
        py::object frame = r.frame;
        l.slots.pop_back();
        frame.attr("destroy")();
        throw;
    }
    return r;
}

bool measured(const RowList& l) {
    return fixed(l) || (l.heights_width == l.view_width && l.tops.size() == static_cast<std::size_t>(l.count) + 1);
}

// Varying heights are asked again after the count or the width changed; a
// new width keeps the first visible item where it was.
void ensure_measured(WindowState& s, RowList& l) {
    if (measured(l)) return;
    const bool anchored = l.count > 0 && l.tops.size() == static_cast<std::size_t>(l.count) + 1;
    const long anchor = anchored ? item_at(l, l.offset) : 0;
    const long long into = anchored ? l.offset - top_of(l, anchor) : 0;
    measure(s, l);
    if (anchored) l.offset = top_of(l, anchor) + into;
    clamp_offset(l);
}

}  // namespace

void row_list_refresh(WindowState& s, RowList& l) {
    ensure_measured(s, l);
    clamp_offset(l);
    // The items in view and a margin on each side; at either end of the list
    // the margin goes to the other side, so the range keeps its size and
    // (with one row height) the pool never grows while the view keeps its
    // height.
    long first = 0, last = 0;
    if (l.count > 0) {
        const long shown = item_at(l, l.offset);
        const long shown_end = fixed(l) ? shown + l.view_height / std::max(1, l.spec.row_height) + 2
                                        : item_at(l, l.offset + l.view_height - 1) + 1;
        const long margin = std::max(0, l.spec.margin);
        first = shown - margin;
        last = shown_end + margin;
        if (first < 0) last -= first, first = 0;
        if (last > l.count) first = std::max(0L, first - (last - l.count)), last = l.count;
    }
    // Rows already showing an item of the range keep it; the others are spare.
    std::vector<long> slot_for(static_cast<std::size_t>(last - first), -1);
    std::vector<std::size_t> spare;
    for (std::size_t k = l.slots.size(); k-- > 0;) {
        RowSlot& r = l.slots[k];
        if (r.item >= first && r.item < last && slot_for[static_cast<std::size_t>(r.item - first)] < 0 &&
            kind_at(s, l, r.item) == r.kind)
            slot_for[static_cast<std::size_t>(r.item - first)] = static_cast<long>(k);
        else
            spare.push_back(k);
    }
    std::vector<char> used(l.slots.size(), 0);
    std::string script;
    for (long i = first; i < last; ++i) {
        long k = slot_for[static_cast<std::size_t>(i - first)];
        if (k < 0) {
            const int kind = kind_at(s, l, i);
            auto it = std::find_if(spare.rbegin(), spare.rend(), [&](std::size_t c) { return l.slots[c].kind == kind; });
            if (it != spare.rend()) {
                k = static_cast<long>(*it);
                spare.erase(std::next(it).base());
            } else {
                new_slot(s, l, kind);
                k = static_cast<long>(l.slots.size()) - 1;
                used.push_back(0);
            }
        }
        RowSlot& r = l.slots[static_cast<std::size_t>(k)];
        used[static_cast<std::size_t>(k)] = 1;
        if (r.item != i || r.dirty) {
            l.fill(s, r, i);   // r.item still names what the row showed before
            r.item = i;
            r.dirty = false;
        }
        const long y = static_cast<long>(top_of(l, i) - l.offset);
        const int h = height_at(l, i);
        if (!r.placed || r.y != y || r.height != h) {
            script += "place " + r.path + " -x 0 -y " + std::to_string(y) + " -relwidth 1 -height " +
                      std::to_string(h) + "\n";
            r.placed = true;
            r.y = y;
            r.height = h;
        }
    }
    for (std::size_t k = 0; k < l.slots.size(); ++k) {
        RowSlot& r = l.slots[k];
        if (used[k] || !r.placed) continue;
        // Out of view it keeps its item, so coming back needs no fill.
        script += "place forget " + r.path + "\n";
        r.placed = false;
    }
    const long long all = total(l);
    const double lo = all > 0 ? static_cast<double>(l.offset) / static_cast<double>(all) : 0.0;
    const double hi = all > 0 ? std::min(1.0, static_cast<double>(l.offset + l.view_height) / static_cast<double>(all)) : 1.0;
    script += widget_path(l.scrollbar) + " set " + number(lo) + " " + number(hi);
    l.tkapp.attr("eval")(script);
}

void row_list_set_count(WindowState& s, RowList& l, long count) {
    l.count = std::max(0L, count);
    l.tops.clear();
    for (RowSlot& r : l.slots) r.dirty = true;
    l.heights_width = -1;
    schedule(s, l);
}

void row_list_refill(WindowState& s, RowList& l, long item) {
    if (item < 0 || item >= l.count) return;
    if (!fixed(l) && measured(l)) {
        const long long delta =
            std::max(0, l.height_of(s, item, l.view_width)) - static_cast<long long>(height_at(l, item));
        if (delta != 0)
            for (std::size_t k = static_cast<std::size_t>(item) + 1; k < l.tops.size(); ++k) l.tops[k] += delta;
    }
    for (RowSlot& r : l.slots)
        if (r.item == item) r.dirty = true;
    schedule(s, l);
}

void row_list_refill_all(WindowState& s, RowList& l) { row_list_set_count(s, l, l.count); }

void row_list_scroll_to(WindowState& s, RowList& l, long item) {
    if (l.count == 0) return;
    ensure_measured(s, l);
    l.offset = top_of(l, std::clamp(item, 0L, l.count - 1));
    clamp_offset(l);
    schedule(s, l);
}

void row_list_see(WindowState& s, RowList& l, long item) {
    if (l.count == 0) return;
    ensure_measured(s, l);
    item = std::clamp(item, 0L, l.count - 1);
    const long long top = top_of(l, item), bottom = top_of(l, item + 1);
    if (top < l.offset)
        l.offset = top;
    else if (bottom > l.offset + l.view_height)
        l.offset = std::min(top, bottom - l.view_height);
    clamp_offset(l);
    schedule(s, l);
}

void row_list_scroll_units(WindowState& s, RowList& l, int units) {
    if (units == 0) return;
    ensure_measured(s, l);
    l.offset += static_cast<long long>(units) * unit_px(l);
    clamp_offset(l);
    schedule(s, l);
}

RowSlot* row_list_slot_of(RowList& l, long item) {
    for (RowSlot& r : l.slots)
        if (r.placed && r.item == item) return &r;
    return nullptr;
}

long row_list_first_visible(const RowList& l) { return l.count > 0 && measured(l) ? item_at(l, l.offset) : -1; }

long long row_list_offset(const RowList& l) { return l.offset; }

namespace detail {

void build_row_list(WindowState& s, RowList& l, py::handle parent, const std::string& scroll_cmd,
                    const std::string& configure_cmd, py::cpp_function item_of, py::cpp_function pool) {
    py::module_ tk = tkinter();
    l.box = tk.attr("Frame")(parent, "name"_a = l.spec.name + "_box");
    l.scrollbar = tk.attr("Scrollbar")(l.box, "orient"_a = "vertical", "name"_a = "scroll");
    l.scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    py::dict view_options(**l.spec.view_options, "name"_a = l.spec.name);
    if (!view_options.contains("height")) view_options["height"] = l.spec.least_rows * unit_px(l);
    l.view = tk.attr("Frame")(l.box, **view_options);
    l.view.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    l.tkapp = l.view.attr("tk");
    l.wheel_tag = widget_path(l.view);
    l.tkapp.attr("call")(widget_path(l.scrollbar), "configure", "-command", scroll_cmd);
    l.tkapp.attr("call")("bind", l.wheel_tag, "<Configure>", configure_cmd + " %W %w %h");
    l.view_width = std::max(1, l.view.attr("winfo_reqwidth")().cast<int>());
    l.view_height = std::max(1, l.view.attr("winfo_reqheight")().cast<int>());
    py::setattr(l.view, "_item_of", item_of);
    py::setattr(l.view, "_pool", pool);
    schedule(s, l);
}

void row_list_on_scrollbar(WindowState& s, RowList& l, py::args args) {
    if (args.size() < 2) return;
    ensure_measured(s, l);
    const std::string op = to_str(args[0]);
    if (op == "moveto") {
        const double f = py::float_(args[1]).cast<double>();
        l.offset = static_cast<long long>(f * static_cast<double>(total(l)));
        clamp_offset(l);
        schedule(s, l);
    } else if (op == "scroll" && args.size() >= 3) {
        const int n = py_int(args[1]).cast<int>();
        if (to_str(args[2]) == "pages")
            l.offset += static_cast<long long>(n) * std::max(1, l.view_height * 9 / 10);
        else
            l.offset += static_cast<long long>(n) * unit_px(l);
        clamp_offset(l);
        schedule(s, l);
    }
}

void row_list_on_configure(WindowState& s, RowList& l, py::args args) {
    // Row widgets carry the view's bind tag (for the wheel): only the view's
    // own size counts.
    if (args.size() < 3 || to_str(args[0]) != l.wheel_tag) return;
    const int w = std::max(1, py_int(args[1]).cast<int>()), h = std::max(1, py_int(args[2]).cast<int>());
    if (w == l.view_width && h == l.view_height) return;
    l.view_width = w;
    l.view_height = h;
    schedule(s, l);
}

py::object row_list_item_of(RowList& l, py::handle widget) {
    const std::string path = widget_path(widget);
    for (const RowSlot& r : l.slots)
        if (path == r.path || path.rfind(r.path + ".", 0) == 0) return r.placed ? py::object(py::int_(r.item)) : py::none();
    return py::none();
}

py::list row_list_pool(RowList& l) {
    py::list out;
    for (const RowSlot& r : l.slots) out.append(py::make_tuple(r.frame, r.placed ? py::object(py::int_(r.item)) : py::none()));
    return out;
}

}  // namespace detail

}  // namespace common::tk
