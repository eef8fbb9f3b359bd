/*
 * Describes a program's settings in one fixed table and derives the other lists from it: the order
 * the randomiser draws in, the rows of its window and the engine's arguments by position. Rows are
 * written as chains, then checked and copied into plain Setting records when table() is first
 * called. The derived lists are also built on first use and point into that table, which stays
 * unchanged from then on. A mistake in the rows therefore shows up at run time as
 * std::logic_error, not at compile time. The functions at the end go through pybind11 to find a
 * setting's widget on the main window by attribute name, then read or write it.
 */
#include "common/settings.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace common::settings {

namespace {

// A registry row written as a chain: R(id, key, kind).engine(...).draw(...)...
struct R {
    Setting s;
    // The three values given here are the ones a row cannot do without: the id fixes its place in
    // the table, the key names it in error messages and builds its attribute name, and the kind
    // decides how write() stores a value. Strings are kept as bare pointers, so pass literals,
    // which live as long as the program.
    R(Id id, const char* key, Kind kind) {
        s.id = id;
        s.key = key;
        s.kind = kind;
    }
    // The comma expression does the assignment and then yields the row itself, so that the chain
    // can go on. Needed only where the widget's attribute differs from the name attribute() would
    // build, as for `separator`, whose widget is `separator_text`.
    R& attr(const char* a) { return s.attr = a, *this; }
    // Separate from offers(): these go into the setting's own choices, the others into its window
    // row. The two may differ, as for vowel_char_type, which takes "original" but does not offer
    // it.
    R& takes(std::vector<const char*> c) { return s.choices = std::move(c), *this; }
    // An argument the caller of the engine must give.
    R& engine(Arg arg, const char* keyword, int pos) {
        // engine_default is left untouched here. The three overloads below call this one first and
        // then mark the default as given, which engine_args() relies on to tell the two sorts of
        // argument apart.
        s.arg = arg;
        s.engine = keyword;
        s.engine_pos = pos;
        return *this;
    }
    // An argument the caller may leave out: the engine then takes `number`,
    // `flag` or `text` (by the overload; as the Arg says).
    R& engine(Arg arg, const char* keyword, int pos, int number) {
        // The type of the last argument picks the overload, so write it exactly: 0 is an int and
        // lands in `number`, false is a bool and lands in `flag`. Writing 0 for a flag would
        // compile and fill the wrong field.
        engine(arg, keyword, pos);
        s.engine_default.given = true;
        s.engine_default.number = number;
        return *this;
    }
    R& engine(Arg arg, const char* keyword, int pos, bool flag) {
        engine(arg, keyword, pos);
        s.engine_default.given = true;
        s.engine_default.flag = flag;
        return *this;
    }
    R& engine(Arg arg, const char* keyword, int pos, const char* text) {
        // A string literal prefers this overload to the bool one, because turning an array into a
        // pointer counts as an exact match and turning a pointer into a bool does not.
        engine(arg, keyword, pos);
        s.engine_default.given = true;
        s.engine_default.text = text;
        return *this;
    }
    // Drawn by the randomiser in `group` (a range's upper end has no row of its own).
    R& draw(Draw d, const char* group) {
        // The group must be one of the names listed in draw_groups(). A row with another name
        // would be left out of draw_order() without an error.
        s.draw = d;
        s.window.group = group;
        return *this;
    }
    // Its row in the randomiser window; `key` for a range's own name.
    R& shown(Shown type, int place, const char* label, const char* key = nullptr) {
        s.window.type = type;
        s.window.place = place;
        s.window.label = label;
        // Falls back on the setting's key, which the constructor has already set. A range passes a
        // name for both ends together: min_words is shown as `words_range`, and max_words has no
        // row.
        s.window.key = key ? key : s.key;
        return *this;
    }
    R& pair_next() { return s.window.pair_next = true, *this; }
    R& skip_row() { return s.window.skip_row = true, *this; }
    R& binary() { return s.window.binary = true, *this; }
    // Belongs on the lower end of a range, the end that has the window row. For min_words the
    // limits are 1 and 20, and they hold for the pair.
    R& range(int lo, int hi) {
        s.window.range_lo = lo;
        s.window.range_hi = hi;
        return *this;
    }
    R& symbols() { return s.window.symbols = true, *this; }
    R& offers(std::vector<const char*> c) { return s.window.choices = std::move(c), *this; }
    // The rows named here, like the one named by inline_item(), carry skip_row() in the table.
    // Keep the two together when adding one: separator_probability names separator_space_on_zero
    // and separator_add_space, and both are marked.
    R& inline_bools(std::vector<Id> ids) { return s.window.inline_bools = std::move(ids), *this; }
    R& inline_item(Id id) { return s.window.inline_item = id, *this; }
};

// These constants are used both in the rows and in draw_groups(), so a group's name is spelled in
// one place only.
constexpr const char* kWords = "単語数";
constexpr const char* kNakawari = "単語中割";
constexpr const char* kSeparator = "区切り文字";
constexpr const char* kRepeat = "頭文字復唱";
constexpr const char* kVowel = "末尾母音";
constexpr const char* kCharType = "文字種";
constexpr const char* kDakuten = "濁点";
constexpr const char* kReplace = "置換";

// Turns the chains into the final table and refuses one whose ids do not match its rows. A new
// setting needs an Id at the same place as its row, an engine position that continues the sequence
// if the engine takes it, and a window place of its own if it is shown.
std::vector<Setting> build_table() {
    using K = Kind;
    // Three numberings meet here and are independent: row order follows Id, the number in engine()
    // is the argument's position, and the number in shown() is the place in the window. So
    // dakuten_type comes after dakuten_mode in the table but before it in the window (32 against
    // 34). The upper end of a range must directly follow its lower end, because upper_of() looks
    // at the next row.
    const std::vector<R> rows = {
        // 単語数
        R(Id::MinWords, "min_words", K::RangeMin).engine(Arg::Int, "min_val", 1).draw(Draw::Int, kWords)
            .shown(Shown::IntPair, 1, "単語数", "words_range").pair_next().range(1, 20),
        R(Id::MaxWords, "max_words", K::RangeMax).engine(Arg::Int, "max_val", 2).draw(Draw::Int, kWords),
        R(Id::WordLengthLimit, "word_length_limit", K::SliderVar).engine(Arg::WordLength, "word_length_limit", 19, 0)
            .draw(Draw::WordLength, kWords).shown(Shown::StrPair, 2, "単語文字数制限")
            .offers({"1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"}),
        // 単語中割
        R(Id::NakawariVowelProbability, "nakawari_vowel_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_vowel_prob", 37, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 3, "中割母音確率").pair_next(),
        R(Id::NakawariDouonProbability, "nakawari_douon_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_douon_prob", 38, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 4, "中割同音確率"),
        R(Id::NakawariTsuProbability, "nakawari_tsu_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_tsu_prob", 41, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 5, "中割っ確率").pair_next(),
        R(Id::NakawariKigouProbability, "nakawari_kigou_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_kigou_prob", 42, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 6, "中割記号確率"),
        R(Id::NakawariKigouChar, "nakawari_kigou_char", K::TextVar).engine(Arg::Text, "nakawari_kigou_char", 43, "")
            .draw(Draw::Choice, kNakawari).shown(Shown::Choice, 9, "中割記号").symbols(),
        R(Id::NakawariSmallProbability, "nakawari_small_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_small_prob", 39, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 7, "追加後小文字確率").pair_next(),
        R(Id::NakawariKatakanaProbability, "nakawari_katakana_probability", K::SliderVar)
            .engine(Arg::Percent, "nakawari_katakana_prob", 40, 0).draw(Draw::Percent, kNakawari)
            .shown(Shown::Percent, 8, "追加後カタカナ確率"),
        R(Id::NakawariLimitMin, "nakawari_limit_min", K::RangeMin).engine(Arg::Int, "nakawari_limit_min", 44, 0)
            .draw(Draw::Int, kNakawari).shown(Shown::IntPair, 10, "中割制限数", "nakawari_limit_range").range(0, 100),
        R(Id::NakawariLimitMax, "nakawari_limit_max", K::RangeMax).engine(Arg::Int, "nakawari_limit_max", 45, 0)
            .draw(Draw::Int, kNakawari),
        // 区切り文字
        R(Id::SeparatorProbability, "separator_probability", K::SliderVar)
            .engine(Arg::Percent, "separator_probability", 30, 100).draw(Draw::Percent, kSeparator)
            .shown(Shown::Percent, 11, "区切り文字追加確率")
            .inline_bools({Id::SeparatorSpaceOnZero, Id::SeparatorAddSpace}),
        R(Id::SeparatorSpaceOnZero, "separator_space_on_zero", K::Flag)
            .engine(Arg::Flag, "separator_space_on_zero", 16, false).draw(Draw::Flag, kSeparator)
            .shown(Shown::Bool, 12, "なし時半SP").skip_row(),
        R(Id::SeparatorAddSpace, "separator_add_space", K::Flag).engine(Arg::Flag, "separator_add_space", 31, false)
            .draw(Draw::Flag, kSeparator).shown(Shown::Bool, 13, "区切り後半SP").skip_row(),
        R(Id::Separator, "separator", K::Entry).attr("separator_text").engine(Arg::Text, "separator", 3)
            .draw(Draw::Choice, kSeparator).shown(Shown::Choice, 14, "区切り文字").symbols(),
        R(Id::SeparatorMin, "separator_min", K::RangeMin).engine(Arg::Int, "sep_min", 4).draw(Draw::Int, kSeparator)
            .shown(Shown::IntPair, 15, "区切り 連続数", "separator_range").range(1, 10),
        R(Id::SeparatorMax, "separator_max", K::RangeMax).engine(Arg::Int, "sep_max", 5).draw(Draw::Int, kSeparator),
        // 頭文字復唱
        R(Id::RepeatProbability, "repeat_probability", K::SliderVar).engine(Arg::Percent, "repeat_probability", 10)
            .draw(Draw::Percent, kRepeat).shown(Shown::Percent, 16, "頭文字復唱 確率"),
        R(Id::RepeatSeparator, "repeat_separator", K::Entry).attr("repeat_separator")
            .engine(Arg::Text, "repeat_separator", 11).draw(Draw::Choice, kRepeat)
            .shown(Shown::Choice, 17, "復唱区切り文字").symbols(),
        // 文字種
        R(Id::CharType, "char_type", K::Choice)
            .takes({"original", "complete_random", "word_random", "hiragana", "katakana"})
            .engine(Arg::Text, "char_type", 8).draw(Draw::Choice, kCharType)
            .shown(Shown::Choice, 27, "全体の文字種").pair_next().binary()
            .offers({"original", "hiragana", "katakana", "complete_random", "word_random"}),
        R(Id::CharRandomProbability, "char_random_probability", K::SliderVar)
            .engine(Arg::Percent, "char_random_probability", 35, 50).draw(Draw::Percent, kCharType)
            .shown(Shown::Percent, 28, "ランダム時カタカナ確率(文字種)"),
        // 濁点
        R(Id::PredakutenRemovalProbability, "predakuten_removal_probability", K::SliderVar)
            .engine(Arg::Percent, "predakuten_removal_probability", 32, 0).draw(Draw::Percent, kDakuten)
            .shown(Shown::Percent, 29, "事前濁点除去").inline_item(Id::PredakutenRemovalMode),
        R(Id::PredakutenRemovalMode, "predakuten_removal_mode", K::Choice).takes({"単語判定", "1文字ずつ判定"})
            .engine(Arg::Text, "predakuten_removal_mode", 33, "単語判定").draw(Draw::Choice, kDakuten)
            .shown(Shown::Choice, 30, "除去判定").skip_row().binary().offers({"単語判定", "1文字ずつ判定"}),
        R(Id::PredakutenRemovalType, "predakuten_removal_type", K::Choice).takes({"正濁点", "偽濁点", "両方"})
            .engine(Arg::Text, "predakuten_removal_type", 34, "両方").draw(Draw::Choice, kDakuten)
            .shown(Shown::Choice, 31, "除去種別").pair_next().offers({"正濁点", "偽濁点", "両方"}),
        R(Id::DakutenProbability, "dakuten_probability", K::SliderVar)
            .engine(Arg::Percent, "dakuten_probability", 24, 0).draw(Draw::Percent, kDakuten)
            .shown(Shown::Percent, 33, "濁点追加確率").inline_item(Id::DakutenMode),
        R(Id::DakutenMode, "dakuten_mode", K::Choice).takes({"単語のみ", "全体"})
            .engine(Arg::Text, "dakuten_mode", 25, "単語のみ").draw(Draw::Choice, kDakuten)
            .shown(Shown::Choice, 34, "濁点追加モード").skip_row().binary().offers({"単語のみ", "全体"}),
        R(Id::DakutenType, "dakuten_type", K::Choice).takes({"正濁点", "偽濁点を含む"})
            .engine(Arg::Text, "dakuten_type", 26, "偽濁点を含む").draw(Draw::Choice, kDakuten)
            .shown(Shown::Choice, 32, "濁点種別").binary().offers({"正濁点", "偽濁点を含む"}),
        // 置換
        R(Id::ReplacementEnabled, "replacement_enabled", K::Flag).engine(Arg::Flag, "replacement_enabled", 21, false)
            .draw(Draw::Flag, kReplace).shown(Shown::Bool, 35, "置換ON/OFF")
            .inline_bools({Id::ReplacementPreEnabled, Id::ReplacementFullEnabled}),
        R(Id::ReplacementPreEnabled, "replacement_pre_enabled", K::Flag)
            .engine(Arg::Flag, "replacement_pre_enabled", 22, true).draw(Draw::Flag, kReplace)
            .shown(Shown::Bool, 36, "事前置換").skip_row(),
        R(Id::ReplacementFullEnabled, "replacement_full_enabled", K::Flag)
            .engine(Arg::Flag, "replacement_full_enabled", 23, false).draw(Draw::Flag, kReplace)
            .shown(Shown::Bool, 37, "全体置換").skip_row(),
        // 末尾母音
        R(Id::VowelMin, "vowel_min", K::RangeMin).engine(Arg::Int, "vowel_min", 6).draw(Draw::Int, kVowel)
            .shown(Shown::IntPair, 18, "末尾母音 連続数", "vowel_range").pair_next().range(0, 10),
        R(Id::VowelMax, "vowel_max", K::RangeMax).engine(Arg::Int, "vowel_max", 7).draw(Draw::Int, kVowel),
        R(Id::VowelSmallProbability, "vowel_small_probability", K::SliderVar)
            .engine(Arg::Percent, "small_vowel_probability", 12, 0).draw(Draw::Percent, kVowel)
            .shown(Shown::Percent, 19, "小文字確率"),
        R(Id::VowelLastBoost, "vowel_last_boost", K::SliderVar).engine(Arg::Percent, "vowel_last_boost", 20, 100)
            .draw(Draw::Boost, kVowel).shown(Shown::Boost, 20, "最終単語強化係数").inline_item(Id::VowelSkipNonKana),
        R(Id::VowelSkipNonKana, "vowel_skip_non_kana", K::Flag).engine(Arg::Flag, "skip_non_kana", 15, false)
            .draw(Draw::Flag, kVowel).shown(Shown::Bool, 21, "仮名以外スキップ").skip_row(),
        R(Id::VowelSkipTsu, "vowel_skip_tsu", K::Flag).engine(Arg::Flag, "vowel_skip_tsu", 46, false),
        R(Id::VowelReplaceChar, "vowel_replace_char", K::Entry).attr("vowel_replace_char")
            .engine(Arg::Text, "vowel_replace_char", 27, "").draw(Draw::Choice, kVowel)
            .shown(Shown::Choice, 22, "末尾母音 置換文字").symbols(),
        R(Id::VowelReplaceProbability, "vowel_replace_probability", K::SliderVar)
            .engine(Arg::Percent, "vowel_replace_probability", 28, 0).draw(Draw::Percent, kVowel)
            .shown(Shown::Percent, 23, "末尾母音 置換確率").pair_next(),
        R(Id::VowelTsuAddProbability, "vowel_tsu_add_probability", K::SliderVar)
            .engine(Arg::Percent, "vowel_tsu_add_probability", 29, 0).draw(Draw::Percent, kVowel)
            .shown(Shown::Percent, 24, "末尾っ追加確率"),
        R(Id::VowelCharType, "vowel_char_type", K::Choice).takes({"original", "random", "hiragana", "katakana"})
            .engine(Arg::Text, "vowel_char_type", 9).draw(Draw::Choice, kVowel)
            .shown(Shown::Choice, 25, "末尾母音の文字種").pair_next().offers({"hiragana", "katakana", "random"}),
        R(Id::VowelRandomProbability, "vowel_random_probability", K::SliderVar)
            .engine(Arg::Percent, "vowel_random_probability", 36, 50).draw(Draw::Percent, kVowel)
            .shown(Shown::Percent, 26, "ランダム時カタカナ確率(末尾母音)"),
        // 直接入力
        R(Id::InputMode, "input_mode", K::Choice).takes({"random", "sequential"}).engine(Arg::Text, "input_mode", 18, "random"),
        R(Id::InsertTrailingSpace, "insert_trailing_space", K::Flag),
    };
    std::vector<Setting> out;
    // The number of rows copied so far is the id expected next. If the first two rows changed
    // places, the first would carry id 1 while `out` is still empty, and the check would throw.
    for (const R& r : rows) {
        // Rows stand in the order of their ids, so get(id) is an index.
        if (static_cast<int>(r.s.id) != static_cast<int>(out.size()))
            throw std::logic_error(std::string("settings registry: row '") + r.s.key + "' is out of order");
        out.push_back(r.s);
    }
    // The check in the loop catches a gap in the middle, but rows missing at the very end leave
    // the others in order, so only the total shows it.
    if (out.size() != static_cast<size_t>(Id::Count)) throw std::logic_error("settings registry: rows missing");
    return out;
}

}  // namespace

