// The bulk replacement window ("全件置換"): a fixed row per name tag and free
// rows of source and replacement; "確認" finds every library line the rules
// change, lets the user exclude lines in the confirmation dialog
// (replace_confirm.cpp) and writes the approved ones back, each rebuilt by
// the engine for its new text.
#include "replace_window.hpp"
#include "replace_rules.hpp"

#include "common/library.hpp"

#include <optional>
#include <string>
#include <vector>

using namespace pybind11::literals;
namespace lib = common::library;

namespace {

constexpr const char* kOpeningSize = "440x450";

struct FixedRow {
    py::object source;   // text variable
    py::object tag;
};

struct FreeRow {
    py::object source, replacement;   // text variables
};

struct ReplaceWindowState : common::tk::WindowState {
    py::object shelf, reload_callback;
    std::vector<FixedRow> fixed;
    std::vector<FreeRow> free_rows;
};

py::str stripped(const py::object& var) { return common::py_strip(var.attr("get")()); }

// The rules of one pass: the filled fixed rows in tag order, then the free
// rows with both sides filled, top to bottom.
std::vector<replace_rules::Rule> gather_rules(const ReplaceWindowState& s) {
    std::vector<replace_rules::Rule> rules;
    for (const FixedRow& row : s.fixed) {
        std::u32string source = common::to_u32(stripped(row.source));
        if (!source.empty()) rules.push_back({source, common::to_u32(row.tag)});
    }
    for (const FreeRow& row : s.free_rows) {
        std::u32string source = common::to_u32(stripped(row.source));
        std::u32string replacement = common::to_u32(stripped(row.replacement));
        if (!source.empty() && !replacement.empty()) rules.push_back({source, replacement});
    }
    return rules;
}

// One candidate per library entry whose text the rules change. Bare strings
// and entries whose text is missing or not a string stay as they are.
// The texts the rules may change, taken element by element as the library
// is read: those of entry objects whose text is a string.
struct ReplaceTexts {
    std::vector<std::size_t> where;       // element of each text
    std::vector<std::u32string> texts;

