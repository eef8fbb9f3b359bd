// The line library list window ("セリフライブラリ"): its layout, the row and
// rating filters, the edit and delete modes, loading the library and the
// count line. The rows themselves are in list_rows.cpp, the edit dialog in
// list_edit.cpp and the maintenance actions in list_actions.cpp.
#include "list_window.hpp"

#include "common/kana_row.hpp"
#include "common/library.hpp"
#include "common/library_news.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

using namespace pybind11::literals;

namespace list_window {

namespace {

namespace tkc = common::tk;
using list_model::kRowCount;
using common::kana::kFilterKeys;
using list_model::kStarCount;
using list_model::kStarValues;

const char* const kNormalHint = "単語を左クリックで直接入力欄に追加 / 右クリックでクリップボードにコピー";
const char* const kEditHint = "編集モードON: 単語をクリックして編集";
const char* const kDeleteHint = "削除モードON: 単語をクリックして選択 / 「選択セリフを削除」で一括削除";
const char* const kDeleteLabel = "選択セリフを削除";

bool is_on(py::handle var) { return common::truthy(var.attr("get")()); }

void show_filter_look(py::handle button, bool on, const char* on_colour) {
    button.attr("configure")("relief"_a = on ? "sunken" : "raised", "bg"_a = on ? on_colour : "white");
}

void set_row_filter(ListState& s, int i, bool on) {
    s.row_vars[i].attr("set")(on);
    show_filter_look(s.row_buttons[i], on, "lightblue");
}

// ---- loading ------------------------------------------------------------------

}  // namespace

// What the filters and the sort need of each element, as plain data, taken
// element by element (while the file is read, or from a library at hand),
// kept with the window's copy so that a library written later is worked out
// again only where its elements changed. The row of an initial is asked of
// the kana row lookup once per distinct initial; initials are numbered in order of
// appearance and ranked when the list is sorted.
class EntryKeys {
public:
    // Element i; i == 0 starts afresh.
    void add(std::size_t i, const common::json::Value& el) {
        if (i == 0) *this = EntryKeys();
        keys_.push_back(key_of(el));
    }

    // The key of one element (the table of initials grows).
    list_model::EntryKey key_of(const common::json::Value& el) {
        using Kind = common::json::Value::Kind;
        list_model::EntryKey k;
        if (el.kind != Kind::Object) return k;
        k.object = true;
        k.star = list_model::key_star(common::library::entry_star(el));
        // Missing, null, "" and anything that is not text: no usable initial.
        const common::json::Value* initial = el.get("initial");
        if (!initial || initial->kind != Kind::String || initial->s.empty()) return k;
        auto [at, added] = seen_.try_emplace(initial->s, static_cast<int>(initials_.size()));
        if (added) {
            const char32_t key = common::kana::kana_row_of(common::utf8_to_u32(initial->s));
            int row = list_model::kSymbolRow;
            for (int r = 0; r < list_model::kSymbolRow; ++r)
                if (key != 0 && common::utf8_to_u32(kFilterKeys[r]) == std::u32string(1, key)) row = r;
            initials_.push_back(&at->first);
            initial_rows_.push_back(row);
        }
        k.row = static_cast<std::int8_t>(initial_rows_[static_cast<std::size_t>(at->second)]);
        k.rank = at->second;
        return k;
    }

    // The keys of the elements added, by number of initial.
    const std::vector<list_model::EntryKey>& keys() const { return keys_; }
    void set_keys(std::vector<list_model::EntryKey> keys) { keys_ = std::move(keys); }
    void set_key(std::size_t i, const list_model::EntryKey& key) { keys_.at(i) = key; }

    // `keys` with their initials ranked by code point as Python compares
    // strings: UTF-8 bytes (a lone surrogate in its three-byte form too) sort
    // in code point order.
    std::vector<list_model::EntryKey> ranked(std::vector<list_model::EntryKey> keys) const {
        std::vector<int> order(initials_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) { return *initials_[a] < *initials_[b]; });
        std::vector<int> rank(initials_.size());
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int>(r);
        for (auto& k : keys)
            if (k.rank >= 0) k.rank = rank[k.rank];
        return keys;
    }

private:
    std::unordered_map<std::string, int> seen_;   // initial (UTF-8) -> its number in initials_
    std::vector<const std::string*> initials_;    // (the map's nodes stay where they are, also when it moves)
    std::vector<int> initial_rows_;
    std::vector<list_model::EntryKey> keys_;
};