const std::vector<Setting>& table() {
    // Built by the first caller; C++ makes other threads wait for it. If build_table() throws, the
    // static stays unset and the next call tries again. Since the vector is const, pointers to its
    // elements stay valid, which the derived lists below depend on.
    static const std::vector<Setting> settings = build_table();
    return settings;
}

// Id::Count is no setting: at() throws std::out_of_range for it instead of reading past the end.
const Setting& get(Id id) { return table().at(static_cast<size_t>(id)); }

// Compares the text of the setting's own key only. The engine's keyword (`min_val`) and a range's
// window name (`words_range`) are not found and give nullptr, which the caller must check for.
const Setting* find(const std::string& key) {
    for (const Setting& s : table())
        if (key == s.key) return &s;
    return nullptr;
}

const Setting& upper_of(const Setting& lower) {
    const size_t i = static_cast<size_t>(lower.id) + 1;
    // The bound is tested before the row is read, so a lower end in the last row throws instead of
    // reading past the table. For min_words the next row is max_words, whose kind is RangeMax, and
    // that one is returned.
    if (lower.kind != Kind::RangeMin || i >= table().size() || table()[i].kind != Kind::RangeMax)
        throw std::logic_error(std::string("settings registry: '") + lower.key + "' is not the lower end of a range");
    return table()[i];
}