    void add(std::size_t i, const common::json::Value& element) {
        using Kind = common::json::Value::Kind;
        if (i == 0) *this = ReplaceTexts();
        if (element.kind != Kind::Object) return;
        const common::json::Value* text = element.get("text");
        if (!text || text->kind != Kind::String) return;
        where.push_back(i);
        texts.push_back(common::utf8_to_u32(text->s));
    }
};

py::list find_candidates(const lib::Lines& all_data, const ReplaceTexts& found,
                         const std::vector<replace_rules::Rule>& rules) {
    const std::vector<std::size_t>& where = found.where;
    const std::vector<std::u32string>& texts = found.texts;
    std::vector<replace_rules::Change> changes;
    {
        py::gil_scoped_release unlocked;
        changes = replace_rules::find_changes(texts, rules);
    }
    py::list candidates;
    for (const replace_rules::Change& c : changes) {
        py::dict candidate;
        py::object entry = common::json::to_py(all_data.element(where[c.slot]));
        candidate["entry"] = entry;
        candidate["original"] = entry[py::str("text")];
        candidate["new_text"] = common::from_u32(c.new_text);
        candidate["idx"] = where[c.slot];
        candidates.append(candidate);
    }
    return candidates;
}

// The new entry of an approved candidate: made by the engine for the new
// text, with the old entry's rating (3 when it has none).
py::object rebuilt_entry(py::handle app, py::handle candidate) {
    py::object entry = app.attr("text_gen").attr("create_word_entry")(candidate[py::str("new_text")]);
    py::object old = candidate[py::str("entry")];
    py::object star = py::int_(3);
    if (PyDict_Check(old.ptr()) && py::reinterpret_borrow<py::dict>(old).contains("star")) star = old[py::str("star")];
    entry[py::str("star")] = star;
    return entry;
}

void reload(ReplaceWindowState& s) {
    if (!s.reload_callback.is_none()) s.reload_callback();
}

void on_confirm(ReplaceWindowState& s) {
    std::vector<replace_rules::Rule> rules = gather_rules(s);
    if (rules.empty()) {
        common::tk::show_warning("警告", "置換ルールを1件以上入力してください", s.win);
        return;
    }
    py::object app = s.shelf.attr("app");
    py::list candidates;
    {
        // The library as read and its texts are let go before the dialog
        // opens: nothing after it needs them, and a library of 100,000 lines
        // takes its time to free.
        std::shared_ptr<const lib::Lines> all_data;
        ReplaceTexts texts;
        if (!common::tk::run_reporting(s.win, "データの読み込みに失敗しました: ", [&] {
                common::tk::BusyCursor busy(s.win, common::tk::slow_file(app.attr("json_file")));
                all_data = lib::read_lines(app.attr("json_file"), [&texts](std::size_t i, const common::json::Value& element) {
                    texts.add(i, element);
                });
            }))
            return;
        candidates = find_candidates(*all_data, texts, rules);
    }
    if (candidates.empty()) {
        common::tk::show_info("結果", "置換対象が見つかりませんでした", s.win);
        return;
    }
    py::object kept = s.shelf.attr("_show_replace_confirm_dialog")(s.win, candidates);
    if (kept.is_none()) return;
    // A copy of the answer: the engine runs Python code for each entry, and
    // the loop must not walk a list that code can change under it.
    std::vector<py::object> approved;
    for (py::handle candidate : kept) approved.push_back(py::reinterpret_borrow<py::object>(candidate));

    std::vector<lib::Change> changes;
    for (const py::object& candidate : approved)
        changes.push_back(lib::Change::replace(candidate[py::str("idx")].cast<Py_ssize_t>(),
                                               candidate[py::str("entry")], rebuilt_entry(app, candidate)));
    // A gone entry: the list follows the file, and the next confirmation
    // reads it afresh.
    if (!lib::apply_reporting(s.win, app.attr("json_file"), changes, "保存に失敗しました: ", [&] {
            reload(s);
            return std::string("もう一度「確認」からやり直してください。");
        }))
        return;
    reload(s);
    common::tk::show_info("完了", std::to_string(approved.size()) + "件 を置換しました", s.win);
}

py::object entry_field(py::handle parent, const char* name, py::object var, int width) {
    py::object entry = common::tk::tkinter().attr("Entry")(parent, "textvariable"_a = var, "font"_a = common::tk::font(10),
                                                           "width"_a = width, "name"_a = name);
    entry.attr("pack")("side"_a = "left");
    return entry;
}

void arrow(py::handle parent) {
    common::tk::tkinter().attr("Label")(parent, "text"_a = " → ", "font"_a = common::tk::font(10)).attr("pack")("side"_a = "left");
}

void show_replace_window(py::object self, py::object reload_callback) {
    py::module_ tk = common::tk::tkinter();
    py::object app = self.attr("app");
    auto st = common::tk::open_window<ReplaceWindowState>({app.attr("root"), "全件置換"});
    st->shelf = self;
    st->reload_callback = reload_callback;
    py::object win = st->win;
    common::tk::set_geometry_on_screen(win, kOpeningSize);
    auto new_var = [&win, &tk]() { return tk.attr("StringVar")("master"_a = win); };

    py::object fixed_box = tk.attr("LabelFrame")(win, "text"_a = "【固定ルール】", "padx"_a = 10, "pady"_a = 6, "name"_a = "fixed");
    fixed_box.attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(12, 6));
    py::object header = tk.attr("Frame")(fixed_box);
    header.attr("pack")("fill"_a = "x", "pady"_a = py::make_tuple(0, 4));
    for (const char* text : {"置換元", "  →  置換先(固定ルール)"})
        tk.attr("Label")(header, "text"_a = text, "font"_a = common::tk::font(8), "fg"_a = "gray", "anchor"_a = "w")
            .attr("pack")("side"_a = "left");
    int k = 0;
    for (py::handle tag : self.attr("_FIXED_REPLACE_TARGETS")) {
        py::object row = tk.attr("Frame")(fixed_box, "name"_a = "row" + std::to_string(k++));
        row.attr("pack")("fill"_a = "x", "pady"_a = 2);
        FixedRow fixed{new_var(), py::reinterpret_borrow<py::object>(tag)};
        entry_field(row, "source", fixed.source, 30);
        arrow(row);
        tk.attr("Label")(row, "text"_a = tag, "font"_a = common::tk::font(10), "fg"_a = "#1e6db0", "width"_a = 16,
                         "anchor"_a = "w")
            .attr("pack")("side"_a = "left");
        st->fixed.push_back(fixed);
    }

    py::object free_box = tk.attr("LabelFrame")(win, "text"_a = "【手動置換】", "padx"_a = 10, "pady"_a = 6, "name"_a = "custom");
    free_box.attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(6, 12));
    long count = common::py_int(self.attr("_CUSTOM_RULE_COUNT")).cast<long>();
    for (long i = 0; i < count; ++i) {
        py::object row = tk.attr("Frame")(free_box, "name"_a = "row" + std::to_string(i));
        row.attr("pack")("fill"_a = "x", "pady"_a = 2);
        FreeRow free_row{new_var(), new_var()};
        entry_field(row, "source", free_row.source, 30);
        arrow(row);
        entry_field(row, "replacement", free_row.replacement, 20);
        st->free_rows.push_back(free_row);
    }

    py::object buttons = tk.attr("Frame")(win);
    buttons.attr("pack")("pady"_a = py::make_tuple(8, 12));
    tk.attr("Button")(buttons, "text"_a = "確認", "width"_a = 14, "bg"_a = "#ccffcc", "font"_a = common::tk::font(10),
                      "command"_a = common::tk::handler(st, on_confirm))
        .attr("pack")();
    // The fixed size is the least it opens at: where the fonts at hand ask
    // for more, it grows to show every row and the button whole.
    common::tk::set_min_size(win);
}

}  // namespace

void define_bulk_replace(LoreShelfClass& cls) {
    cls.def("show_replace_window", &show_replace_window, py::arg("reload_callback") = py::none());
    cls.def(
        "_show_replace_confirm_dialog",
        [](py::object, py::object parent, py::object candidates) { return confirm_replacements(parent, candidates); },
        py::arg("parent"), py::arg("candidates"));
}
