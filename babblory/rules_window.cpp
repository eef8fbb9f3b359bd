// The replacement rules window ("文字置換設定") and the writer of
// replacements.txt: one fixed row per name tag, any number of custom rules,
// saved when the window closes, before each generation and after a preset
// refresh. Each save holds the file's lock, reads the file again and merges
// the window's rules into it (rules_file.hpp), so a rule another running copy
// of the application added or changed meanwhile is kept.
//
// The custom rules are plain data (`ReplaceState::rules`) shown by the pooled
// row list: a few rows of widgets filled again as the view moves, so any
// number of rules opens at once. Whatever changes a row's widget (typing, the
// menu, the check box, the wheel) goes into its rule at once through a trace
// on the widget's variable, so a row filled again never loses an edit.
#include "app.hpp"
#include "behaviour.hpp"
#include "rules_file.hpp"

#include "common/files.hpp"
#include "common/row_list.hpp"
#include "common/tk.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace pybind11::literals;
using behaviour::truthy;

namespace {

const char* const kRowBg = "#fff8f0";
const char* const kDefaultGeometry = "640x560";

bool is_fixed_key(py::handle text) {
    for (const char* key : common::kNameTags)
        if (py::str(key).equal(text)) return true;
    return false;
}

struct FixedRow {
    std::string tag;
    py::object to_entry, enabled_var;
};

// A custom rule as the window holds it.
struct CustomRule {
    std::u32string source, target;
    bool enabled = true;
    std::u32string probability = U"100%";   // as its menu shows it
    // The rule of `ReplaceState::read` this row was shown from, or -1 for a
    // rule added here: what a save tells this window's edits apart by.
    long origin = -1;
};

// The widgets and variables of one pool row, by slot.
struct RowWidgets {
    py::object source_entry, target_entry, menu, check;
    // The row's variables, kept so that they live as long as the row; their
    // Tcl names, in the order of Field.
    py::object vars[4];
    std::string names[4];
};
enum Field { kSource, kTarget, kProbability, kEnabled };

// The rules' columns, left to right. Every row (the headings, the fixed
// rows, the custom rules' pool rows) is a grid of these columns at the same
// widths, each widget centred in its column, so that every heading stands
// over its column whatever the fonts make of each widget.
enum Column { kColSource, kColArrow, kColTarget, kColProbability, kColEnabled, kColDelete, kColumnCount };
constexpr int kCellPad = 5;   // px left and right of each widget, but the arrow's

struct Columns {
    int width[kColumnCount] = {};   // px, the padding included
    int row_height = 0;             // a custom rule's row (px)
};

struct ReplaceState : common::tk::WindowState {
    py::object app;
    // Why replacements.txt could not be read when the window opened; while
    // set, the file is replaced only after the user agrees (and a copy of it
    // is kept), since the rows then do not hold what the file holds.
    std::string unreadable;
    std::vector<FixedRow> fixed_entries;
    std::vector<CustomRule> rules;        // the custom rules, in row order
    common::tk::RowList list;
    std::vector<RowWidgets> widgets;      // one per pool row
    Columns columns;                      // the rows' columns, the same in every row
    // The rows' Tcl commands, each taking the pool slot it serves.
    std::string edit_cmd, delete_cmd, wheel_cmd;
    bool filling = false;                 // a fill sets the row variables: not an edit
    // The rules as the window read them when it opened, then as it last
    // wrote them: what a save compares the rows and the file against.
    rules_file::Rules read;
};

enum class SaveResult { Saved, Failed, Refused, Declined };

struct SaveOutcome {
    SaveResult result;
    std::string message;  // the reason, for Failed and Refused
};

// int() of a probability field the plain reading does not take, in decimal
// digits, or nothing when int() refuses it.
std::optional<std::string> int_text(const std::u32string& text) {
    try {
        return common::to_str(common::py_int(common::from_u32(text)));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        return std::nullopt;
    }
}

// The rules the file holds now (none when it is missing, or when `parse` is
// false: only whether it can be read is asked), and why it cannot be read as
// text.
struct FileRules {
    rules_file::Rules rules;
    std::optional<std::string> error;        // any failure to read, a missing file included
    std::optional<std::string> unreadable;   // the file is there but cannot be read
};
FileRules read_rules(py::handle path, bool parse = true) {
    FileRules out;
    py::str text;
    try {
        text = common::read_text(path);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        out.error = common::error_text(e.value());
        if (!e.matches(PyExc_FileNotFoundError)) out.unreadable = out.error;
        out.rules = rules_file::split({});
        return out;
    }
    if (parse) out.rules = rules_file::split(rules_file::parse(common::to_u32(text), int_text));
    return out;
}

// The rules as the engine's load_all_replacements() gives them, (source,
// replacement, enabled, probability) per line in file order, split into the
// window's name tags and custom rules.
rules_file::Rules engine_rules(py::handle app) {
    std::vector<rules_file::Rule> lines;
    for (py::handle item : py::list(app.attr("text_gen").attr("load_all_replacements")())) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(item);
        if (t.size() < 4) continue;
        rules_file::Rule rule;
        rule.source = common::to_u32(py::str(t[0]));
        rule.target = common::to_u32(py::str(t[1]));
        rule.enabled = truthy(t[2]);
        rule.probability = common::to_str(common::py_int(t[3]));
        lines.push_back(std::move(rule));
    }
    return rules_file::split(lines);
}

