// The randomiser's settings table: which main-window settings it varies, of
// which type, and how the randomiser window lays them out.
#include "knob_shaker.hpp"

#include <string>
#include <vector>

namespace {

py::list str_list(std::initializer_list<const char*> items) {
    py::list l;
    for (const char* s : items) l.append(py::str(s));
    return l;
}

struct Meta {
    py::dict d;
    Meta(const char* group, const char* key, const char* label, const char* type) {
        d["group"] = group;
        d["key"] = key;
        d["label"] = label;
        d["type"] = type;
    }
    Meta& flag(const char* name) {
        d[name] = true;
        return *this;
    }
    Meta& set(const char* name, py::handle v) {
        d[name] = v;
        return *this;
    }
    Meta& pair(const char* kmin, const char* kmax, int lo, int hi) {
        d["key_min"] = kmin;
        d["key_max"] = kmax;
        d["range"] = py::make_tuple(lo, hi);
        return *this;
    }
};

py::dict inline_bool(const char* key, const char* label) {
    py::dict d;
    d["key"] = key;
    d["label"] = label;
    return d;
}

}  // namespace

void define_tables(py::module_& m) {
    py::list symbols = str_list({"", "、", " ", "　", "♡", "♪", "～", "ー", "…", "！", "!!"});
    m.attr("_SYMBOL_CHOICES") = symbols;

    py::list inline_sep;
    inline_sep.append(inline_bool("separator_space_on_zero", "なし時半SP"));
    inline_sep.append(inline_bool("separator_add_space", "区切り後半SP"));
    py::list inline_repl;
    inline_repl.append(inline_bool("replacement_pre_enabled", "事前置換"));
    inline_repl.append(inline_bool("replacement_full_enabled", "全体置換"));

    std::vector<Meta> rows;
    rows.push_back(Meta("単語数", "words_range", "単語数", "int_pair").flag("pair_next").pair("min_words", "max_words", 1, 20));
    rows.push_back(Meta("単語数", "word_length_limit", "単語文字数制限", "str_pair")
                       .set("values", str_list({"1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"})));
    rows.push_back(Meta("単語中割", "nakawari_vowel_probability", "中割母音確率", "percent").flag("pair_next"));
    rows.push_back(Meta("単語中割", "nakawari_douon_probability", "中割同音確率", "percent"));
    rows.push_back(Meta("単語中割", "nakawari_tsu_probability", "中割っ確率", "percent").flag("pair_next"));
    rows.push_back(Meta("単語中割", "nakawari_kigou_probability", "中割記号確率", "percent"));
    rows.push_back(Meta("単語中割", "nakawari_small_probability", "追加後小文字確率", "percent").flag("pair_next"));
    rows.push_back(Meta("単語中割", "nakawari_katakana_probability", "追加後カタカナ確率", "percent"));
    rows.push_back(Meta("単語中割", "nakawari_kigou_char", "中割記号", "choice").set("choices", symbols));
    rows.push_back(Meta("単語中割", "nakawari_limit_range", "中割制限数", "int_pair")
                       .pair("nakawari_limit_min", "nakawari_limit_max", 0, 100));
    rows.push_back(Meta("区切り文字", "separator_probability", "区切り文字追加確率", "percent").set("inline_bools", inline_sep));
    rows.push_back(Meta("区切り文字", "separator_space_on_zero", "なし時半SP", "bool").flag("skip_row"));
    rows.push_back(Meta("区切り文字", "separator_add_space", "区切り後半SP", "bool").flag("skip_row"));
    rows.push_back(Meta("区切り文字", "separator", "区切り文字", "choice").set("choices", symbols));
    rows.push_back(Meta("区切り文字", "separator_range", "区切り 連続数", "int_pair").pair("separator_min", "separator_max", 1, 10));
    rows.push_back(Meta("頭文字復唱", "repeat_probability", "頭文字復唱 確率", "percent"));
    rows.push_back(Meta("頭文字復唱", "repeat_separator", "復唱区切り文字", "choice").set("choices", symbols));
    rows.push_back(Meta("末尾母音", "vowel_range", "末尾母音 連続数", "int_pair").flag("pair_next").pair("vowel_min", "vowel_max", 0, 10));
    rows.push_back(Meta("末尾母音", "vowel_small_probability", "小文字確率", "percent"));
    rows.push_back(Meta("末尾母音", "vowel_last_boost", "最終単語強化係数", "boost").set("inline_item", py::str("vowel_skip_non_kana")));
    rows.push_back(Meta("末尾母音", "vowel_skip_non_kana", "仮名以外スキップ", "bool").flag("skip_row"));
    rows.push_back(Meta("末尾母音", "vowel_replace_char", "末尾母音 置換文字", "choice").set("choices", symbols));
    rows.push_back(Meta("末尾母音", "vowel_replace_probability", "末尾母音 置換確率", "percent").flag("pair_next"));
    rows.push_back(Meta("末尾母音", "vowel_tsu_add_probability", "末尾っ追加確率", "percent"));
    rows.push_back(Meta("末尾母音", "vowel_char_type", "末尾母音の文字種", "choice")
                       .flag("pair_next")
                       .set("choices", str_list({"hiragana", "katakana", "random"})));
    rows.push_back(Meta("末尾母音", "vowel_random_probability", "ランダム時カタカナ確率(末尾母音)", "percent"));
    rows.push_back(Meta("文字種", "char_type", "全体の文字種", "choice")
                       .flag("pair_next")
                       .flag("binary")
                       .set("choices", str_list({"original", "hiragana", "katakana", "complete_random", "word_random"})));
    rows.push_back(Meta("文字種", "char_random_probability", "ランダム時カタカナ確率(文字種)", "percent"));
    rows.push_back(Meta("濁点", "predakuten_removal_probability", "事前濁点除去", "percent")
                       .set("inline_item", py::str("predakuten_removal_mode")));
    rows.push_back(Meta("濁点", "predakuten_removal_mode", "除去判定", "choice")
                       .flag("skip_row")
                       .flag("binary")
                       .set("choices", str_list({"単語判定", "1文字ずつ判定"})));
    rows.push_back(Meta("濁点", "predakuten_removal_type", "除去種別", "choice")
                       .flag("pair_next")
                       .set("choices", str_list({"正濁点", "偽濁点", "両方"})));
    rows.push_back(Meta("濁点", "dakuten_type", "濁点種別", "choice").flag("binary").set("choices", str_list({"正濁点", "偽濁点を含む"})));
    rows.push_back(Meta("濁点", "dakuten_probability", "濁点追加確率", "percent").set("inline_item", py::str("dakuten_mode")));
    rows.push_back(Meta("濁点", "dakuten_mode", "濁点追加モード", "choice")
                       .flag("skip_row")
                       .flag("binary")
                       .set("choices", str_list({"単語のみ", "全体"})));
    rows.push_back(Meta("置換", "replacement_enabled", "置換ON/OFF", "bool").set("inline_bools", inline_repl));
    rows.push_back(Meta("置換", "replacement_pre_enabled", "事前置換", "bool").flag("skip_row"));
    rows.push_back(Meta("置換", "replacement_full_enabled", "全体置換", "bool").flag("skip_row"));

    py::list meta;
    for (auto& r : rows) meta.append(r.d);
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
    for (int digit = 1; digit <= 9; ++digit) {
        std::string v = std::to_string(digit);
        labels[py::str(v)] = py::str(v + "字");
    }
    m.attr("CHOICE_LABELS") = labels;
}
