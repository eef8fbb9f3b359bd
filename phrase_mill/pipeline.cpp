// The generation chain ① to ⑬ (generate_babblory) and the first-kana
// repetition of step ⑨.
#include "core.hpp"
#include "transforms.hpp"
#include "transforms_util.hpp"

#include <Python.h>

#include <new>
#include <unordered_map>

namespace engine {

namespace {

using Words = std::vector<std::u32string>;

struct Settings {
    long long min_val, max_val;
    std::u32string separator;
    long long sep_min, sep_max, vowel_min, vowel_max;
    std::u32string char_type, vowel_char_type;
    long long repeat_probability;
    std::u32string repeat_separator;
    long long small_vowel_probability;
    bool complete_random, word_random, skip_non_kana, separator_space_on_zero;
    std::u32string input_text, input_mode;
    long long word_length_limit, vowel_last_boost;
    bool replacement_enabled, replacement_pre_enabled, replacement_full_enabled;
    long long dakuten_probability;
    std::u32string dakuten_mode, dakuten_type, vowel_replace_char;
    long long vowel_replace_probability, vowel_tsu_add_probability, separator_probability;
    bool separator_add_space;
    long long predakuten_removal_probability;
    std::u32string predakuten_removal_mode, predakuten_removal_type;
    long long char_random_probability, vowel_random_probability;
    transforms::NakawariSettings nakawari;
    bool vowel_skip_tsu;
};

std::u32string joined(const Words& words, const std::u32string& glue) {
    std::u32string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += glue;
        out += words[i];
    }
    return out;
}

std::u32string shown(const Words& words) { return joined(words, U"  "); }

// The words as strings; a picked element that is not one fails as joining
// the words for display would.
Words as_words(const std::vector<py::object>& objs) {
    Words out;
    out.reserve(objs.size());
    for (size_t i = 0; i < objs.size(); ++i) {
        if (!PyUnicode_Check(objs[i].ptr())) {
            PyErr_Format(PyExc_TypeError, "sequence item %zu: expected str instance, %.200s found", i,
                         Py_TYPE(objs[i].ptr())->tp_name);
            throw py::error_already_set();
        }
        out.push_back(common::to_u32(objs[i]));
    }
    return out;
}

// Step ①.
Words extract_words(const PhraseMill& mill, const Settings& s, const Library& lib) {
    if (!s.input_text.empty()) {
        Words texts = split_and_clean_text(mill, s.input_text);
        if (texts.empty()) common::raise_value_error("有効な単語が見つかりませんでした");
        py::list input_words;
        for (const auto& t : texts) {
            Resolved r = process_placeholder(common::from_u32(t), lib);
            for (auto& w : r.words) input_words.append(w);
        }
        std::vector<py::object> picked;
        if (s.input_mode == U"sequential") {
            for (py::handle w : input_words) picked.push_back(py::reinterpret_borrow<py::object>(w));
        } else {
            long long n = common::rnd::randint(s.min_val, s.max_val);
            for (long long i = 0; i < n; ++i) picked.push_back(common::rnd::choice(input_words));
        }
        return as_words(picked);
    }
    lib.require_readable();
    if (lib.empty()) common::raise_value_error("保存されたテキストがありません");
    long long n = common::rnd::randint(s.min_val, s.max_val);
    std::u32string placeholder = U"＄？？";
    if (n > 1) placeholder += common::u32("〔" + std::to_string(n) + "〕");
    Resolved r = process_placeholder(common::from_u32(placeholder), lib);
    if (r.is_list) return as_words(r.words);
    const py::object& one = r.words.front();
    if (PyUnicode_Check(one.ptr()) && PyUnicode_GET_LENGTH(one.ptr()) > 0) return as_words(r.words);
    // An empty text picked is not a library of zero stars: say which line it was.
    if (r.empty_text_position && PyUnicode_Check(one.ptr())) {
        py::object message = py::str("有効な単語がありません（") +
                             entry_label(r.empty_text_position, r.empty_text_element) + py::str("のテキストが空です）");
        PyErr_SetObject(PyExc_ValueError, message.ptr());
        throw py::error_already_set();
    }
    common::raise_value_error("有効な単語がありません（全て☆0です）");
}

// The stored last vowel of the library entry whose text equals each word (the
// later of two entries with one text wins); "" where there is none.
Words last_vowel_hints(const Library& lib, const Words& words) {
    Words hints(words.size());
    std::unordered_map<std::u32string, std::vector<size_t>> positions;
    for (size_t i = 0; i < words.size(); ++i) positions[words[i]].push_back(i);
    auto give = [&](const std::vector<size_t>& at, const std::u32string& lv) {
        for (size_t i : at) hints[i] = lv;
    };

    if (lib.entries) {
        const Entries& all = *lib.entries;
        // Only texts as long as some word can equal one: the others are
        // passed over without being hashed.
        std::vector<bool> length_used;
        for (const auto& w : words) {
            if (length_used.size() <= w.size()) length_used.resize(w.size() + 1, false);
            length_used[w.size()] = true;
        }
        std::u32string text;
        for (const Entry& e : all.list) {
            if (e.bare || e.text.len >= length_used.size() || !length_used[e.text.len]) continue;
            text.assign(all.view(e.text));
            auto it = positions.find(text);
            if (it != positions.end()) give(it->second, std::u32string(all.view(e.last_vowel)));
        }
        return hints;
    }

    // Elements from the interpreter: only dictionaries give hints; a missing
    // text counts as "", and a last vowel that is no string as none.
    std::vector<py::str> word_objs;
    std::unordered_map<Py_ssize_t, std::vector<size_t>> by_length;
    for (size_t i = 0; i < words.size(); ++i) {
        word_objs.push_back(common::from_u32(words[i]));
        by_length[static_cast<Py_ssize_t>(words[i].size())].push_back(i);
    }
    py::str empty("");
    py::list items = py::reinterpret_borrow<py::list>(lib.items);
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.ptr()); ++k) {
        py::object e = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(items.ptr(), k));
        if (!PyDict_Check(e.ptr())) continue;
        PyObject* text = PyDict_GetItemString(e.ptr(), "text");
        if (!text) {
            if (PyErr_Occurred()) throw py::error_already_set();
            text = empty.ptr();
        }
        if (!PyUnicode_Check(text)) continue;
        auto it = by_length.find(PyUnicode_GET_LENGTH(text));
        if (it == by_length.end()) continue;
        for (size_t i : it->second) {
            if (PyUnicode_Compare(text, word_objs[i].ptr()) != 0) continue;
            PyObject* v = PyDict_GetItemString(e.ptr(), "last_vowel");
            if (!v && PyErr_Occurred()) throw py::error_already_set();
            hints[i] = (v && PyUnicode_Check(v)) ? common::to_u32(v) : U"";
        }
    }
    return hints;
}