namespace {

// The picks `picks` (positions in `before`) as positions in `now`: each on
// the element of `now` that holds its element as it was (`kept`, from
// kept_elements, else the same text found by its rank among the elements of
// that text, so a change above it or a line added elsewhere moves no pick
// to another line); a pick whose element changed or went is dropped.
std::vector<std::size_t> carried_picks(const common::library::Lines& before, const common::library::Lines& now,
                                       const std::vector<std::ptrdiff_t>& kept, const std::vector<std::size_t>& picks) {
    if (picks.empty()) return {};
    std::vector<std::ptrdiff_t> now_at(before.size(), -1);
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i] >= 0) now_at[static_cast<std::size_t>(kept[i])] = static_cast<std::ptrdiff_t>(i);
    std::vector<std::size_t> carried;
    for (std::size_t p : picks) {
        if (p >= before.size()) continue;
        if (now_at[p] >= 0) {
            carried.push_back(static_cast<std::size_t>(now_at[p]));
            continue;
        }
        std::size_t rank = 0;   // elements of the same text before it
        for (std::size_t j = 0; j < p; ++j) rank += before.same_text(j, before, p);
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (!now.same_text(i, before, p) || std::find(carried.begin(), carried.end(), i) != carried.end()) continue;
            if (rank-- == 0) {
                carried.push_back(i);
                break;
            }
        }
    }
    return carried;
}

void set_count_line(ListState& s) {
    s.count_label.attr("configure")("text"_a = "表示: " + std::to_string(s.filtered.size()) + " / 総単語数: " +
                                             std::to_string(s.lines->size()));
}

// ---- modes ------------------------------------------------------------------------

void update_mode_label(ListState& s) {
    const char* text = is_on(s.edit_mode_var) ? kEditHint : is_on(s.delete_mode_var) ? kDeleteHint : kNormalHint;
    s.mode_label.attr("configure")("text"_a = text);
}

// What leaving delete mode undoes: the picks, the delete button and the
// pick colours of the built rows.
void leave_delete_mode(ListState& s) {
    s.delete_selection.clear();
    update_delete_btn_state(s);
    s.delete_btn.attr("pack_forget")();
    refill_rows(s);
}

void on_delete_toggle(ListState& s) {
    if (is_on(s.delete_mode_var)) {
        s.edit_mode_var.attr("set")(false);
        s.delete_btn.attr("pack")("side"_a = "left", "padx"_a = 5, "before"_a = s.edit_check);
    } else {
        leave_delete_mode(s);
    }
    update_mode_label(s);
    // The delete button and the hint change the room the bar asks for.
    tkc::set_min_size(s.win);
}

// The two modes exclude each other in full: edit mode turns delete mode off
// with everything that belongs to it.
void on_edit_toggle(ListState& s) {
    if (is_on(s.edit_mode_var) && is_on(s.delete_mode_var)) {
        s.delete_mode_var.attr("set")(false);
        leave_delete_mode(s);
    }
    update_mode_label(s);
    tkc::set_min_size(s.win);
}

// ---- filters ----------------------------------------------------------------------

void toggle_filter(ListState& s, int row) {
    bool all_on = std::all_of(s.row_vars.begin(), s.row_vars.end(), [](const py::object& v) { return is_on(v); });
    if (all_on) {
        for (int i = 0; i < kRowCount; ++i) set_row_filter(s, i, i == row);
    } else {
        set_row_filter(s, row, !is_on(s.row_vars[row]));
    }
    load_list(s);
}

void toggle_star_filter(ListState& s, int i) {
    bool on = !is_on(s.star_vars[i]);
    s.star_vars[i].attr("set")(on);
    show_filter_look(s.star_buttons[i], on, "lightyellow");
    load_list(s);
}

void set_all_row_filters(ListState& s, bool on) {
    for (int i = 0; i < kRowCount; ++i) set_row_filter(s, i, on);
    load_list(s);
}

// ---- building ---------------------------------------------------------------------

using tkc::font;