const std::vector<const char*>& draw_groups() {
    // This order, not the table's, decides the order of drawing: the vowel group comes fifth here
    // although its rows stand after the replacement rows in the table.
    static const std::vector<const char*> groups = {kWords,  kNakawari, kSeparator, kRepeat,
                                                    kVowel, kCharType, kDakuten,   kReplace};
    return groups;
}

// Goes through the whole table once per group, so rows are sorted by group first and keep their
// table order within it. Changing either order changes the sequence in which callers meet the
// settings.
const std::vector<const Setting*>& draw_order() {
    static const std::vector<const Setting*> order = [] {
        std::vector<const Setting*> rows;
        // Copying the name into a std::string makes the comparison below one of text, not of
        // pointers. Draw::None is tested first, so the group of a row that is not drawn is never
        // looked at.
        for (const std::string group : draw_groups())
            for (const Setting& s : table())
                if (s.draw != Draw::None && group == s.window.group) rows.push_back(&s);
        return rows;
    }();
    return order;
}

const std::vector<const Setting*>& window_rows() {
    static const std::vector<const Setting*> rows = [] {
        std::vector<const Setting*> shown;
        for (const Setting& s : table())
            if (s.window.place > 0) shown.push_back(&s);
        // std::sort does not keep equal elements in order, so each place should be used once; the
        // table uses 1 to 37. Rows marked skip_row() are in the list too, and leaving them out is
        // up to the caller.
        std::sort(shown.begin(), shown.end(),
                  [](const Setting* a, const Setting* b) { return a->window.place < b->window.place; });
        return shown;
    }();
    return rows;
}

