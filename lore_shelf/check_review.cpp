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
// so its members are shown on the pooled row list: every member has its tick
// from the start, but check buttons exist only for the members in and near
// the view.
#include "check_window.hpp"

#include "common/files.hpp"
#include "common/library.hpp"
#include "common/row_list.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;

namespace {

const char* const kDefaultGeometry = "640x520";

constexpr int kPadX = 5, kPadY = 3;

struct ReviewState : common::tk::WindowState {
    ReviewData data;
    std::size_t current = 0;
    py::object header_label;
    std::vector<char> ticked;   // per member of the group shown
    common::tk::RowList members;
    std::string tick_cmd;       // "<cmd> <slot>": a row's tick changed
    std::vector<SkipChange> pending_skip;   // decisions a failed write has not stored yet
};

const std::vector<ReviewMember>& shown_group(const ReviewState& s) { return s.data.groups[s.current]; }

// "★" star times, then "☆" 5 - star times, as text repetition counts:
// a count below 1 gives nothing (7 shows seven ★, -1 six ☆). A count is held
// to kMaxStarMarks so that an absurd rating cannot make a label of gigabytes.
constexpr long long kMaxStarMarks = 100;

std::string star_string(long long star) {
    const long long full = std::clamp(star, 0LL, kMaxStarMarks);
    const long long empty = std::clamp(5 - std::min(star, 5LL), 0LL, kMaxStarMarks);
    std::string out;
    for (long long k = 0; k < full; ++k) out += "★";
    for (long long k = 0; k < empty; ++k) out += "☆";
    return out;
}

py::str member_label(const ReviewMember& m) {
    return py::str("  ") + common::displayable(m.text) + py::str("　" + star_string(m.star));
}

py::dict check_options() { return py::dict("font"_a = common::tk::font(11), "anchor"_a = "w", "name"_a = "check"); }

// A member row: one check button and its variable (widgets[0], widgets[1]).
void make_member_row(ReviewState& s, common::tk::RowSlot& r) {
    py::module_ tk = common::tk::tkinter();
    py::object var = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = true);
    py::dict options = check_options();
    options["variable"] = var;
    options["command"] = s.tick_cmd + " " + std::to_string(common::tk::slot_number(s.members, r));
    py::object button = common::tk::checkbutton(r.frame, options);
    button.attr("pack")("fill"_a = "x", "padx"_a = kPadX, "pady"_a = kPadY);
    r.widgets = {button, var};
}

void fill_member_row(ReviewState& s, common::tk::RowSlot& r, long member) {
    r.widgets[0].attr("configure")("text"_a = member_label(shown_group(s)[static_cast<std::size_t>(member)]));
    r.widgets[1].attr("set")(s.ticked[static_cast<std::size_t>(member)] != 0);
}

void on_tick(ReviewState& s, py::args args) {
    const std::size_t slot = common::py_int(args[0]).cast<std::size_t>();
    if (slot >= s.members.slots.size()) return;
    const common::tk::RowSlot& r = s.members.slots[slot];
    if (r.item >= 0 && static_cast<std::size_t>(r.item) < s.ticked.size())
        s.ticked[static_cast<std::size_t>(r.item)] = common::truthy(r.widgets[1].attr("get")()) ? 1 : 0;
}

// The height of a member row with the fonts at hand.
int member_row_height(py::handle parent) {
    py::object probe = common::tk::checkbutton(parent, check_options());
    const int height = probe.attr("winfo_reqheight")().cast<int>() + 2 * kPadY;
    probe.attr("destroy")();
    return height;
}

void show_group(ReviewState& s, std::size_t idx) {
    s.current = idx;
    const std::size_t n = shown_group(s).size();
    s.header_label.attr("configure")("text"_a = "グループ " + std::to_string(idx + 1) + " / " +
                                             std::to_string(s.data.groups.size()) + "  ―  " + std::to_string(n) +
                                             " 件の類似単語");
    s.ticked.assign(n, 1);
    common::tk::row_list_set_count(s, s.members, static_cast<long>(n));
    common::tk::row_list_scroll_to(s, s.members, 0);
    common::tk::row_list_refresh(s, s.members);
}

// ---- decisions ------------------------------------------------------------------------