void build_filter_bar(ListState& s) {
    py::module_ tk = tkc::tkinter();
    py::object bar = tk.attr("LabelFrame")(s.win, "text"_a = "フィルター（複数選択可）", "padx"_a = 10, "pady"_a = 5);
    bar.attr("pack")("padx"_a = 10, "pady"_a = 5, "fill"_a = "x");
    py::object content = tk.attr("Frame")(bar);
    content.attr("pack")("fill"_a = "x");
    py::object lines = tk.attr("Frame")(content);
    lines.attr("pack")("side"_a = "left");
    py::object select = tk.attr("Frame")(content);
    select.attr("pack")("side"_a = "left", "padx"_a = 10);
    py::object line_star = tk.attr("Frame")(lines), line1 = tk.attr("Frame")(lines), line2 = tk.attr("Frame")(lines);
    for (const py::object& line : {line_star, line1, line2}) line.attr("pack")("fill"_a = "x", "pady"_a = 2);

    for (int i = 0; i < kStarCount; ++i) {
        bool on = kStarValues[i] >= 3;
        s.star_vars[i] = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = on);
        s.star_buttons[i] = tk.attr("Button")(
            line_star, "text"_a = "☆" + std::to_string(kStarValues[i]), "width"_a = 5,
            "relief"_a = on ? "sunken" : "raised", "bg"_a = on ? "lightyellow" : "white",
            "command"_a = tkc::handler(s, [i](ListState& st) { toggle_star_filter(st, i); }));
        s.star_buttons[i].attr("pack")("side"_a = "left", "padx"_a = 2);
    }
    for (int i = 0; i < kRowCount; ++i) {
        s.row_vars[i] = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = true);
        s.row_buttons[i] = tk.attr("Button")(
            i < 6 ? line1 : line2, "text"_a = std::string(kFilterKeys[i]) + "行", "width"_a = 6, "relief"_a = "sunken",
            "bg"_a = "lightblue", "command"_a = tkc::handler(s, [i](ListState& st) { toggle_filter(st, i); }));
        s.row_buttons[i].attr("pack")("side"_a = "left", "padx"_a = 2);
    }
    tk.attr("Button")(select, "text"_a = "フィルタ全選択", "width"_a = 12,
                      "command"_a = tkc::handler(s, [](ListState& st) { set_all_row_filters(st, true); }))
        .attr("pack")("pady"_a = 2);
    tk.attr("Button")(select, "text"_a = "フィルタ全解除", "width"_a = 12,
                      "command"_a = tkc::handler(s, [](ListState& st) { set_all_row_filters(st, false); }))
        .attr("pack")("pady"_a = 2);
}

void fill_maintenance_bar(ListState& s, py::handle bar) {
    py::module_ tk = tkc::tkinter();
    s.mode_label = tk.attr("Label")(bar, "text"_a = kNormalHint, "font"_a = font(9), "fg"_a = "black", "name"_a = "mode");
    s.mode_label.attr("pack")("anchor"_a = "w", "padx"_a = 5, "pady"_a = py::make_tuple(2, 0));
    py::object buttons = tk.attr("Frame")(bar, "name"_a = "buttons");
    buttons.attr("pack")("fill"_a = "x");
    tk.attr("Checkbutton")(buttons, "text"_a = "削除モード", "variable"_a = s.delete_mode_var,
                           "command"_a = tkc::handler(s, on_delete_toggle), "name"_a = "delete_mode")
        .attr("pack")("side"_a = "left", "padx"_a = 10);
    // Shown only in delete mode, between the two check boxes.
    s.delete_btn = tk.attr("Button")(buttons, "text"_a = kDeleteLabel, "width"_a = 16, "bg"_a = "#ffcccc",
                                     "command"_a = tkc::handler(s, delete_selected_words), "name"_a = "delete_selected");
    s.edit_check = tk.attr("Checkbutton")(buttons, "text"_a = "編集モード", "variable"_a = s.edit_mode_var,
                                          "command"_a = tkc::handler(s, on_edit_toggle), "name"_a = "edit_mode");
    s.edit_check.attr("pack")("side"_a = "left", "padx"_a = 5);
    py::object delete_all = tk.attr("Button")(buttons, "text"_a = "全削除", "width"_a = 10, "bg"_a = "#ffcccc",
                                              "command"_a = tkc::handler(s, delete_all_texts));
    delete_all.attr("pack")("side"_a = "right", "padx"_a = 5);
    py::object export_btn = tk.attr("Button")(buttons, "text"_a = "エクスポート", "width"_a = 12, "bg"_a = "#d0e8ff",
                                              "command"_a = tkc::handler(s, export_texts));
    export_btn.attr("pack")("side"_a = "right", "padx"_a = 5);
    // The three act on the lines shown.
    for (const py::object& b : {s.delete_btn, delete_all, export_btn}) common::library::gate_clicks(s.view, b);
    tk.attr("Label")(bar, "text"_a = "☆0=除外  ☆3=デフォルト  ☆5=最優先  ★をクリックで変更（同じ☆で0にリセット）",
                     "font"_a = font(8), "fg"_a = "gray")
        .attr("pack")("anchor"_a = "w", "padx"_a = 5);
}