const std::vector<const char*>& symbol_choices() {
    // Two entries look blank but differ: one is a half-width space, the other a full-width one.
    static const std::vector<const char*> symbols = {"", "、", " ", "　", "♡", "♪", "～", "ー", "…", "！", "!!"};
    return symbols;
}

// Engine arguments that no setting in the table stands for. Their positions 13, 14 and 17 fill
// exactly the gaps the table leaves, so moving one means renumbering the other arguments as well.
const std::vector<ExtraArg>& extra_args() {
    static const std::vector<ExtraArg> extras = {
        {Extra::CompleteRandom, "complete_random", 13, Arg::Flag, {true, 0, false, ""}},
        {Extra::WordRandom, "word_random", 14, Arg::Flag, {true, 0, false, ""}},
        {Extra::InputText, "input_text", 17, Arg::Text, {true, 0, false, ""}},
    };
    return extras;
}

// Merges settings and extras into one list in which index i is engine position i + 1. Each entry
// points to its Setting or to its ExtraArg, and the other pointer is null.
const std::vector<EngineArg>& engine_args() {
    static const std::vector<EngineArg> args = [] {
        // An empty optional marks a position nobody has claimed, which is how gaps are found once
        // everything is placed.
        std::vector<std::optional<EngineArg>> at;
        auto place = [&at](int pos, EngineArg a) {
            // Tested before the casts below, where a zero or negative position would wrap round to
            // a huge index.
            if (pos < 1) throw std::logic_error(std::string("settings registry: '") + a.keyword + "' has no position");
            // Only ever grows the list. Position 19 arriving after 1 and 2 makes it 19 long, with
            // 3 to 18 empty until their rows come.
            if (static_cast<size_t>(pos) > at.size()) at.resize(static_cast<size_t>(pos));
            if (at[static_cast<size_t>(pos) - 1])
                throw std::logic_error("settings registry: engine position " + std::to_string(pos) + " taken twice");
            at[static_cast<size_t>(pos) - 1] = a;
        };
        for (const Setting& s : table())
            if (s.arg != Arg::None) place(s.engine_pos, {s.engine, s.arg, s.engine_default, &s, nullptr});
        for (const ExtraArg& e : extra_args()) place(e.engine_pos, {e.engine, e.arg, e.engine_default, nullptr, &e});
        std::vector<EngineArg> out;
        for (size_t i = 0; i < at.size(); ++i) {
            if (!at[i]) throw std::logic_error("settings registry: no engine argument at " + std::to_string(i + 1));
            // Comparing with the previous entry is enough, since an argument that must be given
            // would already fail right after the first one that may be left out. Positions 1 to 11
            // must be given, and from 12 on each has a default.
            if (!out.empty() && out.back().engine_default.given && !at[i]->engine_default.given)
                throw std::logic_error(std::string("settings registry: '") + at[i]->keyword +
                                       "' must be given but comes after an argument that may be left out");
            out.push_back(*at[i]);
        }
        return out;
    }();
    return args;
}