// Before the first write over a file that could not be read: asks the user,
// and keeps a copy of the old file. Declined when the user says no.
std::optional<SaveOutcome> confirm_replacing(ReplaceState& s) {
    if (s.unreadable.empty()) return std::nullopt;
    if (!common::tk::ask_yes_no("確認",
                                "置換ルールファイルを読み込めなかったため、保存するとファイルの内容が置き換わります。\n"
                                "元のファイルを控えとして残してから保存しますか？",
                                s.win, "no"))
        return SaveOutcome{SaveResult::Declined, "読み込めなかった置換ルールファイルは上書きしません"};
    try {
        py::object path = s.app.attr("replacements_file");
        if (common::path_exists(path)) {
            std::string copy = common::keep_copy_aside(path);
            common::console("読み込めなかった置換ルールファイルを残しました: " + copy);
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return SaveOutcome{SaveResult::Failed, "元のファイルの控えを残せないため保存しません: " + common::error_text(e.value())};
    }
    s.unreadable.clear();
    return std::nullopt;
}

// The whole number of a probability as its menu shows it ("50%"), in
// decimal digits: int() of the text without its trailing "%" signs, which
// raises ValueError for text that is no whole number.
std::string percent_text(const std::u32string& shown) {
    std::u32string digits = shown;
    while (!digits.empty() && digits.back() == U'%') digits.pop_back();
    if (std::optional<std::string> plain = rules_file::plain_int(digits)) return *plain;
    return common::to_str(behaviour::percent_value(common::from_u32(shown)));
}

// A custom rule as the file holds it; raises ValueError for a probability
// that is no whole number.
rules_file::Rule as_rule(const CustomRule& rule) {
    rules_file::Rule r;
    r.source = rule.source;
    r.target = rule.target;
    r.enabled = rule.enabled;
    r.probability = percent_text(rule.probability);
    return r;
}

// The rows as rules, with the rule read each custom rule was shown from;
// text the file cannot carry gives the reason instead.
std::optional<std::string> rows_as_rules(ReplaceState& s, rules_file::Rules& out, std::vector<long>& origin) {
    auto check = [](const std::u32string& source, const std::u32string& target) -> std::optional<std::string> {
        if (auto why = rules_file::unsafe_text(source, target))
            return "「" + common::utf8(source) + "」→「" + common::utf8(target) + "」に保存できない文字（" + *why +
                   "）が含まれています";
        return std::nullopt;
    };
    for (const auto& row : s.fixed_entries) {
        rules_file::Rule r;
        r.source = common::u32(row.tag);
        r.target = common::to_u32(row.to_entry.attr("get")());
        r.enabled = truthy(row.enabled_var.attr("get")());
        if (auto why = check(r.source, r.target)) return why;
        out.fixed.push_back(std::move(r));
    }
    for (const CustomRule& rule : s.rules) {
        rules_file::Rule r = as_rule(rule);
        if (!r.source.empty())
            if (auto why = check(r.source, r.target)) return why;
        out.custom.push_back(std::move(r));
        origin.push_back(rule.origin);
    }
    return std::nullopt;
}

// The rules the window now stands on are those it shows: each row is its
// own rule read.
void take_as_read(ReplaceState& s, rules_file::Rules shown) {
    s.read = std::move(shown);
    for (std::size_t k = 0; k < s.rules.size(); ++k) s.rules[k].origin = static_cast<long>(k);
}

// Writes the rows into the file as it is now, under its lock: the rules
// merged as rules_file::merge says, the whole file in one step (the old file
// stays when anything fails). Text the format cannot carry is refused
// instead of being written in a form that reads back differently. A file
// that cannot be read is replaced only after the user agrees (and a copy of
// it is kept), as it may hold rules this window cannot see.
SaveOutcome write_rules(ReplaceState& s) {
    try {
        rules_file::Rules window;
        std::vector<long> origin;
        if (auto why = rows_as_rules(s, window, origin)) return {SaveResult::Refused, *why};
        py::object path = s.app.attr("replacements_file");
        while (true) {
            const bool agreed = !s.unreadable.empty();
            if (auto refused = confirm_replacing(s)) return *refused;
            std::optional<std::string> unreadable;
            {
                common::FileLock lock(path);
                FileRules now = read_rules(path);
                if (!now.unreadable || agreed) {
                    // A file that is gone or replaced unread holds no deletion
                    // of another copy: every rule the window shows is written.
                    const rules_file::Rules& base = now.error ? s.read : now.rules;
                    rules_file::Rules merged = rules_file::merge(s.read, window, origin, base);
                    common::atomic_write_text(path, common::from_u32(rules_file::format(merged)));
                    take_as_read(s, std::move(window));
                    return {SaveResult::Saved, ""};
                }
                unreadable = now.unreadable;
            }
            // Became unreadable since the window read it: ask, outside the lock.
            s.unreadable = *unreadable;
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return {SaveResult::Failed, common::error_text(e.value())};
    }
}

// save_rules (before each generation, after a preset refresh): a failed
// write or text the file cannot carry goes to the console and is shown to
// the user over the rules window, since those rules stay unsaved.
void save_rules(ReplaceState& s) {
    SaveOutcome out = write_rules(s);
    if (out.result == SaveResult::Saved || out.result == SaveResult::Declined) return;
    common::console("置換ルールの保存に失敗しました: " + out.message);
    if (out.result == SaveResult::Refused)
        common::tk::show_error("エラー", "置換ルールを保存できません: " + out.message, s.win);
    else
        common::tk::show_error("エラー", "置換ルールの保存に失敗しました: " + out.message, s.win);
}

// Wheel over a probability menu: ±10, kept within 0..100.
// The file may hold any whole number, however large: the sum is clamped
// before it is narrowed.
void on_prob_scroll(py::handle var, int delta) {
    py::object sum = behaviour::percent_value(var.attr("get")()) + py::int_(delta > 0 ? 10 : -10);
    long long value = 0;
    if (sum > py::int_(100))
        value = 100;
    else if (sum > py::int_(0))
        value = sum.cast<long long>();
    var.attr("set")(std::to_string(value) + "%");
}

// The pool slot a row command names, and the rule it shows (-1: none).
long rule_of_slot(ReplaceState& s, const py::args& args, std::size_t& slot) {
    if (args.size() < 1) return -1;
    std::optional<long long> k = common::try_int(args[0]);
    if (!k || *k < 0 || static_cast<std::size_t>(*k) >= s.list.slots.size() ||
        static_cast<std::size_t>(*k) >= s.widgets.size())
        return -1;
    slot = static_cast<std::size_t>(*k);
    const long item = s.list.slots[slot].item;
    return item >= 0 && static_cast<std::size_t>(item) < s.rules.size() ? item : -1;
}

// "<edit_cmd> <slot> <field> ...": a row variable was written; its rule
// takes the value (unless a fill is showing another rule).
void on_edit(ReplaceState& s, py::args args) {
    if (s.filling || args.size() < 2) return;
    std::size_t slot = 0;
    const long item = rule_of_slot(s, args, slot);
    std::optional<long long> field = common::try_int(args[1]);
    if (item < 0 || !field || *field < kSource || *field > kEnabled) return;
    RowWidgets& w = s.widgets[slot];
    CustomRule& rule = s.rules[static_cast<std::size_t>(item)];
    py::object value = w.vars[*field].attr("get")();
    switch (static_cast<Field>(*field)) {
        case kSource: rule.source = common::to_u32(py::str(value)); break;
        case kTarget: rule.target = common::to_u32(py::str(value)); break;
        case kProbability: rule.probability = common::to_u32(py::str(value)); break;
        case kEnabled: rule.enabled = truthy(value); break;
    }
}

// Moves the keyboard focus out of the rows, before they show other rules:
// typing never lands in a rule the user did not pick.
void unfocus_rows(ReplaceState& s) {
    py::object focus = s.win.attr("focus_get")();
    if (focus.is_none()) return;
    const std::string path = common::tk::widget_path(focus);
    const std::string view = common::tk::widget_path(s.list.view);
    if (path.rfind(view + ".", 0) == 0) s.list.view.attr("focus_set")();
}

// The rules were added, deleted or replaced: every row is filled again.
void rules_changed(ReplaceState& s) {
    unfocus_rows(s);
    common::tk::row_list_set_count(s, s.list, static_cast<long>(s.rules.size()));
}

// "<delete_cmd> <slot>": the row's "削除" button. The file is not written now.
void on_delete(ReplaceState& s, py::args args) {
    std::size_t slot = 0;
    const long item = rule_of_slot(s, args, slot);
    if (item < 0) return;
    s.rules.erase(s.rules.begin() + item);
    rules_changed(s);
}

// "<wheel_cmd> <slot> <delta>": the wheel over the row's probability menu
// steps the probability (through the variable, so the rule follows) and
// does not scroll the list.
py::object on_wheel(ReplaceState& s, py::args args) {
    std::size_t slot = 0;
    if (args.size() < 2 || rule_of_slot(s, args, slot) < 0) return py::str("break");
    std::optional<long long> delta = common::try_int(args[1]);
    if (delta) on_prob_scroll(s.widgets[slot].vars[kProbability], static_cast<int>(*delta));
    return py::str("break");
}

// The heading of a column, made in `parent` (not placed).
py::object header_label(py::handle parent, Column column) {
    static const char* const kHeadings[kColumnCount] = {"元文字", "→", "置換文字", "確率", "有効", "削除"};
    return common::tk::tkinter().attr("Label")(parent, "text"_a = kHeadings[column], "font"_a = common::tk::font(10, "bold"));
}

// `widget` in its column of its row's grid (row 0), centred.
void put(py::handle widget, Column column) {
    widget.attr("grid")("row"_a = 0, "column"_a = static_cast<int>(column), "padx"_a = column == kColArrow ? 0 : kCellPad);
}

// The columns' widths in the grid of `row`, its cells kept to the left and
// centred from top to bottom.
void set_columns(py::handle row, const Columns& columns) {
    for (int c = 0; c < kColumnCount; ++c) row.attr("grid_columnconfigure")(c, "minsize"_a = columns.width[c]);
    row.attr("grid_anchor")("w");
}

// A pool row: the widgets of one custom rule, their variables traced into
// the rule the row shows, the wheel over the menu and the "削除" button
// naming the row's slot.
void make_row(ReplaceState& s, common::tk::RowSlot& r) {
    py::module_ tk = common::tk::tkinter();
    const std::string slot = " " + std::to_string(common::tk::slot_number(s.list, r));
    RowWidgets w;
    for (int f : {kSource, kTarget, kProbability})
        w.vars[f] = tk.attr("StringVar")("master"_a = s.win, "value"_a = f == kProbability ? "100%" : "");
    w.vars[kEnabled] = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = true);
    for (int f = 0; f < 4; ++f) w.names[f] = common::to_str(w.vars[f]);
    set_columns(r.frame, s.columns);
    w.source_entry = tk.attr("Entry")(r.frame, "width"_a = 22, "textvariable"_a = w.vars[kSource], "name"_a = "source");
    put(w.source_entry, kColSource);
    put(tk.attr("Label")(r.frame, "text"_a = "→", "width"_a = 3), kColArrow);
    w.target_entry = tk.attr("Entry")(r.frame, "width"_a = 25, "textvariable"_a = w.vars[kTarget], "name"_a = "target");
    put(w.target_entry, kColTarget);
    w.menu = tk.attr("OptionMenu")(r.frame, w.vars[kProbability], *kit::percent_values());
    w.menu.attr("config")("width"_a = 5);
    put(w.menu, kColProbability);
    w.check = common::tk::checkbutton(r.frame, py::dict("text"_a = "有効", "variable"_a = w.vars[kEnabled]));
    put(w.check, kColEnabled);
    put(tk.attr("Button")(r.frame, "text"_a = "削除", "width"_a = 6, "name"_a = "delete", "command"_a = s.delete_cmd + slot),
        kColDelete);

    py::object tcl = w.menu.attr("tk");
    for (int f = 0; f < 4; ++f)
        tcl.attr("call")("trace", "add", "variable", w.names[f], "write", s.edit_cmd + slot + " " + std::to_string(f));
    const std::string menu = common::tk::widget_path(w.menu);
    for (const auto& [event, delta] : {std::pair<const char*, const char*>{"<MouseWheel>", "%D"},
                                       {"<Button-4>", "120"}, {"<Button-5>", "-120"}})
        tcl.attr("call")("bind", menu, event, "if {[" + s.wheel_cmd + slot + " " + delta + "] eq \"break\"} break");
    r.widgets = {w.source_entry, w.target_entry, w.menu, w.check};
    // s.widgets[k] belongs to pool row k: a row the list dropped after its
    // make (its error) leaves no entry behind.
    s.widgets.resize(common::tk::slot_number(s.list, r));
    s.widgets.push_back(std::move(w));
}

// Pool row `r` now shows rule `i`: its four variables set, the traces
// holding still. A row that had the keyboard focus hands it to the view, so
// typing never lands in a rule the user did not pick.
void fill_row(ReplaceState& s, common::tk::RowSlot& r, long i) {
    RowWidgets& w = s.widgets[common::tk::slot_number(s.list, r)];
    const CustomRule& rule = s.rules[static_cast<std::size_t>(i)];
    py::object tcl = w.menu.attr("tk");
    if (r.item != i && r.item >= 0 && common::to_str(tcl.attr("call")("focus")).rfind(r.path + ".", 0) == 0)
        s.list.view.attr("focus_set")();
    struct Filling {
        bool& flag;
        ~Filling() { flag = false; }
    } filling{s.filling = true};
    tcl.attr("call")("set", w.names[kSource], common::from_u32(rule.source));
    tcl.attr("call")("set", w.names[kTarget], common::from_u32(rule.target));
    tcl.attr("call")("set", w.names[kProbability], common::from_u32(rule.probability));
    tcl.attr("call")("set", w.names[kEnabled], rule.enabled ? 1 : 0);
}

// The columns' widths and a custom rule's row height with the fonts at
// hand: each column as wide as the widest of its heading and its widgets
// (a custom rule's, which the fixed rows share), measured on widgets made
// once and dropped.
Columns measure_columns(ReplaceState& s) {
    py::module_ tk = common::tk::tkinter();
    py::object probe = tk.attr("Frame")(s.win);
    py::object var = tk.attr("StringVar")("master"_a = s.win, "value"_a = "100%");
    py::object menu = tk.attr("OptionMenu")(probe, var, *kit::percent_values());
    menu.attr("config")("width"_a = 5);
    const py::object cells[kColumnCount] = {
        tk.attr("Entry")(probe, "width"_a = 22),
        tk.attr("Label")(probe, "text"_a = "→", "width"_a = 3),
        tk.attr("Entry")(probe, "width"_a = 25),
        menu,
        common::tk::checkbutton(probe, py::dict("text"_a = "有効")),
        tk.attr("Button")(probe, "text"_a = "削除", "width"_a = 6),
    };
    Columns columns;
    for (int c = 0; c < kColumnCount; ++c) {
        const py::object heading = header_label(probe, static_cast<Column>(c));
        const int widest = std::max(cells[c].attr("winfo_reqwidth")().cast<int>(), heading.attr("winfo_reqwidth")().cast<int>());
        columns.width[c] = widest + (c == kColArrow ? 0 : 2 * kCellPad);
        columns.row_height = std::max(columns.row_height, cells[c].attr("winfo_reqheight")().cast<int>());
    }
    probe.attr("destroy")();
    return columns;
}

// "ルールを追加": an empty rule, on, "100%", below the last one, scrolled into view.
void add_rule(ReplaceState& s) {
    s.rules.push_back(CustomRule{});
    rules_changed(s);
    common::tk::row_list_see(s, s.list, static_cast<long>(s.rules.size()) - 1);
}

// Rebuilds the rows from preset records ({"from", "to", "enabled",
// "probability"}) and saves.
void refresh_window(ReplaceState& s, py::handle new_rules) {
    py::dict by_source;
    for (py::handle rule : new_rules) by_source[rule.attr("get")("from", "")] = rule;
    for (auto& row : s.fixed_entries) {
        py::object rule = by_source.attr("get")(row.tag, py::dict());
        row.to_entry.attr("delete")(0, "end");
        row.to_entry.attr("insert")(0, rule.attr("get")("to", ""));
        row.enabled_var.attr("set")(truthy(rule.attr("get")("enabled", false)));
    }
    s.rules.clear();
    try {
        for (py::handle rule : new_rules) {
            py::object from = rule.attr("get")("from", "");
            if (!truthy(from) || is_fixed_key(from)) continue;
            CustomRule r;
            r.source = common::to_u32(py::str(from));
            r.target = common::to_u32(py::str(rule.attr("get")("to", "")));
            r.enabled = truthy(rule.attr("get")("enabled", true));
            r.probability = common::to_u32(py::str(common::py_int(rule.attr("get")("probability", 100)))) + U"%";
            s.rules.push_back(std::move(r));
        }
    } catch (...) {
        rules_changed(s);   // the rows show the records taken so far
        throw;
    }
    // The preset's rules stand for the rules read that they equal, so that a
    // rule another copy changed meanwhile and the preset leaves as read keeps
    // that change.
    std::vector<rules_file::Rule> shown;
    for (const CustomRule& rule : s.rules) shown.push_back(as_rule(rule));
    const std::vector<long> origin = rules_file::align(s.read.custom, shown);
    for (std::size_t k = 0; k < s.rules.size(); ++k) s.rules[k].origin = origin[k];
    rules_changed(s);
    save_rules(s);
}

// Closing saves the rows; a failed write (a full disk, a read-only folder)
// keeps the window open with the rows as typed; after a refusal the user
// chooses between closing without saving and going back to the rows.
// Declining to replace an unreadable file closes without writing it.
void on_close(ReplaceState& s) {
    SaveOutcome out = write_rules(s);
    if (out.result == SaveResult::Failed) {
        common::console("置換ルールの保存に失敗しました: " + out.message);
        common::tk::show_error("エラー", "置換ルールの保存に失敗しました: " + out.message, s.win);
        return;
    }
    if (out.result == SaveResult::Refused &&
        !common::tk::ask_yes_no("確認", "置換ルールを保存できません: " + out.message + "\n\n保存せずに閉じますか？", s.win, "no"))
        return;
    common::tk::close_saving_geometry(s.win, py::getattr(s.app, "prefs_ledger", py::none()), "replace");
}

void open_replacements_window(py::object app) {
    // One rules window at a time: a second press brings it forward.
    py::object open_win = py::getattr(app, "_replacement_window", py::none());
    if (common::tk::raise_if_open(open_win)) return;

    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<ReplaceState>(
        {app.attr("root"), "文字置換設定", app.attr("prefs_ledger"), "replace", kDefaultGeometry});
    st->app = app;
    py::object win = st->win;

    tk.attr("Label")(win, "text"_a = "文字置換ルールを設定してください", "font"_a = common::tk::font(10))
        .attr("pack")("pady"_a = 3);
    py::object rules_frame = tk.attr("Frame")(win, "name"_a = "list");
    rules_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 10, "pady"_a = 2);
    st->columns = measure_columns(*st);
    py::object header = tk.attr("Frame")(rules_frame, "name"_a = "header");
    header.attr("pack")("fill"_a = "x", "pady"_a = 2);
    set_columns(header, st->columns);
    for (int c = 0; c < kColumnCount; ++c) put(header_label(header, static_cast<Column>(c)), static_cast<Column>(c));

    // The rows come from the engine's reading of the file (it prints its own
    // console line when the file cannot be read); the window's own read only
    // tells whether the file is there but unreadable.
    py::object path = app.attr("replacements_file");
    FileRules file = read_rules(path, false);
    st->read = engine_rules(app);

    py::object fixed_frame = tk.attr("Frame")(rules_frame, "name"_a = "fixed");
    fixed_frame.attr("pack")("fill"_a = "x");
    tk.attr("Label")(fixed_frame, "text"_a = "【固定ルール】", "font"_a = common::tk::font(9, "bold"), "anchor"_a = "w")
        .attr("pack")("fill"_a = "x", "padx"_a = 5, "pady"_a = kit::gap(2, 1));
    int fixed_index = 0;
    for (const rules_file::Rule& fixed : st->read.fixed) {
        const std::string tag = common::utf8(fixed.source);
        py::object row = tk.attr("Frame")(fixed_frame, "bg"_a = kRowBg, "name"_a = "fixed" + std::to_string(fixed_index++));
        row.attr("pack")("fill"_a = "x", "pady"_a = 0);
        set_columns(row, st->columns);
        py::object key_entry = tk.attr("Entry")(row, "width"_a = 22, "readonlybackground"_a = "#ffe0cc", "relief"_a = "groove");
        key_entry.attr("insert")(0, tag);
        key_entry.attr("config")("state"_a = "readonly");
        put(key_entry, kColSource);
        put(tk.attr("Label")(row, "text"_a = "→", "width"_a = 3, "bg"_a = kRowBg), kColArrow);
        py::object to_entry = tk.attr("Entry")(row, "width"_a = 25);
        to_entry.attr("insert")(0, common::from_u32(fixed.target));
        put(to_entry, kColTarget);
        // A name tag's row has no probability and no "削除": those columns stay empty.
        py::object enabled_var = tk.attr("BooleanVar")("master"_a = win, "value"_a = fixed.enabled);
        put(common::tk::checkbutton(row, py::dict("text"_a = "有効", "variable"_a = enabled_var, "bg"_a = kRowBg)),
            kColEnabled);
        st->fixed_entries.push_back({tag, to_entry, enabled_var});
    }

    tk.attr("Frame")(fixed_frame, "height"_a = 2, "bg"_a = "#aaaaaa").attr("pack")("fill"_a = "x", "pady"_a = kit::gap(3, 2));
    py::object custom_header = tk.attr("Frame")(fixed_frame, "name"_a = "custom");
    custom_header.attr("pack")("fill"_a = "x", "padx"_a = 5, "pady"_a = kit::gap(0, 1));
    tk.attr("Label")(custom_header, "text"_a = "【カスタムルール】", "font"_a = common::tk::font(9, "bold"), "anchor"_a = "w")
        .attr("pack")("side"_a = "left");
    tk.attr("Button")(custom_header, "text"_a = "ルールを追加", "width"_a = 12, "name"_a = "add",
                      "command"_a = common::tk::handler(st, add_rule))
        .attr("pack")("side"_a = "right");

    // The custom rules: the pooled row list below the fixed rows.
    for (const rules_file::Rule& rule : st->read.custom)
        st->rules.push_back(CustomRule{rule.source, rule.target, rule.enabled,
                                       std::u32string(rule.probability.begin(), rule.probability.end()) + U"%",
                                       static_cast<long>(st->rules.size())});
    st->edit_cmd = common::tk::tcl_command(*st, on_edit);
    st->delete_cmd = common::tk::tcl_command(*st, on_delete);
    st->wheel_cmd = common::tk::tcl_command(*st, on_wheel);
    // The window stays hidden until set_min_size has grown it to its
    // content and kept it on the screen: shown at a smaller saved size, it
    // would grow where it stands, past the screen's edge near a corner.
    win.attr("withdraw")();
    int row_width = 0;
    for (int width : st->columns.width) row_width += width;
    common::tk::RowListSpec spec;
    spec.row_height = st->columns.row_height + 2;   // 1 px above and below
    spec.view_options = py::dict("width"_a = row_width, "height"_a = 6 * spec.row_height);
    spec.name = "rules";
    common::tk::make_row_list(*st, &ReplaceState::list, rules_frame, spec, {make_row, fill_row});
    st->list.box.attr("pack")("fill"_a = "both", "expand"_a = true);
    common::tk::row_list_set_count(*st, st->list, static_cast<long>(st->rules.size()));

    app.attr("_replacement_save_func") = common::tk::handler(st, save_rules);
    app.attr("_replacement_refresh_func") = common::tk::handler(st, [](ReplaceState& s, py::args args) {
        if (args.size() != 1) throw py::type_error("refresh_window() takes exactly one argument (new_rules)");
        refresh_window(s, args[0]);
    });
    common::tk::track_in_slot(app, "_replacement_window", win, {"_replacement_save_func", "_replacement_refresh_func"});
    common::tk::on_close(*st, on_close);

    // Every column of the rules, the custom rules' "削除" included, whole.
    common::tk::set_min_size(win);
    if (common::tk::window_open(win)) win.attr("deiconify")();

    if (file.unreadable) {
        st->unreadable = *file.unreadable;
        common::tk::show_error("エラー",
                               "置換ルールファイルを読み込めませんでした: " + st->unreadable +
                                   "\n\n確認するまで、このファイルは上書きされません。",
                               win);
    }
}

}  // namespace