// The library windows this one opens, looked up on the shelf at click time;
// each gets this window's reload, and this window as parent where the action
// opens its dialogs and boxes over the window it came from.
struct WindowButton {
    const char* text;
    int width;
    const char* colour;
    const char* method;
    bool takes_parent;
};
const WindowButton kWindowButtons[] = {
    {"セリフ追加ウィンドウを開く", 25, "#ccffcc", "open_add_text_window", false},
    {"全件類似チェック", 18, "#ffe0cc", "show_similarity_check_window", true},
    {"全件置換", 18, "#e0d0ff", "show_replace_window", false},
};

void build_window_buttons(ListState& s) {
    py::module_ tk = tkc::tkinter();
    py::object frame = tk.attr("Frame")(s.win);
    frame.attr("pack")("side"_a = "bottom", "pady"_a = 10);
    for (const WindowButton& b : kWindowButtons) {
        std::string method = b.method;
        const bool takes_parent = b.takes_parent;
        tk.attr("Button")(frame, "text"_a = b.text, "width"_a = b.width, "bg"_a = b.colour,
                          "command"_a = tkc::handler(s, [method, takes_parent](ListState& st) {
                              if (takes_parent)
                                  st.shelf.attr(method.c_str())("reload_callback"_a = st.reload, "parent"_a = st.win);
                              else
                                  st.shelf.attr(method.c_str())("reload_callback"_a = st.reload);
                          }))
            .attr("pack")("side"_a = "left", "padx"_a = 5);
    }
}

// Another window of this copy wrote the library: the list shows it as
// written, with its filters, where its view was.
void on_library_written(ListState& s, std::shared_ptr<const common::library::Lines> written) {
    show_library(s, std::move(written), true);
}

// The reload handed to the windows this one opens: nothing to do when the
// list already shows exactly what the file holds (their write was announced
// and shown), else load_list.
void reload_if_changed(ListState& s) {
    if (!tkc::window_open(s.win)) return;
    bool current = false;
    common::error_text_of([&] { current = s.view.current(); });
    if (!current) load_list(s);
}

// The guard's view of the list and its reload: the file read again and shown
// with the filters, the picks it still holds and the view where it was.
std::shared_ptr<const common::library::Lines> shown_lines(const ListState& s) { return s.lines; }

bool reload_view(ListState& s) {
    if (!tkc::window_open(s.win)) return false;
    std::shared_ptr<const common::library::Lines> data;
    py::object path = s.app.attr("json_file");
    if (!tkc::run_reporting(py::none(), "読み込みに失敗しました: ", [&] {
            tkc::BusyCursor busy(s.win, tkc::slow_file(path));
            data = s.view.read(s.win);
        }))
        return false;
    return show_library(s, std::move(data), true);
}

void on_close(ListState& s) {
    tkc::close_saving_geometry(s.win, py::getattr(s.app, "prefs_ledger", py::none()), "text_list");
}

void show_text_list_window(py::object self) {
    py::module_ tk = tkc::tkinter();
    py::object app = self.attr("app");
    auto st = tkc::open_window<ListState>(
        {app.attr("root"), "セリフライブラリ", py::getattr(app, "prefs_ledger", py::none()), "text_list", "960x620"});
    st->shelf = self;
    st->app = app;
    st->reload = tkc::handler(st, reload_if_changed);
    common::library::keep_view_current(*st, &ListState::view, app.attr("json_file"), shown_lines, reload_view);
    py::object win = st->win;

    tk.attr("Label")(win, "text"_a = "セリフライブラリ", "font"_a = font(11, "bold")).attr("pack")("pady"_a = 10);
    st->delete_mode_var = tk.attr("BooleanVar")("master"_a = win, "value"_a = false);
    st->edit_mode_var = tk.attr("BooleanVar")("master"_a = win, "value"_a = false);
    build_filter_bar(*st);
    py::object maintenance = tk.attr("LabelFrame")(win, "text"_a = "メンテナンス", "padx"_a = 10, "pady"_a = 5,
                                                   "name"_a = "maintenance");
    maintenance.attr("pack")("padx"_a = 10, "pady"_a = 5, "fill"_a = "x");

    fill_maintenance_bar(*st, maintenance);
    // The line of window buttons and the count line are packed from the
    // bottom before the list, so a short window squeezes the list, never them.
    build_window_buttons(*st);
    st->count_label = tk.attr("Label")(win, "text"_a = "", "font"_a = font(9), "name"_a = "count");
    st->count_label.attr("pack")("side"_a = "bottom", "pady"_a = 5);

    py::object list_frame = tk.attr("Frame")(win, "name"_a = "list_frame");
    list_frame.attr("pack")("padx"_a = 10, "pady"_a = 5, "fill"_a = "both", "expand"_a = true);
    build_rows(*st, list_frame);
    tkc::on_close(*st, on_close);
    load_list(*st);
    common::library::follow_writes(*st, app.attr("json_file"), on_library_written);
    tkc::set_min_size(win);
}

}  // namespace