// Deletes from texts.json every element of the window's copy that bears one
// of `removed`. False after telling the user why nothing was deleted.
bool delete_texts(ReviewState& s, const py::set& removed) {
    const py::object json_file = s.data.app.attr("json_file");
    std::vector<lib::Change> changes;
    common::json::Value scratch;
    for (std::size_t i = 0; i < s.data.lines->size(); ++i) {
        const common::json::Value& element = s.data.lines->at(i, scratch);
        std::optional<py::str> text = lib::entry_text(element);
        if (text && removed.contains(*text))
            changes.push_back(lib::Change::remove(static_cast<Py_ssize_t>(i), common::json::to_py(element)));
    }
    if (changes.empty()) return true;
    std::optional<lib::Outcome> out = lib::apply_reporting(
        s.win, json_file, changes, "保存に失敗しました: ",
        [&] {
            // Another window changed those lines: the next try works on the
            // library as it is now.
            std::shared_ptr<const lib::Lines> fresh;
            if (common::error_text_of([&] {
                    common::tk::BusyCursor busy(s.win, common::tk::slow_file(json_file));
                    fresh = lib::read_lines(json_file);
                }))
                return std::string("もう一度お試しください。");
            s.data.lines = fresh;
            return std::string("今のライブラリを読み込み直しました。もう一度お試しください。");
        });
    if (!out) return false;
    s.data.lines = out->written;
    return true;
}

// Writes this decision, with any a failed write left pending, onto the skip
// list as the file holds it now; the window's copy follows the file written.
// Why `set` cannot be stored: a text UTF-8 cannot carry (a lone surrogate),
// named by its line in the library; nothing when it can be.
std::optional<std::string> unwritable(const ReviewState& s, const check::TextSet& set) {
    for (const std::u32string& text : set) {
        py::str str = common::from_u32(text);
        std::optional<std::string> why = common::error_text_of([&] { common::require_utf8(str, "セリフ"); });
        if (!why) continue;
        const std::string file = common::fspath(s.data.app.attr("json_file"));
        common::json::Value scratch;
        for (std::size_t i = 0; i < s.data.lines->size(); ++i) {
            std::optional<py::str> own = lib::entry_text(s.data.lines->at(i, scratch));
            if (own && own->equal(str))
                return common::error_text_of([&] { common::require_utf8(str, common::line_name(file, i + 1, str)); });
        }
        return why;
    }
    return std::nullopt;
}

void save_skip_list(ReviewState& s, SkipChange change) {
    // Such a group would make this save and every later one fail: it is
    // named and left out, the rest of the review goes on.
    if (change.remember)
        if (std::optional<std::string> why = unwritable(s, *change.remember)) {
            common::tk::report_error(s.win, "スキップリストの保存に失敗しました: ", *why);
            return;
        }
    s.pending_skip.push_back(std::move(change));
    check::SkipList written;
    if (!common::tk::run_reporting(s.win, "スキップリストの保存に失敗しました: ",
                                   [&] { written = update_skip_list(s.data.skip_file, s.pending_skip); }))
        return;
    s.data.skip = std::move(written);
    s.pending_skip.clear();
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
    SkipChange change;
    if (!removed.empty()) {
        if (!delete_texts(s, removed_texts)) return;
        change.forget = check::make_set(std::move(removed));
    }
    check::TextSet kept_set = check::make_set(std::move(kept));
    if (kept_set.size() > 1) change.remember = std::move(kept_set);
    save_skip_list(s, std::move(change));
    advance(s);
}

void skip_group(ReviewState& s) {
    std::vector<std::u32string> texts;
    for (const ReviewMember& m : shown_group(s)) texts.push_back(common::to_u32(m.text));
    SkipChange change;
    change.remember = check::make_set(std::move(texts));
    save_skip_list(s, std::move(change));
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
    py::object win = st->win;

    st->header_label = tk.attr("Label")(win, "text"_a = "", "font"_a = common::tk::font(11, "bold"), "name"_a = "header");
    st->header_label.attr("pack")("pady"_a = py::make_tuple(12, 2));
    tk.attr("Label")(win,
                     "text"_a = "残したい単語にチェックを付けて「選択を残して他を削除」（複数可）、またはそのまま「維持（スキップ）」\n"
                                "複数残した場合はそのグループが次回からスキップ対象になります。",
                     "font"_a = common::tk::font(9), "foreground"_a = "gray", "justify"_a = "left")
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
    st->tick_cmd = common::tk::tcl_command(*st, on_tick);
    common::tk::RowListSpec spec;
    spec.row_height = member_row_height(group_lf);
    spec.name = "members";
    common::tk::make_row_list(*st, &ReviewState::members, group_lf, spec, {make_member_row, fill_member_row});
    st->members.box.attr("pack")("fill"_a = "both", "expand"_a = true);
    // The wheel anywhere over the window scrolls the members.
    common::tk::bind_wheel(*st, win, [](ReviewState& s, int delta) {
        common::tk::row_list_scroll_units(s, s.members, common::tk::wheel_units(-delta));
    });
    common::tk::on_close(*st, close_window);
    show_group(*st, 0);
    // As wide as its instructions ask for with the fonts at hand.
    common::tk::set_min_size(win);
}