namespace behaviour {

void define_replacement_methods(AppClass& cls) {
    cls.def("open_replacements_window", [](py::object self) { open_replacements_window(self); });
}

void define_rules_file_module(py::module_& parent) {
    py::module_ m = parent.def_submodule("_rules_file", "The replacement rules file as plain data, for tests");
    auto rules_of = [](py::handle text) { return rules_file::parse(common::to_u32(text), int_text); };
    m.def("parse", [rules_of](py::str text) {
        py::list out;
        for (const rules_file::Rule& r : rules_of(text))
            out.append(py::make_tuple(common::from_u32(r.source), common::from_u32(r.target), r.enabled,
                                      common::py_int(py::str(r.probability))));
        return out;
    });
    // `origins`: for each custom rule of `window`, the custom rule of `read`
    // it was shown from (-1: added); by default the rules of `window` that
    // equal rules of `read` in order (align).
    m.def(
        "merge",
        [rules_of](py::str read, py::str window, py::str now, std::optional<std::vector<long>> origins) {
            rules_file::Rules r = rules_file::split(rules_of(read)), w = rules_file::split(rules_of(window));
            std::vector<long> origin = origins ? *origins : rules_file::align(r.custom, w.custom);
            return common::from_u32(
                rules_file::format(rules_file::merge(r, w, origin, rules_file::split(rules_of(now)))));
        },
        py::arg("read"), py::arg("window"), py::arg("now"), py::arg("origins") = py::none());
}

}  // namespace behaviour
