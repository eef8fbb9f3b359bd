// The similar group review window of the library-wide similarity check: one
// group at a time as ticked check buttons; "選択を残して他を削除" deletes the
// unticked texts from the library and remembers the ticked ones as a kept
// group, "維持（スキップ）" remembers the whole group; either moves on.
//
// Deletions go through the library writer: texts.json is read at write time
// and only the elements of this window's copy that bear a removed text go,
// so a line another window added meanwhile is kept. The copy becomes the
// file as written only after the write succeeded; a failed write leaves the
// group on screen and the copy as it was, so nothing is deleted later that
// the user was told was not.
//
// A group can be large at a low threshold (chains of similar lines join),
// so its list is virtual: every member has its tick from the start, but check
// buttons exist only for the members in and near the view, a small pool of
// them moved over the canvas as it scrolls. Each pool button carries the
// number of the member it shows as `_member` (None while it shows none).
#include "similarity_check.hpp"

#include "common/library.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;

namespace {

const char* const kDefaultGeometry = "640x520";

constexpr long kMargin = 5;   // rows kept ready above and below the view
constexpr int kPadX = 5, kPadY = 3;

struct PoolRow {
    py::object button, var, item;
    long shown = -1;   // the member it shows; -1 for none
};

struct ReviewState : common::tk::WindowState {
    ReviewData data;
    std::size_t current = 0;
    py::object header_label, canvas, scrollbar;
    std::vector<char> ticked;   // per member of the group shown
    std::vector<PoolRow> pool;
    std::vector<long> slot_of;  // member -> pool row showing it, or -1
    int row_height = 0, pitch = 0, width = 1;
    WindowTimer refresh_timer;   // the rows follow a scroll at idle time
};

const std::vector<ReviewMember>& shown_group(const ReviewState& s) { return s.data.groups[s.current]; }

std::string star_string(long long star) {
    // An odd rating shows within the scale.
    const long long full = std::clamp(star, 0LL, 5LL);
    std::string out;
    for (long long k = 0; k < 5; ++k) out += k < full ? "★" : "☆";
    return out;
}

py::str member_label(const ReviewMember& m) {
    return py::str("  ") + common::displayable(m.text) + py::str("　" + star_string(m.star));
}

int row_width(const ReviewState& s) { return std::max(1, s.width - 2 * kPadX); }

void set_scrollregion(ReviewState& s) {
    const long total = static_cast<long>(shown_group(s).size()) * s.pitch;
    s.canvas.attr("configure")("scrollregion"_a = py::make_tuple(0, 0, s.width, total));
}

void on_tick(ReviewState& s, std::size_t slot) {
    const PoolRow& r = s.pool[slot];
    if (r.shown >= 0) s.ticked[r.shown] = common::truthy(r.var.attr("get")()) ? 1 : 0;
}

std::size_t add_pool_row(ReviewState& s) {
    py::module_ tk = common::tk::tkinter();
    const std::size_t slot = s.pool.size();
    PoolRow r;
    r.var = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = true);
    r.button = common::tk::checkbutton(
        s.canvas, py::dict("variable"_a = r.var, "font"_a = py::make_tuple("", 11), "anchor"_a = "w",
                           "command"_a = common::tk::handler(s, [slot](ReviewState& st) { on_tick(st, slot); })));
    py::setattr(r.button, "_member", py::none());
    if (s.row_height == 0) {
        s.row_height = r.button.attr("winfo_reqheight")().cast<int>();
        s.pitch = s.row_height + 2 * kPadY;
        set_scrollregion(s);
    }
    r.item = s.canvas.attr("create_window")(py::make_tuple(kPadX, 0), "window"_a = r.button, "anchor"_a = "nw",
                                            "width"_a = row_width(s), "height"_a = s.row_height, "state"_a = "hidden");
    s.pool.push_back(std::move(r));
    return slot;
}

void show_in_slot(ReviewState& s, std::size_t slot, long member) {
    PoolRow& r = s.pool[slot];
    if (r.shown >= 0) s.slot_of[r.shown] = -1;
    r.shown = member;
    s.slot_of[member] = static_cast<long>(slot);
    r.button.attr("configure")("text"_a = member_label(shown_group(s)[member]));
    r.var.attr("set")(s.ticked[member] != 0);
    py::setattr(r.button, "_member", py::int_(member));
    s.canvas.attr("coords")(r.item, kPadX, member * s.pitch + kPadY);
    s.canvas.attr("itemconfigure")(r.item, "state"_a = "normal");
}

void hide_slot(ReviewState& s, PoolRow& r) {
    if (r.shown >= 0 && static_cast<std::size_t>(r.shown) < s.slot_of.size()) s.slot_of[r.shown] = -1;
    r.shown = -1;
    py::setattr(r.button, "_member", py::none());
    s.canvas.attr("itemconfigure")(r.item, "state"_a = "hidden");
}