// Comes to 46 with the present table: 43 settings and 3 extras. insert_trailing_space is not
// passed to the engine and does not count.
int engine_arg_count() { return static_cast<int>(engine_args().size()); }

// An explicit attr() wins. Otherwise choices and flags get a suffix, so char_type lives in
// `char_type_var`, while the remaining kinds use the key as it is, so min_words lives in
// `min_words`.
std::string attribute(const Setting& s) {
    if (s.attr) return s.attr;
    if (s.kind == Kind::Choice || s.kind == Kind::Flag) return std::string(s.key) + "_var";
    return s.key;
}

py::object widget(py::handle app, const Setting& s) {
    const std::string name = attribute(s);
    // The default of None makes a missing attribute and one that is still None look the same, and
    // both end in the AttributeError below.
    py::object w = py::getattr(app, name.c_str(), py::none());
    if (w.is_none()) {
        PyErr_Format(PyExc_AttributeError, "setting '%s': the main window has no widget '%s'", s.key, name.c_str());
        // error_already_set picks up the Python error that is pending, so PyErr_Format has to come
        // first. Python callers then see an ordinary AttributeError.
        throw py::error_already_set();
    }
    return w;
}

// Hands on whatever the widget's get() returns, without converting it to the setting's kind. A
// caller that needs a number must be ready for text that is not one.
py::object value(py::handle app, const Setting& s) { return widget(app, s).attr("get")(); }

