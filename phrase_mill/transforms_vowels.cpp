// Trailing vowels: the cores of _extract_vowel_target, _build_vowel_chars,
// _append_tsu_if_needed and add_vowel_suffix (their Python bindings are in
// methods_py.cpp).
#include "transforms_util.hpp"

#include <Python.h>

#include <array>

namespace transforms {
namespace {

using namespace util;

const std::u32string TSU = U"tsu";
const std::u32string RANDOM = U"random";

// The four vowel maps (vowel_map_hiragana, vowel_map_katakana and their
// small forms) as one table keyed a i u e o n. The small maps keep the full-size
// ん/ン; none has "tsu".
struct VowelRow {
    const char32_t* code;
    char32_t hira, kata, hira_small, kata_small;
};
constexpr std::array<VowelRow, 6> VOWEL_ROWS = {{
    {U"a", U'あ', U'ア', U'ぁ', U'ァ'},
    {U"i", U'い', U'イ', U'ぃ', U'ィ'},
    {U"u", U'う', U'ウ', U'ぅ', U'ゥ'},
    {U"e", U'え', U'エ', U'ぇ', U'ェ'},
    {U"o", U'お', U'オ', U'ぉ', U'ォ'},
    {U"n", U'ん', U'ン', U'ん', U'ン'},
}};

const VowelRow* vowel_row(const std::u32string& code) {
    for (const auto& row : VOWEL_ROWS)
        if (code == row.code) return &row;
    return nullptr;
}

// A character the analyser gives a reading for (either form non-empty).
bool is_reading_char(char32_t c) {
    py::object record = char_info(c);
    return flag_arg(info_item(record, "initial_yomi_hira")) || flag_arg(info_item(record, "initial_yomi_kana"));
}

std::u32string joined(const std::vector<std::u32string>& parts) {
    std::u32string out;
    for (const auto& p : parts) out += p;
    return out;
}

}  // namespace

VowelTarget extract_vowel_target(const std::u32string& text, bool skip_non_kana, bool skip_tsu_tail,
                                 const std::u32string& hint_vowel) {
    VowelTarget t{text, U"", hint_vowel};
    if (text.empty()) return {U"", U"", hint_vowel};
    // Setting aside characters without a reading and a final small っ
    // alternate until a pass changes nothing.
    for (;;) {
        bool changed = false;
        if (skip_non_kana && !t.working_text.empty()) {
            size_t n = t.working_text.size();
            size_t k = n;  // index of the last reading character, n when none
            for (size_t j = n; j-- > 0;) {
                if (is_reading_char(t.working_text[j])) {
                    k = j;
                    break;
                }
            }
            if (k == n) return {U"", t.suffix, t.effective_hint};
            if (k + 1 < n) {
                t.suffix = t.working_text.substr(k + 1) + t.suffix;
                t.working_text.erase(k + 1);
                changed = true;
            }
        }
        if (skip_tsu_tail && !t.working_text.empty() && is_small_tsu(t.working_text.back())) {
            t.suffix = t.working_text.back() + t.suffix;
            t.working_text.pop_back();
            t.effective_hint.clear();
            changed = true;
        }
        if (!changed || t.working_text.empty()) break;
    }
    return t;
}

std::vector<std::u32string> build_vowel_chars(const std::u32string& vowel, long long vowel_count,
                                              const std::u32string& vowel_char_type, long long small_probability,
                                              long long vowel_random_probability,
                                              const std::u32string& working_text) {
    std::vector<std::u32string> chars;
    if (vowel_count <= 0 || vowel.empty()) return chars;

    // "original" follows the script of the last kana of the working text,
    // decided once for the call.
    bool original_use_kata = false;
    if (vowel_char_type == ORIGINAL) {
        for (size_t j = working_text.size(); j-- > 0;) {
            char32_t c = working_text[j];
            if (in_katakana(c)) {
                original_use_kata = true;
                break;
            }
            if (in_hiragana(c)) break;
        }
    }
    const VowelRow* row = vowel_row(vowel);
    for (long long n = 0; n < vowel_count; ++n) {
        bool use_small = draw(small_probability);
        bool kata;
        if (vowel_char_type == ORIGINAL)
            kata = original_use_kata;
        else if (vowel_char_type == KATAKANA)
            kata = true;
        else if (vowel_char_type == RANDOM)
            kata = draw(vowel_random_probability);
        else
            kata = false;  // "hiragana" and any other value
        if (!row) {
            // KeyError carrying the code itself, whatever characters it holds.
            PyErr_SetObject(PyExc_KeyError, common::from_u32(vowel).ptr());
            throw py::error_already_set();
        }
        char32_t c = use_small ? (kata ? row->kata_small : row->hira_small) : (kata ? row->kata : row->hira);
        chars.emplace_back(1, c);
    }
    return chars;
}

std::u32string append_tsu_if_needed(const std::u32string& result_text, const std::u32string& working_text,
                                    const std::vector<std::u32string>& vowel_chars, const std::u32string& suffix,
                                    long long tsu_add_probability) {
    if (tsu_add_probability <= 0) return result_text;
    if (result_text.empty() || is_small_tsu(result_text.back())) return result_text;
    if (!draw(tsu_add_probability)) return result_text;
    std::u32string check_text = working_text + joined(vowel_chars);
    // The っ takes the script of the character it follows: the last added
    // vowel character, else the last character of the working text.
    char32_t deciding;
    if (!vowel_chars.empty()) {
        const std::u32string& last = vowel_chars.back();
        deciding = last.empty() ? 0 : last.back();
    } else {
        if (working_text.empty()) return result_text;
        deciding = working_text.back();
    }
    return check_text + (in_katakana(deciding) ? U'ッ' : U'っ') + suffix;
}

std::u32string finish_vowel_suffix(const std::u32string& working_text, std::vector<std::u32string>& vowel_chars,
                                   const std::u32string& suffix, const std::u32string& replace_char,
                                   long long replace_probability, long long tsu_add_probability) {
    if (!replace_char.empty() && replace_probability > 0) {
        const std::u32string rep(1, replace_char.front());
        for (auto& c : vowel_chars)
            if (draw(replace_probability)) c = rep;
    }
    std::u32string result = working_text + joined(vowel_chars) + suffix;
    return append_tsu_if_needed(result, working_text, vowel_chars, suffix, tsu_add_probability);
}

VowelSuffixResult add_vowel_suffix(const PhraseMill& mill, const std::u32string& text, long long vowel_min,
                                   long long vowel_max, const std::u32string& vowel_char_type,
                                   const VowelSuffixOptions& o) {
    VowelSuffixResult r;
    r.text = text;

    // No count range: at most a small っ after the very last character.
    if (vowel_min == 0 && vowel_max == 0) {
        r.details.working_text = text;
        r.text = append_tsu_if_needed(text, text, {}, U"", o.tsu_add_probability);
        return r;
    }

    if (text.empty()) return r;
    VowelTarget t = extract_vowel_target(text, o.skip_non_kana, o.skip_tsu_tail, o.hint_vowel);
    if (t.working_text.empty()) return r;
    r.details.working_text = t.working_text;
    r.details.suffix = t.suffix;

    std::u32string vowel = !t.effective_hint.empty() ? t.effective_hint : engine::get_last_vowel(t.working_text);
    if (vowel.empty()) return r;
    if (vowel == TSU) {
        r.text = t.working_text + t.suffix;
        return r;
    }

    long long count = common::rnd::randint(vowel_min, vowel_max);
    std::vector<std::u32string> chars = build_vowel_chars(vowel, count, vowel_char_type, o.small_probability,
                                                          o.vowel_random_probability, t.working_text);
    r.text = finish_vowel_suffix(t.working_text, chars, t.suffix, o.replace_char, o.replace_probability,
                                 o.tsu_add_probability);
    r.details.vowel = vowel;
    r.details.vowel_chars = joined(chars);
    r.details.added_count = static_cast<long long>(chars.size());
    return r;
}

}  // namespace transforms