// Gives every member in and near the view a pool row, reusing the rows
// whose member went out of that range.
void refresh(ReviewState& s) {
    const long n = static_cast<long>(shown_group(s).size());
    if (s.pool.empty()) add_pool_row(s);
    const double top = s.canvas.attr("canvasy")(0).cast<double>();
    const double bottom = s.canvas.attr("canvasy")(s.canvas.attr("winfo_height")()).cast<double>();
    const long first = std::max(0L, static_cast<long>(std::floor(top / s.pitch)) - kMargin);
    const long last = std::min(n, static_cast<long>(std::ceil(bottom / s.pitch)) + kMargin);
    std::vector<std::size_t> spare;
    for (std::size_t k = s.pool.size(); k-- > 0;)
        if (s.pool[k].shown < first || s.pool[k].shown >= last) spare.push_back(k);
    for (long m = first; m < last; ++m) {
        if (s.slot_of[m] >= 0) continue;
        std::size_t slot;
        if (spare.empty()) {
            slot = add_pool_row(s);
        } else {
            slot = spare.back();
            spare.pop_back();
        }
        show_in_slot(s, slot, m);
    }
    for (std::size_t k : spare) hide_slot(s, s.pool[k]);
}

void show_group(ReviewState& s, std::size_t idx) {
    s.current = idx;
    const std::size_t n = shown_group(s).size();
    s.header_label.attr("configure")("text"_a = "グループ " + std::to_string(idx + 1) + " / " +
                                             std::to_string(s.data.groups.size()) + "  ―  " + std::to_string(n) +
                                             " 件の類似単語");
    s.ticked.assign(n, 1);
    s.slot_of.assign(n, -1);
    for (PoolRow& r : s.pool) hide_slot(s, r);
    if (s.pitch > 0) set_scrollregion(s);
    s.canvas.attr("yview_moveto")(0);
    refresh(s);
}

void on_canvas_configure(ReviewState& s, py::args args) {
    s.width = args[0].attr("width").cast<int>();
    for (const PoolRow& r : s.pool) s.canvas.attr("itemconfigure")(r.item, "width"_a = row_width(s));
    set_scrollregion(s);
    refresh(s);
}

// The canvas reports a new view while it redraws: the rows follow at idle
// time, not from inside the redraw.
void on_yscroll(ReviewState& s, py::args args) {
    s.scrollbar.attr("set")(*args);
    set_timer(s, s.refresh_timer, "idle");
}

void on_scrollbar(ReviewState& s, py::args args) {
    s.canvas.attr("yview")(*args);
    refresh(s);
}

// ---- decisions ------------------------------------------------------------------------

// Deletes from texts.json every element of the window's copy that bears one
// of `removed`. False after telling the user why nothing was deleted.
bool delete_texts(ReviewState& s, const py::set& removed) {
    const py::str key("text");
    std::vector<lib::Change> changes;
    const py::list& all_data = s.data.all_data;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(all_data.ptr()); ++i) {
        py::handle element = PyList_GET_ITEM(all_data.ptr(), i);
        std::optional<py::str> text = lib::entry_text(element);
        if (text && removed.contains(*text)) changes.push_back(lib::Change::remove(i, element));
    }
    if (changes.empty()) return true;
    std::optional<lib::Outcome> out;
    if (auto error = common::error_text_of([&] { out = lib::apply(s.data.app.attr("json_file"), changes); })) {
        common::tk::show_error("エラー", "保存に失敗しました: " + *error, s.win);
        return false;
    }
    if (out->status == lib::Status::EntryGone) {
        common::tk::show_error("エラー", lib::kEntryGoneMessage, s.win);
        // Another window changed those lines: the next try works on the
        // library as it is now.
        py::list fresh;
        if (!common::error_text_of([&] { fresh = lib::read(s.data.app.attr("json_file")); })) s.data.all_data = fresh;
        return false;
    }
    s.data.all_data = out->library;
    return true;
}

void save_skip_list(ReviewState& s) {
    if (auto error = common::error_text_of([&] { write_skip_list(s.data.skip_file, s.data.skip); }))
        common::tk::show_error("エラー", "スキップリストの保存に失敗しました: " + *error, s.win);
}

void close_window(ReviewState& s) {
    const py::object reload_callback = s.data.reload_callback;
    common::tk::close_saving_geometry(s.win, py::getattr(s.data.app, "prefs_ledger", py::none()), "text_check");
    if (common::truthy(reload_callback)) reload_callback();
}

// A message box runs an event loop of its own, and the user can close this
// window meanwhile (its close then saved the size and called the reload):
// after each box, what follows happens only while the window is still there.
bool still_open(const ReviewState& s) { return common::tk::window_open(s.win); }

void advance(ReviewState& s) {
    if (!still_open(s)) return;
    if (s.current + 1 < s.data.groups.size()) {
        show_group(s, s.current + 1);
        return;
    }
    common::tk::show_info("完了", "すべてのグループの確認が完了しました", s.win);
    if (still_open(s)) close_window(s);
}

