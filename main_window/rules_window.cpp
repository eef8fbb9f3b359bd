// The replacement rules window ("文字置換設定") and the writer of
// replacements.txt: one fixed row per name tag, any number of custom rules,
// saved when the window closes, before each generation and after a preset
// refresh. Each save holds the file's lock, reads the file again and merges
// the window's rules into it (rules_file.hpp), so a rule another running copy
// of the application added or changed meanwhile is kept.
#include "app.hpp"
#include "behaviour.hpp"
#include "rules_file.hpp"

#include "common/files.hpp"
#include "common/tk.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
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

struct RuleRow {
    long id;
    py::object frame, from_entry, to_entry, enabled_var, prob_var;
};

struct ReplaceState : common::tk::WindowState {
    py::object app, canvas, scrollable_frame;
    py::object header, scrollbar;   // the column titles and the rows' scroll bar, for the width
    // Why replacements.txt could not be read when the window opened; while
    // set, the file is replaced only after the user agrees (and a copy of it
    // is kept), since the rows then do not hold what the file holds.
    std::string unreadable;
    std::vector<FixedRow> fixed_entries;
    std::vector<RuleRow> rule_entries;
    long next_id = 0;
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

// The rules the file holds now (none when it is missing), and why it cannot
// be read as text.
struct FileRules {
    rules_file::Rules rules;
    std::optional<std::string> error;        // any failure to read, a missing file included
    std::optional<std::string> unreadable;   // the file is there but cannot be read
};
FileRules read_rules(py::handle path) {
    FileRules out;
    py::str text;
    try {
        text = common::read_text(path);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        out.error = common::to_str(e.value());
        if (!e.matches(PyExc_FileNotFoundError)) out.unreadable = out.error;
        out.rules = rules_file::split({});
        return out;
    }
    out.rules = rules_file::split(rules_file::parse(common::to_u32(text), int_text));
    return out;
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
        return SaveOutcome{SaveResult::Failed, "元のファイルの控えを残せないため保存しません: " + common::to_str(e.value())};
    }
    s.unreadable.clear();
    return std::nullopt;
}

