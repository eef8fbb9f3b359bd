// The line library list window ("セリフライブラリ"): its layout, the row and
// rating filters, the edit and delete modes, loading the library and the
// count line. The rows themselves are in list_rows.cpp, the edit dialog in
// list_edit.cpp and the maintenance actions in list_actions.cpp.
#include "list_window.hpp"

#include "common/library.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

using namespace pybind11::literals;

namespace list_window {

namespace {

namespace tkc = common::tk;
using list_model::kRowCount;
using list_model::kRowKeys;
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

// What the filters and the sort need of each element, as plain data, taken
// element by element (while the file is read, or from a library at hand).
// The row of an initial is asked of get_kana_row once per distinct initial.
class EntryKeys {
public:
    // Element i; i == 0 starts afresh.
    void add(std::size_t i, const common::json::Value& el) {
        using Kind = common::json::Value::Kind;
        if (i == 0) *this = EntryKeys();
        list_model::EntryKey& k = keys_.emplace_back();
        if (el.kind != Kind::Object) return;
        k.object = true;
        k.star = common::library::entry_star(el);
        // Missing, null, "" and anything that is not text: no usable initial.
        const common::json::Value* initial = el.get("initial");
        if (!initial || initial->kind != Kind::String || initial->s.empty()) return;
        auto [at, added] = seen_.try_emplace(initial->s, static_cast<int>(initials_.size()));
        if (added) {
            if (get_kana_row_.is_none()) get_kana_row_ = py::module_::import("lore_shelf").attr("get_kana_row");
            py::object key = get_kana_row_(common::json::to_py(*initial));
            int row = list_model::kSymbolRow;
            for (int r = 0; r < list_model::kSymbolRow; ++r)
                if (py::str(kRowKeys[r]).equal(key)) row = r;
            initials_.push_back(&at->first);
            initial_rows_.push_back(row);
        }
        k.row = initial_rows_[static_cast<std::size_t>(at->second)];
        k.rank = at->second;   // numbered in order of appearance; ranked in take()
    }

    // The keys of the elements added, the initials ranked by code point as
    // Python compares strings: UTF-8 bytes (a lone surrogate in its
    // three-byte form too) sort in code point order.
    std::vector<list_model::EntryKey> take() {
        std::vector<int> order(initials_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [this](int a, int b) { return *initials_[a] < *initials_[b]; });
        std::vector<int> rank(initials_.size());
        for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int>(r);
        for (auto& k : keys_)
            if (k.rank >= 0) k.rank = rank[k.rank];
        return std::move(keys_);
    }

private:
    py::object get_kana_row_ = py::none();
    std::unordered_map<std::string, int> seen_;   // initial (UTF-8) -> its number in initials_
    std::vector<const std::string*> initials_;    // (the map's nodes stay where they are)
    std::vector<int> initial_rows_;
    std::vector<list_model::EntryKey> keys_;
};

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
}

// The two modes exclude each other in full: edit mode turns delete mode off
// with everything that belongs to it.
void on_edit_toggle(ListState& s) {
    if (is_on(s.edit_mode_var) && is_on(s.delete_mode_var)) {
        s.delete_mode_var.attr("set")(false);
        leave_delete_mode(s);
    }
    update_mode_label(s);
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
            i < 6 ? line1 : line2, "text"_a = std::string(kRowKeys[i]) + "行", "width"_a = 6, "relief"_a = "sunken",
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
    tk.attr("Button")(buttons, "text"_a = "全削除", "width"_a = 10, "bg"_a = "#ffcccc",
                      "command"_a = tkc::handler(s, delete_all_texts))
        .attr("pack")("side"_a = "right", "padx"_a = 5);
    tk.attr("Button")(buttons, "text"_a = "エクスポート", "width"_a = 12, "bg"_a = "#d0e8ff",
                      "command"_a = tkc::handler(s, export_texts))
        .attr("pack")("side"_a = "right", "padx"_a = 5);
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
    st->reload = tkc::handler(st, load_list);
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
}

}  // namespace

void update_delete_btn_state(ListState& s) {
    std::size_t n = s.delete_selection.size();
    std::string text = n ? std::string(kDeleteLabel) + " (" + std::to_string(n) + "件)" : kDeleteLabel;
    s.delete_btn.attr("configure")("text"_a = text);
}

void load_list(ListState& s) { show_library(s, nullptr); }

void show_library(ListState& s, std::shared_ptr<const common::library::Lines> written) {
    // A reload asked for after the window closed (by another window, or at
    // the end of an action whose question stayed open while it closed).
    if (!tkc::window_open(s.win)) return;
    // Everything is worked out first and taken over at the end, so a failure
    // leaves the list as it was.
    std::shared_ptr<const common::library::Lines> data;
    std::vector<std::size_t> shown;
    bool read = run_reporting("読み込みに失敗しました: ", py::none(), [&] {
        EntryKeys keys;
        auto add = [&keys](std::size_t i, const common::json::Value& el) { keys.add(i, el); };
        if (written) {
            data = written;
            data->each(add);
        } else {
            tkc::BusyCursor busy(s.win, tkc::slow_file(s.app.attr("json_file")));
            data = common::library::read_lines(s.app.attr("json_file"), add);
        }
        std::array<bool, kRowCount> rows_on{};
        std::array<bool, kStarCount> stars_on{};
        for (int i = 0; i < kRowCount; ++i) rows_on[i] = is_on(s.row_vars[i]);
        for (int i = 0; i < kStarCount; ++i) stars_on[i] = is_on(s.star_vars[i]);
        shown = list_model::filter_and_sort(keys.take(), rows_on, stars_on);
    });
    if (!read) return;
    s.lines = std::move(data);
    s.filtered = std::move(shown);
    // Picks name elements of the previous load.
    s.delete_selection.clear();
    update_delete_btn_state(s);
    show_rows(s);
    set_count_line(s);
}

}  // namespace list_window

void define_list_window(LoreShelfClass& cls) {
    cls.def("show_text_list_window", &list_window::show_text_list_window,
            "Opens a new line library list window (several may be open at once).");
}