void apply_selection(ReviewState& s) {
    std::vector<std::u32string> kept, removed;
    py::set removed_texts;
    const std::vector<ReviewMember>& group = shown_group(s);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (s.ticked[i]) {
            kept.push_back(common::to_u32(group[i].text));
        } else {
            removed.push_back(common::to_u32(group[i].text));
            removed_texts.add(group[i].text);
        }
    }
    if (kept.empty()) {
        common::tk::show_warning("警告", "1つ以上の単語を選択してください", s.win);
        return;
    }
    if (!removed.empty()) {
        if (!delete_texts(s, removed_texts)) return;
        s.data.skip.forget_sharing(check::make_set(std::move(removed)));
    }
    check::TextSet kept_set = check::make_set(std::move(kept));
    if (kept_set.size() > 1) s.data.skip.remember(kept_set);
    save_skip_list(s);
    advance(s);
}

void skip_group(ReviewState& s) {
    std::vector<std::u32string> texts;
    for (const ReviewMember& m : shown_group(s)) texts.push_back(common::to_u32(m.text));
    s.data.skip.remember(check::make_set(std::move(texts)));
    save_skip_list(s);
    advance(s);
}

struct ActionButton {
    const char* text;
    int width;
    const char* background;   // nullptr: the default
    void (*action)(ReviewState&);
};
const ActionButton kButtons[] = {
    {"選択を残して他を削除", 22, "#ccffcc", apply_selection},
    {"維持（スキップ）", 16, nullptr, skip_group},
    {"閉じる", 10, nullptr, close_window},
};

}  // namespace

void open_review_window(ReviewData data) {
    py::module_ tk = common::tk::tkinter();
    py::object app = data.app;
    const std::string title = "全件類似チェック — " + std::to_string(data.groups.size()) + " グループ検出";
    auto st = common::tk::open_window<ReviewState>(
        {app.attr("root"), title, py::getattr(app, "prefs_ledger", py::none()), "text_check", kDefaultGeometry});
    st->data = std::move(data);
    make_timer(*st, &ReviewState::refresh_timer, refresh);
    py::object win = st->win;

    st->header_label = tk.attr("Label")(win, "text"_a = "", "font"_a = py::make_tuple("", 11, "bold"), "name"_a = "header");
    st->header_label.attr("pack")("pady"_a = py::make_tuple(12, 2));
    tk.attr("Label")(win,
                     "text"_a = "残したい単語にチェックを付けて「選択を残して他を削除」（複数可）、またはそのまま「維持（スキップ）」\n"
                                "複数残した場合はそのグループが次回からスキップ対象になります。",
                     "font"_a = py::make_tuple("", 9), "foreground"_a = "gray", "justify"_a = "left")
        .attr("pack")("anchor"_a = "w", "padx"_a = 14, "pady"_a = py::make_tuple(0, 6));
    // The buttons are packed from the bottom before the list, so a short
    // window squeezes the list, never them.
    py::object buttons = tk.attr("Frame")(win);
    buttons.attr("pack")("side"_a = "bottom", "pady"_a = 12);
    for (const ActionButton& b : kButtons) {
        py::dict options("text"_a = b.text, "width"_a = b.width, "command"_a = common::tk::handler(st, b.action));
        if (b.background) options["background"] = b.background;
        tk.attr("Button")(buttons, **options).attr("pack")("side"_a = "left", "padx"_a = 6);
    }
    py::object group_lf = tk.attr("LabelFrame")(win, "text"_a = "類似単語一覧", "padx"_a = 10, "pady"_a = 8, "name"_a = "group");
    group_lf.attr("pack")("padx"_a = 14, "pady"_a = 5, "fill"_a = "both", "expand"_a = true);
    st->scrollbar = tk.attr("Scrollbar")(group_lf, "orient"_a = "vertical", "name"_a = "scroll",
                                         "command"_a = common::tk::handler(st, on_scrollbar));
    st->scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    st->canvas = tk.attr("Canvas")(group_lf, "highlightthickness"_a = 0, "name"_a = "members",
                                   "yscrollcommand"_a = common::tk::handler(st, on_yscroll));
    st->canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    st->canvas.attr("bind")("<Configure>", common::tk::handler(st, on_canvas_configure));
    std::weak_ptr<ReviewState> weak = st;
    common::tk::bind_wheel(win, [weak](py::object, int delta) -> py::object {
        auto s = weak.lock();
        const int units = common::tk::wheel_units(-delta);
        if (!s || units == 0) return py::none();
        s->canvas.attr("yview_scroll")(units, "units");
        refresh(*s);
        return py::none();
    });
    common::tk::on_close(*st, close_window);
    show_group(*st, 0);
    // At its default size the window is as wide as its instructions ask for
    // with the fonts at hand; a saved size stays as saved.
    if (st->default_size) {
        win.attr("update_idletasks")();
        common::tk::grow_default_size(win, kDefaultGeometry, win.attr("winfo_reqwidth")().cast<int>(), 0);
    }
}
