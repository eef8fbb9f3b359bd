// The Python bindings of the engine methods that take the generation's
// settings as keyword arguments: the word transforms (voiced marks,
// character type, trailing vowels, first-kana repetition, mid-word
// insertion) and generate_babblory. Each converts its arguments as the
// method documents (TypeError naming the parameter for a wrong type) and
// calls the plain C++ core in transforms_*.cpp or pipeline.cpp. Keeping them
// in this one file keeps each setting's keyword spelled in one place of the
// engine; the method names and keywords are the engine's API.
#include "pipeline.hpp"
#include "transforms_util.hpp"

#include <string>
#include <vector>

using transforms::util::flag_arg;
using transforms::util::int_arg;
using transforms::util::percent_arg;
using transforms::util::text_arg;
using transforms::util::text_or_none_arg;
using transforms::util::text_result;

namespace {

// Each item of an iterable as a text parameter named `name`.
std::vector<std::u32string> text_list_arg(py::handle obj, const char* name) {
    std::vector<std::u32string> out;
    for (py::handle item : py::iter(obj)) out.push_back(text_arg(item, name));
    return out;
}

// The texts as a list of Python strings.
py::list to_py_list(const std::vector<std::u32string>& items) {
    py::list out;
    for (const auto& s : items) out.append(common::from_u32(s));
    return out;
}

// The details record of add_vowel_suffix as the dict return_details gives.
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

// ---- voiced marks ----------------------------------------------------------------------
void def_remove_predakuten(MillClass& cls) {
    cls.def(
        "remove_predakuten",
        [](PhraseMill&, py::object text, py::object probability, py::object mode, py::object dakuten_type) {
            std::u32string t = text_arg(text, "text");
            long long p = percent_arg(probability, "probability");
            std::u32string m = text_arg(mode, "mode");
            std::u32string type = text_arg(dakuten_type, "dakuten_type");
            return text_result(text, t, transforms::remove_predakuten(t, p, m, type));
        },
        py::arg("text"), py::arg("probability"), py::arg("mode"), py::arg("dakuten_type") = "両方");
}

void def_add_dakuten(MillClass& cls) {
    cls.def(
        "add_dakuten",
        [](PhraseMill&, py::object text, py::object dakuten_probability, py::object dakuten_type) {
            std::u32string t = text_arg(text, "text");
            long long p = percent_arg(dakuten_probability, "dakuten_probability");
            std::u32string type = text_arg(dakuten_type, "dakuten_type");
            return text_result(text, t, transforms::add_dakuten(t, p, type));
        },
        py::arg("text"), py::arg("dakuten_probability"), py::arg("dakuten_type") = "偽濁点を含む");
}

// ---- character type --------------------------------------------------------------------
void def_convert_char_type(MillClass& cls) {
    cls.def(
        "convert_char_type",
        [](PhraseMill&, py::object text, py::object char_type, py::object random_mode,
           py::object char_random_probability) {
            std::u32string t = text_arg(text, "text");
            std::u32string type = text_arg(char_type, "char_type");
            std::u32string mode = text_arg(random_mode, "random_mode");
            long long p = percent_arg(char_random_probability, "char_random_probability");
            return text_result(text, t, transforms::convert_char_type(t, type, mode, p));
        },
        py::arg("text"), py::arg("char_type"), py::arg("random_mode") = "complete",
        py::arg("char_random_probability") = 50);
}

// ---- trailing vowels -------------------------------------------------------------------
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

// ---- pipeline pieces -------------------------------------------------------------------
void def_apply_first_char_repeat(MillClass& cls) {
    cls.def(
        "apply_first_char_repeat",
        [](const PhraseMill&, py::object word, py::object repeat_probability, py::object repeat_separator) {
            return common::from_u32(engine::apply_first_char_repeat(
                text_arg(word, "word"), percent_arg(repeat_probability, "repeat_probability"),
                text_arg(repeat_separator, "repeat_separator")));
        },
        py::arg("word"), py::arg("repeat_probability"), py::arg("repeat_separator"),
        "The word with the hiragana of its first sound and the separator put in front, when the draw succeeds.");
}

void def_apply_nakawari(MillClass& cls) {
    cls.def(
        "apply_nakawari",
        [](PhraseMill&, py::object word, py::object vowel_prob, py::object douon_prob, py::object small_prob,
           py::object katakana_prob, py::object tsu_prob, py::object kigou_prob, py::object kigou_char,
           py::object limit_min, py::object limit_max) -> py::object {
            std::u32string w = text_arg(word, "word");
            transforms::NakawariSettings s;
            s.vowel_prob = percent_arg(vowel_prob, "vowel_prob");
            s.douon_prob = percent_arg(douon_prob, "douon_prob");
            s.small_prob = percent_arg(small_prob, "small_prob");
            s.katakana_prob = percent_arg(katakana_prob, "katakana_prob");
            s.tsu_prob = percent_arg(tsu_prob, "tsu_prob");
            s.kigou_prob = percent_arg(kigou_prob, "kigou_prob");
            s.kigou_char = text_or_none_arg(kigou_char, "kigou_char");
            s.limit_min = int_arg(limit_min, "limit_min");
            s.limit_max = int_arg(limit_max, "limit_max");
            if (transforms::nakawari_is_noop(w, s)) return word;
            return common::from_u32(transforms::apply_nakawari(w, s));
        },
        py::arg("word"), py::arg("vowel_prob"), py::arg("douon_prob"), py::arg("small_prob"),
        py::arg("katakana_prob"), py::arg("tsu_prob") = 0, py::arg("kigou_prob") = 0, py::arg("kigou_char") = "",
        py::arg("limit_min") = 0, py::arg("limit_max") = 0);
}

void def_generate_babblory(MillClass& cls) {
    cls.def(
        "generate_babblory",
        [](const PhraseMill& self, py::object min_val, py::object max_val, py::object separator, py::object sep_min,
           py::object sep_max, py::object vowel_min, py::object vowel_max, py::object char_type,
           py::object vowel_char_type, py::object repeat_probability, py::object repeat_separator,
           py::object small_vowel_probability, py::object complete_random, py::object word_random,
           py::object skip_non_kana, py::object separator_space_on_zero, py::object input_text,
           py::object input_mode, py::object word_length_limit, py::object vowel_last_boost,
           py::object replacement_enabled, py::object replacement_pre_enabled, py::object replacement_full_enabled,
           py::object dakuten_probability, py::object dakuten_mode, py::object dakuten_type,
           py::object vowel_replace_char, py::object vowel_replace_probability, py::object vowel_tsu_add_probability,
           py::object separator_probability, py::object separator_add_space,
           py::object predakuten_removal_probability, py::object predakuten_removal_mode,
           py::object predakuten_removal_type, py::object char_random_probability,
           py::object vowel_random_probability, py::object nakawari_vowel_prob, py::object nakawari_douon_prob,
           py::object nakawari_small_prob, py::object nakawari_katakana_prob, py::object nakawari_tsu_prob,
           py::object nakawari_kigou_prob, py::object nakawari_kigou_char, py::object nakawari_limit_min,
           py::object nakawari_limit_max, py::object vowel_skip_tsu) {
            engine::Settings s;
            s.min_val = int_arg(min_val, "min_val");
            s.max_val = int_arg(max_val, "max_val");
            s.separator = text_arg(separator, "separator");
            s.sep_min = int_arg(sep_min, "sep_min");
            s.sep_max = int_arg(sep_max, "sep_max");
            s.vowel_min = int_arg(vowel_min, "vowel_min");
            s.vowel_max = int_arg(vowel_max, "vowel_max");
            s.char_type = text_arg(char_type, "char_type");
            s.vowel_char_type = text_arg(vowel_char_type, "vowel_char_type");
            s.repeat_probability = percent_arg(repeat_probability, "repeat_probability");
            s.repeat_separator = text_arg(repeat_separator, "repeat_separator");
            s.small_vowel_probability = percent_arg(small_vowel_probability, "small_vowel_probability");
            s.complete_random = flag_arg(complete_random);
            s.word_random = flag_arg(word_random);
            s.skip_non_kana = flag_arg(skip_non_kana);
            s.separator_space_on_zero = flag_arg(separator_space_on_zero);
            s.input_text = text_arg(input_text, "input_text");
            s.input_mode = text_arg(input_mode, "input_mode");
            s.word_length_limit = percent_arg(word_length_limit, "word_length_limit");  // any size: clamped
            s.vowel_last_boost = percent_arg(vowel_last_boost, "vowel_last_boost");
            s.replacement_enabled = flag_arg(replacement_enabled);
            s.replacement_pre_enabled = flag_arg(replacement_pre_enabled);
            s.replacement_full_enabled = flag_arg(replacement_full_enabled);
            s.dakuten_probability = percent_arg(dakuten_probability, "dakuten_probability");
            s.dakuten_mode = text_arg(dakuten_mode, "dakuten_mode");
            s.dakuten_type = text_arg(dakuten_type, "dakuten_type");
            s.vowel_replace_char = text_arg(vowel_replace_char, "vowel_replace_char");
            s.vowel_replace_probability = percent_arg(vowel_replace_probability, "vowel_replace_probability");
            s.vowel_tsu_add_probability = percent_arg(vowel_tsu_add_probability, "vowel_tsu_add_probability");
            s.separator_probability = percent_arg(separator_probability, "separator_probability");
            s.separator_add_space = flag_arg(separator_add_space);
            s.predakuten_removal_probability = percent_arg(predakuten_removal_probability, "predakuten_removal_probability");
            s.predakuten_removal_mode = text_arg(predakuten_removal_mode, "predakuten_removal_mode");
            s.predakuten_removal_type = text_arg(predakuten_removal_type, "predakuten_removal_type");
            s.char_random_probability = percent_arg(char_random_probability, "char_random_probability");
            s.vowel_random_probability = percent_arg(vowel_random_probability, "vowel_random_probability");
            s.nakawari.vowel_prob = percent_arg(nakawari_vowel_prob, "nakawari_vowel_prob");
            s.nakawari.douon_prob = percent_arg(nakawari_douon_prob, "nakawari_douon_prob");
            s.nakawari.small_prob = percent_arg(nakawari_small_prob, "nakawari_small_prob");
            s.nakawari.katakana_prob = percent_arg(nakawari_katakana_prob, "nakawari_katakana_prob");
            s.nakawari.tsu_prob = percent_arg(nakawari_tsu_prob, "nakawari_tsu_prob");
            s.nakawari.kigou_prob = percent_arg(nakawari_kigou_prob, "nakawari_kigou_prob");
            s.nakawari.kigou_char = text_arg(nakawari_kigou_char, "nakawari_kigou_char");
            s.nakawari.limit_min = int_arg(nakawari_limit_min, "nakawari_limit_min");
            s.nakawari.limit_max = int_arg(nakawari_limit_max, "nakawari_limit_max");
            s.vowel_skip_tsu = flag_arg(vowel_skip_tsu);
            return engine::generate(self, s);
        },
        py::arg("min_val"), py::arg("max_val"), py::arg("separator"), py::arg("sep_min"), py::arg("sep_max"),
        py::arg("vowel_min"), py::arg("vowel_max"), py::arg("char_type"), py::arg("vowel_char_type"),
        py::arg("repeat_probability"), py::arg("repeat_separator"), py::arg("small_vowel_probability") = 0,
        py::arg("complete_random") = false, py::arg("word_random") = false, py::arg("skip_non_kana") = false,
        py::arg("separator_space_on_zero") = false, py::arg("input_text") = "", py::arg("input_mode") = "random",
        py::arg("word_length_limit") = 0, py::arg("vowel_last_boost") = 100, py::arg("replacement_enabled") = false,
        py::arg("replacement_pre_enabled") = true, py::arg("replacement_full_enabled") = false,
        py::arg("dakuten_probability") = 0, py::arg("dakuten_mode") = "単語のみ",
        py::arg("dakuten_type") = "偽濁点を含む", py::arg("vowel_replace_char") = "",
        py::arg("vowel_replace_probability") = 0, py::arg("vowel_tsu_add_probability") = 0,
        py::arg("separator_probability") = 100, py::arg("separator_add_space") = false,
        py::arg("predakuten_removal_probability") = 0, py::arg("predakuten_removal_mode") = "単語判定",
        py::arg("predakuten_removal_type") = "両方", py::arg("char_random_probability") = 50,
        py::arg("vowel_random_probability") = 50, py::arg("nakawari_vowel_prob") = 0,
        py::arg("nakawari_douon_prob") = 0, py::arg("nakawari_small_prob") = 0,
        py::arg("nakawari_katakana_prob") = 0, py::arg("nakawari_tsu_prob") = 0,
        py::arg("nakawari_kigou_prob") = 0, py::arg("nakawari_kigou_char") = "", py::arg("nakawari_limit_min") = 0,
        py::arg("nakawari_limit_max") = 0, py::arg("vowel_skip_tsu") = false,
        "One random text: (text, word positions, the 14 step texts).");
}