namespace {
void set_proxy(py::handle proxy, long long value) {
    // The old text has to go first, because insert() adds to what is there: 12 written over 5
    // would otherwise read 125.
    proxy.attr("delete")(0, "end");
    proxy.attr("insert")(0, std::to_string(value));
}
}  // namespace

// Writes a single setting. An end of a range is written without regard to the other end; use
// write_range() to move both.
void write(py::handle app, const Setting& s, py::handle value) {
    py::object target = widget(app, s);
    switch (s.kind) {
        case Kind::RangeMin:
        case Kind::RangeMax:
            // Python's int() does the conversion, so "5" and 5.7 both become 5. Text that is no
            // number raises before set_proxy() runs, and the old value stays.
            set_proxy(target, py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>());
            return;
        case Kind::SliderVar: {
            // A slider is looked for under the key with a prefix, for example
            // `_sl_dakuten_probability`, and gets the value when there is one. widget() above has
            // already insisted on the setting's own attribute, so that must exist even when the
            // slider is used.
            py::object slider = py::getattr(app, (std::string("_sl_") + s.key).c_str(), py::none());
            if (!slider.is_none())
                slider.attr("set")(value);
            else
                target.attr("set")(value);
            return;
        }
        case Kind::Entry:
            target.attr("delete")(0, "end");
            target.attr("insert")(0, value);
            return;
        // These kinds share set(). The switch has no default, so a kind added to the enum needs
        // its own case here or write() does nothing for it.
        case Kind::TextVar:
        case Kind::Choice:
        case Kind::Flag:
            target.attr("set")(value);
            return;
    }
}

void write_range(py::handle app, const Setting& lower, long long lo, long long hi) {
    py::object lo_proxy = widget(app, lower);
    // Both ends are looked up before either is written, so a missing widget, or a setting that is
    // not a lower end, leaves the range as it was.
    py::object hi_proxy = widget(app, upper_of(lower));
    // Ends given the wrong way round are exchanged, not refused: 9 and 4 are written as 4 to 9.
    if (lo > hi) std::swap(lo, hi);
    std::optional<long long> current_hi = try_int(hi_proxy.attr("get")());
    // The order of the two writes keeps the lower end from passing the upper one in between. Going
    // from 2–5 to 8–12, the upper end moves first (2–12, then 8–12). Going from 4–5 to 1–3, the
    // lower end moves first (1–5, then 1–3), as writing 3 first would leave 4–3. When the present
    // upper end cannot be read as a number, the lower end also goes first.
    if (current_hi && lo > *current_hi) {
        set_proxy(hi_proxy, hi);
        set_proxy(lo_proxy, lo);
    } else {
        set_proxy(lo_proxy, lo);
        set_proxy(hi_proxy, hi);
    }
}

}  // namespace common::settings