// The rows as rules; text the file cannot carry gives the reason instead.
std::optional<std::string> rows_as_rules(ReplaceState& s, rules_file::Rules& out) {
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
    for (const auto& row : s.rule_entries) {
        rules_file::Rule r;
        r.source = common::to_u32(row.from_entry.attr("get")());
        r.target = common::to_u32(row.to_entry.attr("get")());
        r.enabled = truthy(row.enabled_var.attr("get")());
        r.probability = common::to_str(behaviour::percent_value(row.prob_var.attr("get")()));
        if (!r.source.empty())
            if (auto why = check(r.source, r.target)) return why;
        out.custom.push_back(std::move(r));
    }
    return std::nullopt;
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
        if (auto why = rows_as_rules(s, window)) return {SaveResult::Refused, *why};
        py::object path = s.app.attr("replacements_file");
        while (true) {
            const bool agreed = !s.unreadable.empty();
            if (auto refused = confirm_replacing(s)) return *refused;
            std::optional<std::string> unreadable;
            {
                common::FileLock lock(path);
                FileRules now = read_rules(path);
                if (!now.unreadable || agreed) {
                    rules_file::Rules merged = rules_file::merge(s.read, window, now.rules);
                    common::atomic_write_text(path, common::from_u32(rules_file::format(merged)));
                    s.read = std::move(window);
                    return {SaveResult::Saved, ""};
                }
                unreadable = now.unreadable;
            }
            // Became unreadable since the window read it: ask, outside the lock.
            s.unreadable = *unreadable;
        }
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return {SaveResult::Failed, common::to_str(e.value())};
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

void delete_row(ReplaceState& s, long id) {
    auto find = [&s, id]() {
        return std::find_if(s.rule_entries.begin(), s.rule_entries.end(), [id](const RuleRow& r) { return r.id == id; });
    };
    auto it = find();
    if (it == s.rule_entries.end()) return;
    py::object frame = it->frame;
    frame.attr("destroy")();
    it = find();
    if (it != s.rule_entries.end()) s.rule_entries.erase(it);
}

// At its default size the window widens to its rows (the custom rules'
// "削除" column included) with the fonts at hand, from `size` ("WxH"): the
// rows sit in a canvas, which asks for no width of its own.
void widen_to_rows(ReplaceState& s, const std::string& size) {
    s.win.attr("update_idletasks")();
    auto req = [](py::handle w) { return w.attr("winfo_reqwidth")().cast<int>(); };
    const int rows = req(s.scrollable_frame) + req(s.scrollbar) + 2 * 2;   // the canvas's highlight border
    common::tk::grow_default_size(s.win, size, std::max(rows, req(s.header)) + 2 * 10, 0);
}

void add_rule_row(ReplaceState& s, py::object from_text, py::object to_text, bool enabled, py::object probability) {
    py::module_ tk = common::tk::tkinter();
    RuleRow row;
    row.id = s.next_id++;
    row.frame = tk.attr("Frame")(s.scrollable_frame, "name"_a = "rule" + std::to_string(row.id));
    row.frame.attr("pack")("fill"_a = "x", "pady"_a = 1);
    row.from_entry = tk.attr("Entry")(row.frame, "width"_a = 22);
    row.from_entry.attr("insert")(0, from_text);
    row.from_entry.attr("pack")("side"_a = "left", "padx"_a = 5);
    tk.attr("Label")(row.frame, "text"_a = "→", "width"_a = 3).attr("pack")("side"_a = "left");
    row.to_entry = tk.attr("Entry")(row.frame, "width"_a = 25);
    row.to_entry.attr("insert")(0, to_text);
    row.to_entry.attr("pack")("side"_a = "left", "padx"_a = 5);
    row.prob_var = tk.attr("StringVar")("master"_a = s.win, "value"_a = common::to_str(probability) + "%");
    py::object menu = tk.attr("OptionMenu")(row.frame, row.prob_var, *kit::percent_values());
    menu.attr("config")("width"_a = 5);
    menu.attr("pack")("side"_a = "left", "padx"_a = 5);
    py::object var = row.prob_var;
    common::tk::bind_wheel(menu, [var](py::object, int delta) -> py::object {
        on_prob_scroll(var, delta);
        return py::none();
    });
    row.enabled_var = tk.attr("BooleanVar")("master"_a = s.win, "value"_a = enabled);
    common::tk::checkbutton(row.frame, py::dict("text"_a = "有効", "variable"_a = row.enabled_var))
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    long id = row.id;
    tk.attr("Button")(row.frame, "text"_a = "削除", "width"_a = 6,
                      "command"_a = common::tk::handler(s, [id](ReplaceState& st) { delete_row(st, id); }))
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    s.rule_entries.push_back(std::move(row));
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
    py::object tcl_error = common::tk::tkinter().attr("TclError");
    std::vector<RuleRow> old = s.rule_entries;
    for (auto& row : old) {
        try {
            row.from_entry.attr("master").attr("destroy")();
        } catch (py::error_already_set& e) {
            if (!e.matches(tcl_error)) throw;
        }
    }
    s.rule_entries.clear();
    for (py::handle rule : new_rules) {
        py::object from = rule.attr("get")("from", "");
        if (!truthy(from) || is_fixed_key(from)) continue;
        add_rule_row(s, from, rule.attr("get")("to", ""), truthy(rule.attr("get")("enabled", true)),
                     common::py_int(rule.attr("get")("probability", 100)));
    }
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

py::object header_label(py::handle parent, const char* text, int width, bool padded) {
    py::object lbl = common::tk::tkinter().attr("Label")(parent, "text"_a = text, "width"_a = width,
                                         "font"_a = py::make_tuple("", 10, "bold"));
    if (padded)
        lbl.attr("pack")("side"_a = "left", "padx"_a = 5);
    else
        lbl.attr("pack")("side"_a = "left");
    return lbl;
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

    tk.attr("Label")(win, "text"_a = "文字置換ルールを設定してください", "font"_a = py::make_tuple("", 10))
        .attr("pack")("pady"_a = 3);
    py::object rules_frame = tk.attr("Frame")(win, "name"_a = "list");
    rules_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 10, "pady"_a = 2);
    py::object header = tk.attr("Frame")(rules_frame);
    header.attr("pack")("fill"_a = "x", "pady"_a = 2);
    header_label(header, "元文字", 20, true);
    header_label(header, "→", 3, false);
    header_label(header, "置換文字", 20, true);
    header_label(header, "確率", 7, true);
    header_label(header, "有効", 6, true);
    header_label(header, "削除", 6, true);

    // The list scrolls through its scroll bar only.
    common::tk::ScrollOptions options;
    options.wheel = false;
    options.canvas_options["name"] = "canvas";
    options.frame_options["name"] = "rules";
    common::tk::ScrollArea area = common::tk::scroll_area(rules_frame, options);
    st->canvas = area.canvas;
    st->scrollable_frame = area.frame;

    py::object path = app.attr("replacements_file");
    FileRules file = read_rules(path);
    if (file.error) common::console("置換ルールの読み込みに失敗しました: " + *file.error);   // as the engine says it
    st->read = file.rules;

    tk.attr("Label")(st->scrollable_frame, "text"_a = "【固定ルール】", "font"_a = py::make_tuple("", 9, "bold"),
                     "anchor"_a = "w")
        .attr("pack")("fill"_a = "x", "padx"_a = 5, "pady"_a = kit::gap(2, 1));
    int fixed_index = 0;
    for (const rules_file::Rule& fixed : st->read.fixed) {
        const std::string tag = common::utf8(fixed.source);
        py::str to_text = common::from_u32(fixed.target);
        bool enabled = fixed.enabled;
        py::object row = tk.attr("Frame")(st->scrollable_frame, "bg"_a = kRowBg,
                                          "name"_a = "fixed" + std::to_string(fixed_index++));
        row.attr("pack")("fill"_a = "x", "pady"_a = 0);
        py::object key_entry = tk.attr("Entry")(row, "width"_a = 22, "readonlybackground"_a = "#ffe0cc", "relief"_a = "groove");
        key_entry.attr("insert")(0, tag);
        key_entry.attr("config")("state"_a = "readonly");
        key_entry.attr("pack")("side"_a = "left", "padx"_a = 5);
        tk.attr("Label")(row, "text"_a = "→", "width"_a = 3, "bg"_a = kRowBg).attr("pack")("side"_a = "left");
        py::object to_entry = tk.attr("Entry")(row, "width"_a = 25);
        to_entry.attr("insert")(0, to_text);
        to_entry.attr("pack")("side"_a = "left", "padx"_a = 5);
        tk.attr("Label")(row, "text"_a = "", "width"_a = 7, "bg"_a = kRowBg).attr("pack")("side"_a = "left", "padx"_a = 5);
        py::object enabled_var = tk.attr("BooleanVar")("master"_a = win, "value"_a = enabled);
        common::tk::checkbutton(row, py::dict("text"_a = "有効", "variable"_a = enabled_var, "bg"_a = kRowBg))
            .attr("pack")("side"_a = "left", "padx"_a = 5);
        tk.attr("Label")(row, "text"_a = "", "width"_a = 6, "bg"_a = kRowBg).attr("pack")("side"_a = "left", "padx"_a = 5);
        st->fixed_entries.push_back({tag, to_entry, enabled_var});
    }

    tk.attr("Frame")(st->scrollable_frame, "height"_a = 2, "bg"_a = "#aaaaaa")
        .attr("pack")("fill"_a = "x", "pady"_a = kit::gap(3, 2));
    py::object custom_header = tk.attr("Frame")(st->scrollable_frame);
    custom_header.attr("pack")("fill"_a = "x", "padx"_a = 5, "pady"_a = kit::gap(0, 1));
    tk.attr("Label")(custom_header, "text"_a = "【カスタムルール】", "font"_a = py::make_tuple("", 9, "bold"),
                     "anchor"_a = "w")
        .attr("pack")("side"_a = "left");
    tk.attr("Button")(custom_header, "text"_a = "ルールを追加", "width"_a = 12, "name"_a = "add",
                      "command"_a = common::tk::handler(st, [](ReplaceState& s) {
                          add_rule_row(s, py::str(""), py::str(""), true, py::int_(100));
                          // A window the user has not sized follows its first custom rule.
                          if (s.default_size)
                              widen_to_rows(s, std::to_string(s.win.attr("winfo_width")().cast<int>()) + "x" +
                                                   std::to_string(s.win.attr("winfo_height")().cast<int>()));
                      }))
        .attr("pack")("side"_a = "right");

    for (const rules_file::Rule& rule : st->read.custom)
        add_rule_row(*st, common::from_u32(rule.source), common::from_u32(rule.target), rule.enabled,
                     py::str(rule.probability));

    app.attr("_replacement_save_func") = common::tk::handler(st, save_rules);
    app.attr("_replacement_refresh_func") = common::tk::handler(st, [](ReplaceState& s, py::args args) {
        if (args.size() != 1) throw py::type_error("refresh_window() takes exactly one argument (new_rules)");
        refresh_window(s, args[0]);
    });
    common::tk::track_in_slot(app, "_replacement_window", win, {"_replacement_save_func", "_replacement_refresh_func"});
    common::tk::on_close(*st, on_close);

    st->header = header;
    st->scrollbar = area.scrollbar;
    if (st->default_size) widen_to_rows(*st, kDefaultGeometry);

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
    m.def("merge", [rules_of](py::str read, py::str window, py::str now) {
        return common::from_u32(rules_file::format(rules_file::merge(
            rules_file::split(rules_of(read)), rules_file::split(rules_of(window)), rules_file::split(rules_of(now)))));
    });
}

}  // namespace behaviour
