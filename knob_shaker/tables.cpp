// The randomiser's tables: SETTINGS_META, its window rows, built from the
// settings registry (common/settings.hpp), and the labels of choice values.
#include "knob_shaker.hpp"

#include "common/settings.hpp"

#include <string>
#include <vector>

namespace {

namespace cs = common::settings;

// Builds a new Python list on each call, so a caller that changes its list leaves the registry's
// own values untouched.
py::list str_list(const std::vector<const char*>& items) {
    py::list l;
    for (const char* s : items) l.append(py::str(s));
    return l;
}

// The window and both variation functions branch on these exact strings, so a renamed one must
// change there too. None yields an empty string, which matches none of their branches: such a row
// gets a switch but no slider or choice boxes.
const char* type_name(cs::Shown type) {
    switch (type) {
        case cs::Shown::IntPair: return "int_pair";
        case cs::Shown::StrPair: return "str_pair";
        case cs::Shown::Percent: return "percent";
        case cs::Shown::Boost: return "boost";
        case cs::Shown::Choice: return "choice";
        case cs::Shown::Bool: return "bool";
        case cs::Shown::None: break;
    }
    return "";
}

// The row's descriptor; the symbol rows share the one `symbols` list.
py::dict descriptor(const cs::Setting& s, const py::list& symbols) {
    const cs::Window& w = s.window;
    py::dict d;
    d["group"] = w.group;
    d["key"] = w.key;
    d["label"] = w.label;
    d["type"] = shown_type(s);
    // The flags are stored only when set, so a reader of the descriptor has to treat an absent key
    // as false.
    if (w.pair_next) d["pair_next"] = true;
    if (w.skip_row) d["skip_row"] = true;
    if (w.binary) d["binary"] = true;
    if (w.type == cs::Shown::IntPair) {
        d["key_min"] = s.key;
        d["key_max"] = cs::upper_of(s).key;
        d["range"] = py::make_tuple(w.range_lo, w.range_hi);
    }
    if (w.type == cs::Shown::StrPair) d["values"] = offered(s);
    // Both arms are wrapped as py::object because the conditional needs one common type.
    if (w.type == cs::Shown::Choice) d["choices"] = w.symbols ? py::object(symbols) : py::object(offered(s));
    if (!w.inline_bools.empty()) {
        py::list bools;
        for (cs::Id id : w.inline_bools) {
            const cs::Setting& b = cs::get(id);
            py::dict item;
            item["key"] = b.key;
            item["label"] = b.window.label;
            bools.append(item);
        }
        d["inline_bools"] = bools;
    }
    if (w.inline_item) d["inline_item"] = py::str(cs::get(*w.inline_item).key);
    return d;
}

}  // namespace

std::string shown_type(const cs::Setting& s) { return type_name(s.window.type); }

// The symbols flag overrides the row's own choices. Order matters for a str_pair row: its slider
// works in positions of this list, 0 to n - 1, and the configuration is read back as min_idx and
// max_idx, so reordering the values changes what a stored range means.
py::list offered(const cs::Setting& s) { return str_list(s.window.symbols ? cs::symbol_choices() : s.window.choices); }

void define_tables(py::module_& m) {
    py::list symbols = str_list(cs::symbol_choices());
    // The module attribute and the symbol rows hold the same list object: an in-place change shows
    // in both, while rebinding the attribute leaves the rows with the old list.
    m.attr("_SYMBOL_CHOICES") = symbols;

    py::list meta;
    for (const cs::Setting* s : cs::window_rows()) meta.append(descriptor(*s, symbols));
    m.attr("SETTINGS_META") = meta;

    py::dict labels;
    const std::pair<const char*, const char*> pairs[] = {
        {"original", "オリジナル"}, {"hiragana", "ひらがな"}, {"katakana", "カタカナ"},
        {"complete_random", "完全ランダム"}, {"word_random", "単語毎ランダム"}, {"random", "ランダム"},
        {"単語のみ", "単語のみ"}, {"全体", "全体"}, {"単語判定", "単語判定"},
        {"1文字ずつ判定", "1文字ずつ判定"}, {"", "（空）"}, {" ", "半SP"},
        {"　", "全SP"}, {"、", "、"}, {"。", "。"},
        {"…", "…"}, {"♡", "♡"}, {"★", "★"},
        {"～", "～"}, {"！", "！"}, {"♪", "♪"},
        {"・", "・"}, {"ー", "ー"}, {"無制限", "無制限"},
    };
    for (const auto& [value, label] : pairs) labels[py::str(value)] = py::str(label);
    // Adds the digit texts "1" to "9", so "3" is shown as "3字". The keys are strings, like the
    // offered values they are looked up by.
    for (int digit = 1; digit <= 9; ++digit) {
        std::string v = std::to_string(digit);
        labels[py::str(v)] = py::str(v + "字");
    }
    // The window falls back to the value itself when it has no label here.
    m.attr("CHOICE_LABELS") = labels;
}
