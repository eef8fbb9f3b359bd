// Trailing vowels: _extract_vowel_target, _build_vowel_chars,
// _append_tsu_if_needed and add_vowel_suffix.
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

// ---- bindings -------------------------------------------------------------------------
using namespace transforms::util;

namespace {

std::vector<std::u32string> text_list_arg(py::handle obj, const char* name) {
    std::vector<std::u32string> out;
    for (py::handle item : py::iter(obj)) out.push_back(text_arg(item, name));
    return out;
}

py::list to_py_list(const std::vector<std::u32string>& items) {
    py::list out;
    for (const auto& s : items) out.append(common::from_u32(s));
    return out;
}

py::dict details_dict(const transforms::VowelDetails& d) {
    py::dict out;
    out["working_text"] = common::from_u32(d.working_text);
    out["suffix"] = common::from_u32(d.suffix);
    out["vowel"] = common::from_u32(d.vowel);
    out["vowel_chars"] = common::from_u32(d.vowel_chars);
    out["added_count"] = py::int_(d.added_count);
    return out;
}

}  // namespace

void def_extract_vowel_target(MillClass& cls) {
    cls.def(
        "_extract_vowel_target",
        [](PhraseMill&, py::object text, py::object skip_non_kana, py::object skip_tsu_tail,
           py::object hint_vowel) {
            std::u32string t = text_arg(text, "text");
            bool skip_nk = flag_arg(skip_non_kana);
            bool skip_tsu = flag_arg(skip_tsu_tail);
            std::u32string hint = text_or_none_arg(hint_vowel, "hint_vowel");
            transforms::VowelTarget v = transforms::extract_vowel_target(t, skip_nk, skip_tsu, hint);
            return py::make_tuple(common::from_u32(v.working_text), common::from_u32(v.suffix),
                                  common::from_u32(v.effective_hint));
        },
        py::arg("text"), py::arg("skip_non_kana") = false, py::arg("skip_tsu_tail") = false,
        py::arg("hint_vowel") = "");
}

void def_build_vowel_chars(MillClass& cls) {
    cls.def(
        "_build_vowel_chars",
        [](PhraseMill&, py::object vowel, py::object vowel_count, py::object vowel_char_type,
           py::object small_probability, py::object vowel_random_probability, py::object working_text) {
            std::u32string v = text_or_none_arg(vowel, "vowel");
            long long count = int_arg(vowel_count, "vowel_count");
            std::u32string type = text_arg(vowel_char_type, "vowel_char_type");
            long long small = percent_arg(small_probability, "small_probability");
            long long rnd = percent_arg(vowel_random_probability, "vowel_random_probability");
            std::u32string work = text_arg(working_text, "working_text");
            return to_py_list(transforms::build_vowel_chars(v, count, type, small, rnd, work));
        },
        py::arg("vowel"), py::arg("vowel_count"), py::arg("vowel_char_type"), py::arg("small_probability"),
        py::arg("vowel_random_probability"), py::arg("working_text"));
}

void def_append_tsu_if_needed(MillClass& cls) {
    cls.def(
        "_append_tsu_if_needed",
        [](PhraseMill&, py::object result_text, py::object working_text, py::object vowel_chars,
           py::object suffix, py::object tsu_add_probability) {
            std::u32string res = text_arg(result_text, "result_text");
            std::u32string work = text_arg(working_text, "working_text");
            std::vector<std::u32string> chars = text_list_arg(vowel_chars, "vowel_chars");
            std::u32string suf = text_arg(suffix, "suffix");
            long long p = percent_arg(tsu_add_probability, "tsu_add_probability");
            return text_result(result_text, res, transforms::append_tsu_if_needed(res, work, chars, suf, p));
        },
        py::arg("result_text"), py::arg("working_text"), py::arg("vowel_chars"), py::arg("suffix"),
        py::arg("tsu_add_probability"));
}

void def_add_vowel_suffix(MillClass& cls) {
    cls.def(
        "add_vowel_suffix",
        [](PhraseMill& self, py::object text, py::object vowel_min, py::object vowel_max,
           py::object vowel_char_type, py::object small_probability, py::object skip_non_kana,
           py::object replace_char, py::object replace_probability, py::object tsu_add_probability,
           py::object hint_vowel, py::object vowel_random_probability, py::object skip_tsu_tail,
           py::object return_details) -> py::object {
            std::u32string t = text_arg(text, "text");
            long long vmin = int_arg(vowel_min, "vowel_min");
            long long vmax = int_arg(vowel_max, "vowel_max");
            std::u32string type = text_arg(vowel_char_type, "vowel_char_type");
            transforms::VowelSuffixOptions o;
            o.small_probability = percent_arg(small_probability, "small_probability");
            o.skip_non_kana = flag_arg(skip_non_kana);
            o.replace_char = text_or_none_arg(replace_char, "replace_char");
            o.replace_probability = percent_arg(replace_probability, "replace_probability");
            o.tsu_add_probability = percent_arg(tsu_add_probability, "tsu_add_probability");
            o.hint_vowel = text_or_none_arg(hint_vowel, "hint_vowel");
            o.vowel_random_probability = percent_arg(vowel_random_probability, "vowel_random_probability");
            o.skip_tsu_tail = flag_arg(skip_tsu_tail);
            bool details = flag_arg(return_details);

            transforms::VowelSuffixResult r = transforms::add_vowel_suffix(self, t, vmin, vmax, type, o);
            py::object word = text_result(text, t, r.text);
            if (!details) return word;
            return py::make_tuple(word, details_dict(r.details));
        },
        py::arg("text"), py::arg("vowel_min"), py::arg("vowel_max"), py::arg("vowel_char_type"),
        py::arg("small_probability") = 0, py::arg("skip_non_kana") = false, py::arg("replace_char") = "",
        py::arg("replace_probability") = 0, py::arg("tsu_add_probability") = 0, py::arg("hint_vowel") = "",
        py::arg("vowel_random_probability") = 50, py::arg("skip_tsu_tail") = false,
        py::arg("return_details") = false);
}