py::dict row(const std::u32string& before, const std::u32string& after) {
    py::dict d;
    d["before"] = common::from_u32(before);
    d["after"] = common::from_u32(after);
    return d;
}

template <class F>
void each_word(Words& words, bool on, F fn) {
    if (!on) return;
    for (auto& w : words) w = fn(w);
}

}  // namespace

std::u32string apply_first_char_repeat(const std::u32string& word, long long probability,
                                       const std::u32string& separator) {
    if (probability == 0 || word.empty()) return word;
    if (!common::chance(probability)) return word;
    py::object first = info_item(initial_info(common::from_u32(word)), "initial_yomi_hira");
    std::u32string first_char;
    if (PyUnicode_Check(first.ptr()) && PyUnicode_GET_LENGTH(first.ptr()) > 0)
        first_char = common::to_u32(first);
    else
        first_char = word.substr(0, 1);
    return first_char + separator + word;
}

namespace {

py::tuple generate(const PhraseMill& mill, const Settings& s) {
    if (!mill.library_cache) mill.library_cache = std::make_shared<LibraryCache>();
    Library lib = read_entries(mill.json_file, mill.library_cache.get());
    py::list steps;

    Words words = extract_words(mill, s, lib);
    py::dict row0;
    row0["output"] = common::from_u32(shown(words));
    steps.append(row0);

    // ② to ⑥, word by word.
    Words before = words;
    each_word(words, s.predakuten_removal_probability > 0, [&](const std::u32string& w) {
        return transforms::remove_predakuten(w, s.predakuten_removal_probability, s.predakuten_removal_mode,
                                             s.predakuten_removal_type);
    });
    steps.append(row(shown(before), shown(words)));

    before = words;
    each_word(words, s.replacement_enabled && s.replacement_pre_enabled, [&](const std::u32string& w) {
        return common::to_u32(apply_replacements(mill, common::from_u32(w)));
    });
    steps.append(row(shown(before), shown(words)));

    before = words;
    each_word(words, s.word_length_limit > 0,
              [&](const std::u32string& w) { return truncate_word(w, s.word_length_limit); });
    steps.append(row(shown(before), shown(words)));

    before = words;
    const auto& nk = s.nakawari;
    bool nakawari_on = nk.vowel_prob > 0 || nk.douon_prob > 0 || nk.tsu_prob > 0 ||
                       (nk.kigou_prob > 0 && !nk.kigou_char.empty());
    each_word(words, nakawari_on, [&](const std::u32string& w) { return transforms::apply_nakawari(w, nk); });
    steps.append(row(shown(before), shown(words)));

    Words hints = last_vowel_hints(lib, words);

    before = words;
    each_word(words, s.dakuten_probability > 0 && s.dakuten_mode == U"単語のみ", [&](const std::u32string& w) {
        return transforms::add_dakuten(w, s.dakuten_probability, s.dakuten_type);
    });
    steps.append(row(shown(before), shown(words)));

    // ⑦ character type.
    std::u32string random_mode = s.complete_random ? U"complete" : s.word_random ? U"word" : U"none";
    before = words;
    for (auto& w : words) w = transforms::convert_char_type(w, s.char_type, random_mode, s.char_random_probability);
    steps.append(row(shown(before), shown(words)));

    // ⑧ trailing vowels: the base pass, then the last-word boost, the vowel
    // replacement and the small っ.
    Words converted = words;
    std::vector<transforms::VowelDetails> details;
    for (size_t i = 0; i < words.size(); ++i) {
        transforms::VowelSuffixOptions opt;
        opt.small_probability = s.small_vowel_probability;
        opt.skip_non_kana = s.skip_non_kana;
        opt.hint_vowel = i < hints.size() ? hints[i] : U"";
        opt.vowel_random_probability = s.vowel_random_probability;
        opt.skip_tsu_tail = s.vowel_skip_tsu;
        auto r = transforms::add_vowel_suffix(mill, converted[i], s.vowel_min, s.vowel_max, s.vowel_char_type, opt);
        words[i] = std::move(r.text);
        details.push_back(std::move(r.details));
    }
    steps.append(row(shown(converted), shown(words)));

    Words base = words;
    for (size_t i = 0; i < base.size(); ++i) {
        const auto& d = details[i];
        if (d.working_text.empty()) continue;
        bool is_last = i + 1 == base.size();
        long long count = d.added_count;
        if (is_last && s.vowel_last_boost > 100 && d.added_count > 0) {
            double extra = static_cast<double>(d.added_count) *
                           (static_cast<double>(s.vowel_last_boost - 100) / 100.0);
            // int() of the product; held inside the 64-bit range.
            long long extra_count = extra < 4e18 ? static_cast<long long>(extra) : 4000000000000000000LL;
            if (extra_count > 0) count = d.added_count + extra_count;
        }
        // No vowel or no count: no characters and no draws.
        std::vector<std::u32string> chars =
            transforms::build_vowel_chars(d.vowel, count, s.vowel_char_type, s.small_vowel_probability,
                                          s.vowel_random_probability, d.working_text);
        words[i] = transforms::finish_vowel_suffix(d.working_text, chars, d.suffix, s.vowel_replace_char,
                                                   s.vowel_replace_probability, s.vowel_tsu_add_probability);
    }
    steps.append(row(shown(base), shown(words)));

    // ⑨ first-kana repetition.
    before = words;
    for (auto& w : words) w = apply_first_char_repeat(w, s.repeat_probability, s.repeat_separator);
    steps.append(row(shown(before), shown(words)));

    // ⑩ joining with separators.
    py::list positions;
    std::u32string text;
    for (size_t i = 0; i < words.size(); ++i) {
        py::dict pos;
        pos["start"] = text.size();
        pos["length"] = words[i].size();
        pos["index"] = i;
        positions.append(pos);
        text += words[i];
        if (i + 1 == words.size()) break;
        if (s.separator_probability >= 100 || common::chance(s.separator_probability)) {
            long long n = common::rnd::randint(s.sep_min, s.sep_max);
            if (n > 0 && !s.separator.empty()) {
                // separator * n: a text longer than a string can hold fails at
                // once, as the interpreter's repetition does.
                size_t room = (static_cast<size_t>(PY_SSIZE_T_MAX) / sizeof(char32_t) - text.size()) / s.separator.size();
                if (static_cast<unsigned long long>(n) > room) throw std::bad_alloc();
                text.reserve(text.size() + static_cast<size_t>(n) * s.separator.size());
                for (long long k = 0; k < n; ++k) text += s.separator;
            }
            if (s.separator_add_space) text += U' ';
        } else if (s.separator_space_on_zero) {
            text += U' ';
        }
    }
    steps.append(row(shown(words), text));

    // ⑪ and ⑫ on the whole text.
    std::u32string before_text = text;
    if (s.replacement_enabled && s.replacement_full_enabled)
        text = common::to_u32(apply_replacements(mill, common::from_u32(text)));
    steps.append(row(before_text, text));

    before_text = text;
    if (s.dakuten_probability > 0 && s.dakuten_mode == U"全体")
        text = transforms::add_dakuten(text, s.dakuten_probability, s.dakuten_type);
    steps.append(row(before_text, text));

    // A lone surrogate from the library can be neither shown nor saved:
    // refused here, naming its entry, rather than failing in Tk unnamed.
    if (holds_lone_surrogate(text)) raise_unshowable_text(lib, mill.json_file);
    py::str final_text = common::from_u32(text);
    py::dict last;
    last["output"] = final_text;
    steps.append(last);
    return py::make_tuple(final_text, positions, steps);
}

}  // namespace
}  // namespace engine

using transforms::util::flag_arg;
using transforms::util::int_arg;
using transforms::util::percent_arg;
using transforms::util::text_arg;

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
