// Tags on a Text box kept to the stretch around the view (see view_tags.hpp).
#include "view_tags.hpp"

#include "common/tk.hpp"

#include <algorithm>
#include <memory>

using namespace pybind11::literals;

namespace view_tags {

namespace {

// Characters tagged before the first and after the last character in view:
// small scrolls stay inside the tagged stretch, and a text this short is
// tagged whole.
constexpr long long kMargin = 1000;
// The two marks that fence the tagged stretch. Tk never merges text across a
// mark, so splitting and rejoining at the toggles inside copies only the
// stretch, not the whole line.
const char* const kLo = "babblory_view_lo";
const char* const kHi = "babblory_view_hi";

struct ViewTagState : common::tk::WindowState {
    std::vector<std::string> tags;
    bool span_mode = false;
    std::u32string chars;     // character marks: chars[i] gets tags[i]
    std::vector<Span> spans;  // given ranges
    py::object scroll_set;
    bool fenced = false;      // the two marks stand around a tagged stretch
    std::string pending;      // id of the idle re-tagging, "" when none
};

using StatePtr = std::shared_ptr<ViewTagState>;

// The state of a box: the box itself owns it (see attach).
StatePtr state_of(py::handle box) { return common::tk::state_of<ViewTagState>(box); }

std::string at_view_end(py::handle box) {
    return "@" + common::to_str(box.attr("winfo_width")()) + "," + common::to_str(box.attr("winfo_height")());
}

// Given ranges describe the text as set_spans found it; once the user has
// changed the text they no longer fit it.
bool spans_outdated(ViewTagState& s) { return s.span_mode && common::truthy(s.win.attr("edit_modified")()); }

bool stretch_covers_view(ViewTagState& s) {
    if (!s.fenced) return false;
    py::object box = s.win;
    return common::truthy(box.attr("compare")("@0,0", ">=", kLo)) &&
           common::truthy(box.attr("compare")(at_view_end(box), "<=", kHi));
}

std::string index_after_lo(long long chars) { return std::string(kLo) + " + " + std::to_string(chars) + " chars"; }

void find_char_runs(const ViewTagState& s, const std::u32string& text, std::vector<Span>& out) {
    for (size_t i = 0; i < text.size();) {
        size_t tag = s.chars.find(text[i]);
        if (tag == std::u32string::npos) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && text[j] == text[i]) ++j;
        out.push_back({static_cast<long long>(i), static_cast<long long>(j), tag});
        i = j;
    }
}

// The given ranges that meet the stretch, as offsets into it. `limit` is the
// stretch's length, one more when the stretch ends at the end of the text:
// then a range may run on to "end" (over the last line break), as "1.0 + N
// chars" would.
void clip_spans(const ViewTagState& s, long long offset, long long limit, std::vector<Span>& out) {
    for (const Span& span : s.spans) {
        long long from = std::max(span.from - offset, 0LL);
        long long to = std::min(span.to - offset, limit);
        if (from < to && span.tag < s.tags.size()) out.push_back({from, to, span.tag});
    }
}

void tag_stretch(ViewTagState& s) {
    py::object box = s.win;
    // Off first, while the old fences still hold the toggles together.
    for (const auto& tag : s.tags) box.attr("tag_remove")(tag, "1.0", "end");

    box.attr("mark_set")(kLo, "@0,0 - " + std::to_string(kMargin) + " chars");
    box.attr("mark_gravity")(kLo, "left");
    box.attr("mark_set")(kHi, at_view_end(box) + " + " + std::to_string(kMargin) + " chars");
    s.fenced = true;
    std::u32string text = common::to_u32(box.attr("get")(kLo, kHi));

    std::vector<Span> ranges;
    if (s.span_mode) {
        py::str before = box.attr("get")("1.0", kLo);
        long long offset = PyUnicode_GET_LENGTH(before.ptr());
        bool at_end = common::truthy(box.attr("compare")(kHi, ">=", "end - 1 chars"));
        clip_spans(s, offset, static_cast<long long>(text.size()) + (at_end ? 1 : 0), ranges);
    } else {
        find_char_runs(s, text, ranges);
    }

    // One call per tag: the indices count from the near fence.
    std::vector<py::list> args(s.tags.size());
    for (const Span& r : ranges) {
        args[r.tag].append(index_after_lo(r.from));
        args[r.tag].append(index_after_lo(r.to));
    }
    for (size_t i = 0; i < s.tags.size(); ++i)
        if (py::len(args[i]) > 0) box.attr("tag_add")(s.tags[i], *args[i]);
    box.attr("tag_raise")("sel");
}

// yscrollcommand: the scrollbar follows as before; a view that left the
// tagged stretch is tagged at idle time (once, however many reports come).
void on_yscroll(ViewTagState& s, py::args args) {
    if (!s.scroll_set.is_none()) s.scroll_set(*args);
    if (!s.pending.empty() || spans_outdated(s) || stretch_covers_view(s)) return;
    s.pending = common::tk::after_idle(s, [](ViewTagState& st) {
        st.pending.clear();
        if (!spans_outdated(st)) tag_stretch(st);
    });
}

StatePtr attach(py::handle box, py::object scroll_set, std::vector<std::string> tags) {
    auto st = common::tk::make_window_state<ViewTagState>(box);
    st->tags = std::move(tags);
    st->scroll_set = std::move(scroll_set);
    if (!st->scroll_set.is_none()) box.attr("configure")("yscrollcommand"_a = common::tk::handler(st, on_yscroll));
    return st;
}

}  // namespace

void attach_char_tags(py::handle box, py::object scroll_set, std::vector<std::string> tags, std::u32string chars) {
    attach(box, std::move(scroll_set), std::move(tags))->chars = std::move(chars);
}

void attach_span_tags(py::handle box, py::object scroll_set, std::vector<std::string> tags) {
    attach(box, std::move(scroll_set), std::move(tags))->span_mode = true;
}

void set_spans(py::handle box, std::vector<std::string> tags, std::vector<Span> spans) {
    StatePtr st = state_of(box);
    if (!st) {
        st = attach(box, py::none(), tags);
        st->span_mode = true;
    }
    st->spans = std::move(spans);
    box.attr("edit_modified")(false);
    tag_stretch(*st);
}

void refresh(py::handle box) {
    StatePtr st = state_of(box);
    if (!st) return;
    if (!st->pending.empty()) {
        common::tk::cancel_timer(*st, st->pending);
        st->pending.clear();
    }
    tag_stretch(*st);
}

}  // namespace view_tags