void update_delete_btn_state(ListState& s) {
    std::size_t n = s.delete_selection.size();
    std::string text = n ? std::string(kDeleteLabel) + " (" + std::to_string(n) + "件)" : kDeleteLabel;
    s.delete_btn.attr("configure")("text"_a = text);
}

bool load_list(ListState& s) { return show_library(s, nullptr); }

std::string reload_after_gone(ListState& s) { return load_list(s) ? "一覧を読み込み直しました。" : ""; }

void rekey(ListState& s, std::size_t pos) {
    if (!s.keys || s.keys->keys().size() != s.lines->size() || pos >= s.lines->size()) return;
    s.keys->set_key(pos, s.keys->key_of(s.lines->element(pos)));
}

bool show_library(ListState& s, std::shared_ptr<const common::library::Lines> written, bool keep_view) {
    // A reload asked for after the window closed (by another window, or at
    // the end of an action whose question stayed open while it closed).
    if (!tkc::window_open(s.win)) return false;
    // Everything is worked out first and taken over at the end, so a failure
    // leaves the list as it was.
    std::shared_ptr<const common::library::Lines> data;
    std::shared_ptr<EntryKeys> keys = s.keys;
    std::vector<list_model::EntryKey> next;
    std::vector<std::size_t> shown, picks;
    bool read = tkc::run_reporting(py::none(), "読み込みに失敗しました: ", [&] {
        if (written && keys && keys->keys().size() == s.lines->size()) {
            // The elements the write left as they were keep their keys.
            data = written;
            const std::vector<std::ptrdiff_t> kept = common::library::kept_elements(*data, *s.lines);
            next.reserve(data->size());
            common::json::Value scratch;
            for (std::size_t i = 0; i < data->size(); ++i)
                next.push_back(kept[i] >= 0 ? keys->keys()[static_cast<std::size_t>(kept[i])]
                                            : keys->key_of(data->at(i, scratch)));
            // A view kept in place keeps what was picked in it.
            if (keep_view) picks = carried_picks(*s.lines, *data, kept, s.delete_selection);
        } else {
            auto fresh = std::make_shared<EntryKeys>();
            auto add = [&fresh](std::size_t i, const common::json::Value& el) { fresh->add(i, el); };
            if (written) {
                data = written;
                data->each(add);
            } else {
                tkc::BusyCursor busy(s.win, tkc::slow_file(s.app.attr("json_file")));
                data = s.view.read(s.win, add);
            }
            next = fresh->keys();
            keys = std::move(fresh);
        }
        std::array<bool, kRowCount> rows_on{};
        std::array<bool, kStarCount> stars_on{};
        for (int i = 0; i < kRowCount; ++i) rows_on[i] = is_on(s.row_vars[i]);
        for (int i = 0; i < kStarCount; ++i) stars_on[i] = is_on(s.star_vars[i]);
        shown = list_model::filter_and_sort(keys->ranked(next), rows_on, stars_on);
    });
    if (!read) return false;
    s.lines = std::move(data);
    keys->set_keys(std::move(next));
    s.keys = std::move(keys);
    s.filtered = std::move(shown);
    // Picks name elements of the previous load: those carried over above now
    // name the same elements of this one.
    s.delete_selection = std::move(picks);
    update_delete_btn_state(s);
    show_rows(s, keep_view);
    set_count_line(s);
    common::library::shown_anew(s, s.view);
    return true;
}

}  // namespace list_window

void define_list_window(LoreShelfClass& cls) {
    cls.def("show_text_list_window", &list_window::show_text_list_window,
            "Opens a new line library list window (several may be open at once).");
}
