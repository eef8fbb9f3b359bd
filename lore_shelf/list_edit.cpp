// The list window's edit dialog ("単語を編集"): the text, the kana row of its
// initial, its first vowel and its last vowel. A text that starts with kana
// must agree with its reading. A save changes only what the user changed:
// with the text changed, an untouched row or vowel menu takes its value from
// the new text's reading (the initial and the vowel then agree, as for a new
// line); with the text unchanged, an untouched menu keeps the stored value.
#include "list_window.hpp"

#include "common/kana_row.hpp"
#include "common/library.hpp"

#include <optional>
#include <string>
#include <vector>

using namespace pybind11::literals;

namespace list_window {

namespace {

namespace tkc = common::tk;
namespace lib = common::library;

struct Choice {
    const char* label;
    const char* value;
};

const std::vector<Choice> kRowChoices = {
    {"あ行", "あ"}, {"か行", "か"}, {"さ行", "さ"}, {"た行", "た"}, {"な行", "な"}, {"は行", "は"},
    {"ま行", "ま"}, {"や行", "や"}, {"ら行", "ら"}, {"わ行", "わ"}, {"ん", "ん"},
};
const std::vector<Choice> kVowelChoices = {
    {"a　(あ/ア行)", "a"}, {"i　(い/イ行)", "i"}, {"u　(う/ウ行)", "u"}, {"e　(え/エ行)", "e"},
    {"o　(お/オ行)", "o"}, {"n　(ん)", "n"},      {"tsu (っ)", "tsu"},
};
const std::vector<Choice> kLastVowelChoices = {
    {"なし（自動判定）", ""}, {"a　(あ/ア行)", "a"}, {"i　(い/イ行)", "i"}, {"u　(う/ウ行)", "u"},
    {"e　(え/エ行)", "e"},   {"o　(お/オ行)", "o"}, {"n　(ん)", "n"},      {"tsu (っ)", "tsu"},
};

const Choice* by_label(const std::vector<Choice>& table, const std::string& label) {
    for (const Choice& c : table)
        if (label == c.label) return &c;
    return nullptr;
}
const Choice* by_value(const std::vector<Choice>& table, const std::string& value) {
    for (const Choice& c : table)
        if (value == c.value) return &c;
    return nullptr;
}

// The text of a str value; nothing for anything else (missing, null, numbers).
std::optional<std::string> text_of(py::handle value) {
    if (!value || !PyUnicode_Check(value.ptr())) return std::nullopt;
    return common::to_str(value);
}

// The row value ("は" for the は/ば/ぱ row) of the kana row of `initial`, or
// nothing when it lies in no row.
std::optional<std::string> row_value_of(py::handle initial) {
    if (!PyUnicode_Check(initial.ptr()) || PyUnicode_GET_LENGTH(initial.ptr()) == 0) return std::nullopt;
    const char32_t key = common::kana::row_of(static_cast<char32_t>(PyUnicode_READ_CHAR(initial.ptr(), 0)),
                                              static_cast<std::size_t>(PyUnicode_GET_LENGTH(initial.ptr())));
    if (key == 0) return std::nullopt;
    if (key == U'ぱ') return "は";
    return common::utf8(std::u32string(1, key));
}

bool is_kana(char32_t c) {
    return (c >= U'ぁ' && c <= U'ん') || (c >= U'ァ' && c <= U'ヶ') || c == U'ゔ' || c == U'ヴ';
}

// The analyser's first kana of the text's reading ("う" for "ゔ") and its
// vowel code; each nothing when the analyser has none.
struct Reading {
    std::optional<std::string> initial, vowel;
};
Reading reading_of(const py::str& text) {
    py::object info = py::module_::import("lore_shelf").attr("get_initial_info_final")(text);
    Reading r{text_of(info["initial_yomi_hira"]), text_of(info["initial_vowel"])};
    if (r.initial == "ゔ") r.initial = "う";
    return r;
}

struct EditState : tkc::WindowState {
    tkc::WeakState<ListState> list;
    py::object entry;     // the element being edited, as the list's copy holds it
    std::size_t pos = 0;  // its position in the list's copy
    py::object text_var, row_var, vowel_var, last_var;
    std::string row0, vowel0, last0;   // the labels chosen at opening
};

std::string chosen(const py::object& var) { return common::to_str(var.attr("get")()); }

// The lines of the validation message, empty when the choices agree with
// the reading. What the analyser cannot say (no reading, no vowel code, as
// for っ) is not checked, nor a menu whose value is taken from the reading
// (nothing for `row` or `vowel`).
std::vector<std::string> mismatches(const Reading& r, const std::optional<std::string>& row,
                                    const std::optional<std::string>& vowel) {
    std::vector<std::string> lines;
    if (r.initial && row) {
        std::string expected = row_value_of(py::str(*r.initial)).value_or(*r.initial);
        if (row != expected) {
            const Choice* c = by_value(kRowChoices, expected);
            lines.push_back("行 → 「" + std::string(c ? c->label : expected) + "」");
        }
    }
    if (r.vowel && vowel && *vowel != *r.vowel) {
        const Choice* c = by_value(kVowelChoices, *r.vowel);
        lines.push_back("母音 → 「" + std::string(c ? c->label : *r.vowel) + "」");
    }
    return lines;
}

void save_edit(EditState& es) {
    auto list = es.list.lock();
    if (!list) return;
    py::str text = common::py_strip(es.text_var.attr("get")());
    if (PyUnicode_GET_LENGTH(text.ptr()) == 0) {
        tkc::show_warning("警告", "単語を入力してください", es.win);
        return;
    }
    // A label the menus do not offer counts as the one chosen at opening.
    std::string row_label = chosen(es.row_var), vowel_label = chosen(es.vowel_var), last_label = chosen(es.last_var);
    const Choice* row = by_label(kRowChoices, row_label);
    const Choice* vowel = by_label(kVowelChoices, vowel_label);
    const Choice* last = by_label(kLastVowelChoices, last_label);
    if (!row) row = by_label(kRowChoices, row_label = es.row0);
    if (!vowel) vowel = by_label(kVowelChoices, vowel_label = es.vowel0);
    if (!last) last = by_label(kLastVowelChoices, last_label = es.last0);

    // A menu the user left alone while changing the text takes its value
    // from the new reading; with the text unchanged it keeps the stored one.
    const bool text_changed = !text.equal(common::py_strip(word_text(es.entry)));
    const bool row_from_reading = text_changed && row_label == es.row0;
    const bool vowel_from_reading = text_changed && vowel_label == es.vowel0;
    std::optional<Reading> reading;
    if (text_changed) reading = reading_of(text);
    if (is_kana(static_cast<char32_t>(PyUnicode_READ_CHAR(text.ptr(), 0)))) {
        if (!reading) reading = reading_of(text);
        std::vector<std::string> lines =
            mismatches(*reading, row_from_reading ? std::nullopt : std::optional<std::string>(row->value),
                       vowel_from_reading ? std::nullopt : std::optional<std::string>(vowel->value));
        if (!lines.empty()) {
            std::string message = "頭文字が仮名のため、行/母音は正しい値に設定してください。";
            for (const std::string& line : lines) message += "\n  正しい" + line;
            tkc::show_error("入力エラー", message, es.win);
            return;
        }
    }

    py::dict updated = py::reinterpret_steal<py::dict>(PyDict_Copy(es.entry.ptr()));
    if (!updated) throw py::error_already_set();
    updated["text"] = text;
    // From the reading as a new line takes them: null where it has none.
    auto or_none = [](const std::optional<std::string>& v) { return v ? py::object(py::str(*v)) : py::object(py::none()); };
    if (row_from_reading)
        updated["initial"] = or_none(reading->initial);
    else if (row_label != es.row0)
        updated["initial"] = py::str(row->value);
    if (vowel_from_reading)
        updated["vowel"] = or_none(reading->vowel);
    else if (vowel_label != es.vowel0)
        updated["vowel"] = py::str(vowel->value);
    if (last_label != es.last0 || !updated.contains("last_vowel")) updated["last_vowel"] = py::str(last->value);

    // A failed save leaves the dialog open for another try; a gone entry
    // closes it, the list read again (before the box, which says so).
    bool gone = false;
    std::optional<lib::Outcome> out =
        lib::apply_reporting(es.win, list->app.attr("json_file"),
                             {lib::Change::replace(static_cast<Py_ssize_t>(es.pos), es.entry, updated)},
                             "保存に失敗しました: ", [&] {
                                 gone = true;
                                 return reload_after_gone(*list);
                             });
    if (!out && !gone) return;
    if (out) es.entry.attr("update")(updated);
    py::object dialog = es.win;
    dialog.attr("destroy")();
    // The list follows the file as written, without reading it again.
    if (out) show_library(*list, out->written);
}

py::object grid_label(py::handle parent, const char* text, int row) {
    py::object label = tkc::tkinter().attr("Label")(parent, "text"_a = text, "font"_a = tkc::font(10));
    label.attr("grid")("row"_a = row, "column"_a = 0, "sticky"_a = "e", "padx"_a = 10, "pady"_a = 7);
    return label;
}

py::object grid_menu(py::handle parent, py::handle var, const std::vector<Choice>& table, int row) {
    py::list labels;
    for (const Choice& c : table) labels.append(py::str(c.label));
    py::object menu = tkc::tkinter().attr("OptionMenu")(parent, var, *labels);
    menu.attr("configure")("width"_a = 14);
    menu.attr("grid")("row"_a = row, "column"_a = 1, "sticky"_a = "w", "padx"_a = 10, "pady"_a = 7);
    return menu;
}

void grid_note(py::handle parent, const char* text, int row) {
    tkc::tkinter()
        .attr("Label")(parent, "text"_a = text, "fg"_a = "gray", "font"_a = tkc::font(8))
        .attr("grid")("row"_a = row, "column"_a = 2, "sticky"_a = "w", "padx"_a = 4);
}

}  // namespace

void open_edit_dialog(ListState& s, std::size_t idx) {
    if (idx >= s.filtered.size()) return;
    py::object entry = shown_element(s, idx);
    if (!PyDict_Check(entry.ptr())) {
        tkc::show_warning("警告", "このエントリは編集できません", s.win);
        return;
    }
    py::dict d = py::reinterpret_borrow<py::dict>(entry);
    py::object initial = d.contains("initial") ? py::object(d["initial"]) : py::object(py::str(""));
    auto stored = [&d](const char* key) { return d.contains(key) ? text_of(d[key]).value_or("\x01") : std::string(); };

    py::module_ tk = tkc::tkinter();
    auto es = tkc::open_modal<EditState>(s.win, "単語を編集");
    py::object dialog = es->win;
    es->list = tkc::WeakState<ListState>(s);
    es->entry = entry;
    es->pos = s.filtered[idx];
    es->row0 = "あ行";
    if (auto value = row_value_of(initial))
        if (const Choice* c = by_value(kRowChoices, *value)) es->row0 = c->label;
    const Choice* v = by_value(kVowelChoices, stored("vowel"));
    es->vowel0 = v ? v->label : kVowelChoices[0].label;
    const Choice* l = by_value(kLastVowelChoices, stored("last_vowel"));
    es->last0 = l ? l->label : kLastVowelChoices[0].label;

    dialog.attr("resizable")(false, false);
    es->text_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = word_text(entry));
    es->row_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = es->row0);
    es->vowel_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = es->vowel0);
    es->last_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = es->last0);

    grid_label(dialog, "単語:", 0);
    py::object field = tk.attr("Entry")(dialog, "textvariable"_a = es->text_var, "width"_a = 28,
                                        "font"_a = tkc::font(10), "name"_a = "text");
    field.attr("grid")("row"_a = 0, "column"_a = 1, "columnspan"_a = 2, "sticky"_a = "w", "padx"_a = 10, "pady"_a = 7);
    grid_label(dialog, "行:", 1);
    grid_menu(dialog, es->row_var, kRowChoices, 1);
    grid_label(dialog, "母音:", 2);
    grid_menu(dialog, es->vowel_var, kVowelChoices, 2);
    grid_note(dialog, "※頭文字が仮名の場合、保存時に行/母音の整合性を検証します", 2);
    grid_label(dialog, "末尾母音:", 3);
    grid_menu(dialog, es->last_var, kLastVowelChoices, 3);
    grid_note(dialog, "※「なし」の場合は末尾文字から自動判定", 3);

    py::object buttons = tk.attr("Frame")(dialog);
    buttons.attr("grid")("row"_a = 4, "column"_a = 0, "columnspan"_a = 3, "pady"_a = 12);
    tk.attr("Button")(buttons, "text"_a = "保存", "width"_a = 12, "bg"_a = "#ccffcc", "command"_a = tkc::handler(es, save_edit))
        .attr("pack")("side"_a = "left", "padx"_a = 8);
    tk.attr("Button")(buttons, "text"_a = "キャンセル", "width"_a = 12, "command"_a = dialog.attr("destroy"))
        .attr("pack")("side"_a = "left", "padx"_a = 8);

    field.attr("focus_set")();
    dialog.attr("bind")("<Return>", tkc::handler(es, [](EditState& st, py::args) { save_edit(st); }));
    dialog.attr("bind")("<Escape>", tkc::handler(es, [](EditState& st, py::args) { st.win.attr("destroy")(); }));
    tkc::show_modal(dialog);
}

}  // namespace list_window
