// The generation chain ① to ⑬ behind generate_babblory and the first-kana
// repetition of step ⑨ (declared in pipeline.hpp; their Python bindings are
// in methods_py.cpp).
#include "pipeline.hpp"
#include "transforms_util.hpp"

#include <Python.h>

#include <new>
#include <unordered_map>

namespace engine {

namespace {

using Id = common::settings::Id;
using Words = std::vector<std::u32string>;

// The glue goes between words, not before the first or after the last; an empty list gives an
// empty string.
std::u32string joined(const Words& words, const std::u32string& glue) {
    std::u32string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) out += glue;
        out += words[i];
    }
    return out;
}

// Two spaces part the words in the step records. The real text is put together in step ⑩ with the
// separators from the settings.
std::u32string shown(const Words& words) { return joined(words, U"  "); }

// The words as strings; a picked element that is not one fails as joining
// the words for display would.
Words as_words(const std::vector<py::object>& objs) {
    Words out;
    out.reserve(objs.size());
    for (size_t i = 0; i < objs.size(); ++i) {
        if (!PyUnicode_Check(objs[i].ptr())) {
            // Same wording as Python's str.join: for the picks "あ" and 3 it says "sequence item 1:
            // expected str instance, int found". The index counts within the picked words, not
            // within the library.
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
    // With input text the words come from that text, and the check that the library is readable,
    // made further down, is not reached.
    if (!s.input_text.empty()) {
        Words texts = split_and_clean_text(mill, s.input_text);
        if (texts.empty()) common::raise_value_error("有効な単語が見つかりませんでした");
        py::list input_words;
        // One text can resolve to several words. They are gathered in a single flat list, in
        // order, and the choice below works on words rather than on texts.
        for (const auto& t : texts) {
            Resolved r = process_placeholder(common::from_u32(t), lib);
            for (auto& w : r.words) input_words.append(w);
        }
        std::vector<py::object> picked;
        // Sequential mode uses the whole list in its order and ignores MinWords and MaxWords. Any
        // other mode draws n times from the full list, so one word can turn up more than once.
        if (s.text(Id::InputMode) == U"sequential") {
            for (py::handle w : input_words) picked.push_back(py::reinterpret_borrow<py::object>(w));
        } else {
            long long n = common::rnd::randint(s.number(Id::MinWords), s.number(Id::MaxWords));
            for (long long i = 0; i < n; ++i) picked.push_back(common::rnd::choice(input_words));
        }
        return as_words(picked);
    }
    lib.require_readable();
    if (lib.empty()) common::raise_value_error("保存されたテキストがありません");
    long long n = common::rnd::randint(s.number(Id::MinWords), s.number(Id::MaxWords));
    std::u32string placeholder = U"＄？？";
    // A drawn 3 asks for ＄？？〔3〕. For 1 or less the placeholder stays bare, so a drawn 0 still asks
    // for one word here.
    if (n > 1) placeholder += common::u32("〔" + std::to_string(n) + "〕");
    Resolved r = process_placeholder(common::from_u32(placeholder), lib);
    if (r.is_list) return as_words(r.words);
    const py::object& one = r.words.front();
    // PyUnicode_GET_LENGTH may be used on a string only, so the type is tested first. Whatever is
    // not a non-empty string goes on to the errors below.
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
    // Maps a word to all of its positions, because the same word can be picked several times and
    // each copy needs the hint.
    std::unordered_map<std::u32string, std::vector<size_t>> positions;
    for (size_t i = 0; i < words.size(); ++i) positions[words[i]].push_back(i);
    auto give = [&](const std::vector<size_t>& at, const std::u32string& lv) {
        for (size_t i : at) hints[i] = lv;
    };

    // The library comes in one of two forms: entries parsed straight from the file, or Python
    // objects in lib.items. Both branches fill hints by word position.
    if (lib.entries) {
        const Entries& all = *lib.entries;
        // Only texts as long as some word can equal one: the others are
        // passed over without being hashed.
        std::vector<bool> length_used;
        // For words of 2 and 5 characters the table ends up with six slots, true at 2 and 5.
        for (const auto& w : words) {
            if (length_used.size() <= w.size()) length_used.resize(w.size() + 1, false);
            length_used[w.size()] = true;
        }
        std::u32string text;
        for (const Entry& e : all.list) {
            // The length is compared with the table's size before it is used as an index, since
            // operator[] does not check its range.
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
    // Python's string length and the size of a u32string both count code points, so the two can be
    // compared directly.
    std::unordered_map<Py_ssize_t, std::vector<size_t>> by_length;
    for (size_t i = 0; i < words.size(); ++i) {
        word_objs.push_back(common::from_u32(words[i]));
        by_length[static_cast<Py_ssize_t>(words[i].size())].push_back(i);
    }
    py::str empty("");
    // The cast checks nothing, and the PyList macros in the loop read the object as a list without
    // checking either: lib.items must be one.
    py::list items = py::reinterpret_borrow<py::list>(lib.items);
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(items.ptr()); ++k) {
        py::object e = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(items.ptr(), k));
        if (!PyDict_Check(e.ptr())) continue;
        // PyDict_GetItemString gives a borrowed reference, so neither text nor v is released here.
        // The dictionary held in e keeps them alive.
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
            // A later entry with the same text overrides an earlier one even when it has no usable
            // last vowel: the hint then goes back to "".
            hints[i] = (v && PyUnicode_Check(v)) ? common::to_u32(v) : U"";
        }
    }
    return hints;
}

// The record of a step that turns one text into another. The first and last steps have no such
// pair and carry a single "output" instead.
py::dict row(const std::u32string& before, const std::u32string& after) {
    py::dict d;
    d["before"] = common::from_u32(before);
    d["after"] = common::from_u32(after);
    return d;
}

// The mid-word insertion settings as the transform takes them.
transforms::NakawariSettings nakawari_of(const Settings& s) {
    transforms::NakawariSettings n;
    n.vowel_prob = s.number(Id::NakawariVowelProbability);
    n.douon_prob = s.number(Id::NakawariDouonProbability);
    n.small_prob = s.number(Id::NakawariSmallProbability);
    n.katakana_prob = s.number(Id::NakawariKatakanaProbability);
    n.tsu_prob = s.number(Id::NakawariTsuProbability);
    n.kigou_prob = s.number(Id::NakawariKigouProbability);
    n.kigou_char = s.text(Id::NakawariKigouChar);
    n.limit_min = s.number(Id::NakawariLimitMin);
    n.limit_max = s.number(Id::NakawariLimitMax);
    return n;
}

// Switched off, the words stay as they are and fn is not called, so it makes no random draws. The
// callers append their step row regardless, with before equal to after, which keeps the number of
// steps constant.
template <class F>
void each_word(Words& words, bool on, F fn) {
    if (!on) return;
    for (auto& w : words) w = fn(w);
}

}  // namespace

std::u32string apply_first_char_repeat(const std::u32string& word, long long probability,
                                       const std::u32string& separator) {
    // Returns ahead of the draw, so probability 0 or an empty word uses up no random number.
    if (probability == 0 || word.empty()) return word;
    if (!common::chance(probability)) return word;
    // The reading of the first sound is preferred. If it is not a string or is empty, the word's
    // own first character is repeated instead.
    py::object first = info_item(initial_info(common::from_u32(word)), "initial_yomi_hira");
    std::u32string first_char;
    if (PyUnicode_Check(first.ptr()) && PyUnicode_GET_LENGTH(first.ptr()) > 0)
        first_char = common::to_u32(first);
    else
        first_char = word.substr(0, 1);
    // For the word かな with the first sound か and the separator 、 this gives か、かな.
    return first_char + separator + word;
}

py::tuple generate(const PhraseMill& mill, const Settings& s) {
    // Made by the first generation and kept by the engine object for the next ones. The member is
    // mutable, so this works although mill is const; read_entries gets a bare pointer and the
    // engine remains an owner.
    if (!mill.library_cache) mill.library_cache = std::make_shared<LibraryCache>();
    Library lib = read_entries(mill.json_file, mill.library_cache.get());
    py::list steps;

    // From here to step ⑩ the steps rewrite the words but do not add, drop or reorder any. hints
    // and details rely on that: they are matched to the words by index.
    Words words = extract_words(mill, s, lib);
    py::dict row0;
    row0["output"] = common::from_u32(shown(words));
    steps.append(row0);

    // ② to ⑥, word by word.
    Words before = words;
    each_word(words, s.number(Id::PredakutenRemovalProbability) > 0, [&](const std::u32string& w) {
        return transforms::remove_predakuten(w, s.number(Id::PredakutenRemovalProbability), s.text(Id::PredakutenRemovalMode),
                                             s.text(Id::PredakutenRemovalType));
    });
    steps.append(row(shown(before), shown(words)));

    before = words;
    // Needs both the general replacement switch and the one for this early pass; step ⑪ has its
    // own second switch.
    each_word(words, s.on(Id::ReplacementEnabled) && s.on(Id::ReplacementPreEnabled), [&](const std::u32string& w) {
        return common::to_u32(apply_replacements(mill, common::from_u32(w)));
    });
    steps.append(row(shown(before), shown(words)));

    before = words;
    // A limit of 0 means no limit.
    each_word(words, s.number(Id::WordLengthLimit) > 0,
              [&](const std::u32string& w) { return truncate_word(w, s.number(Id::WordLengthLimit)); });
    steps.append(row(shown(before), shown(words)));

    before = words;
    const transforms::NakawariSettings nk = nakawari_of(s);
    // The small and katakana probabilities do not start this step by themselves, and the symbol
    // probability does so only when there is a symbol to insert.
    bool nakawari_on = nk.vowel_prob > 0 || nk.douon_prob > 0 || nk.tsu_prob > 0 ||
                       (nk.kigou_prob > 0 && !nk.kigou_char.empty());
    each_word(words, nakawari_on, [&](const std::u32string& w) { return transforms::apply_nakawari(w, nk); });
    steps.append(row(shown(before), shown(words)));

    // Looked up after step ⑤ and before ⑥ and ⑦, because a hint needs the word to equal an entry's
    // text exactly. Voiced marks or another character type would break that match; a word already
    // changed by an earlier step gets a hint only if its new text is an entry too.
    Words hints = last_vowel_hints(lib, words);

    before = words;
    // The mode 単語のみ marks the words here, and 全体 marks the finished text in step ⑫. The mode can
    // equal just one of the two, so marks are not added twice.
    each_word(words, s.number(Id::DakutenProbability) > 0 && s.text(Id::DakutenMode) == U"単語のみ", [&](const std::u32string& w) {
        return transforms::add_dakuten(w, s.number(Id::DakutenProbability), s.text(Id::DakutenType));
    });
    steps.append(row(shown(before), shown(words)));

    // ⑦ character type.
    std::u32string random_mode = s.complete_random ? U"complete" : s.word_random ? U"word" : U"none";
    before = words;
    // This step has no switch of its own and runs for every word. When both random flags are set,
    // the complete mode wins.
    for (auto& w : words) w = transforms::convert_char_type(w, s.text(Id::CharType), random_mode, s.number(Id::CharRandomProbability));
    steps.append(row(shown(before), shown(words)));

    // ⑧ trailing vowels: the base pass, then the last-word boost, the vowel
    // replacement and the small っ.
    Words converted = words;
    std::vector<transforms::VowelDetails> details;
    for (size_t i = 0; i < words.size(); ++i) {
        // The vowel replacement and the small っ are not set here; they belong to the second pass
        // below.
        transforms::VowelSuffixOptions opt;
        opt.small_probability = s.number(Id::VowelSmallProbability);
        opt.skip_non_kana = s.on(Id::VowelSkipNonKana);
        opt.hint_vowel = i < hints.size() ? hints[i] : U"";
        opt.vowel_random_probability = s.number(Id::VowelRandomProbability);
        opt.skip_tsu_tail = s.on(Id::VowelSkipTsu);
        // Reads converted, not words, so the original stays available for the step row while words
        // is overwritten.
        auto r = transforms::add_vowel_suffix(mill, converted[i], s.number(Id::VowelMin), s.number(Id::VowelMax), s.text(Id::VowelCharType), opt);
        words[i] = std::move(r.text);
        details.push_back(std::move(r.details));
    }
    steps.append(row(shown(converted), shown(words)));

    // The second pass starts again from the working text in details and not from the word with its
    // vowels. Otherwise the vowels of the first pass would be there twice.
    Words base = words;
    for (size_t i = 0; i < base.size(); ++i) {
        const auto& d = details[i];
        // Without a working text there is nothing to rebuild, and the word keeps the result of the
        // first pass.
        if (d.working_text.empty()) continue;
        bool is_last = i + 1 == base.size();
        long long count = d.added_count;
        if (is_last && s.number(Id::VowelLastBoost) > 100 && d.added_count > 0) {
            // The boost is a percentage, and the part above 100 is added. With 3 vowels and a
            // boost of 150, 3 * 0.5 = 1.5 is cut to 1, making 4; with 1 vowel, 0.5 is cut to 0 and
            // the count stays 1. The size is tested before the cast because converting a double
            // outside the 64-bit range is undefined.
            double extra = static_cast<double>(d.added_count) *
                           (static_cast<double>(s.number(Id::VowelLastBoost) - 100) / 100.0);
            // int() of the product; held inside the 64-bit range.
            long long extra_count = extra < 4e18 ? static_cast<long long>(extra) : 4000000000000000000LL;
            if (extra_count > 0) count = d.added_count + extra_count;
        }
        // No vowel or no count: no characters and no draws.
        std::vector<std::u32string> chars =
            transforms::build_vowel_chars(d.vowel, count, s.text(Id::VowelCharType), s.number(Id::VowelSmallProbability),
                                          s.number(Id::VowelRandomProbability), d.working_text);
        words[i] = transforms::finish_vowel_suffix(d.working_text, chars, d.suffix, s.text(Id::VowelReplaceChar),
                                                   s.number(Id::VowelReplaceProbability), s.number(Id::VowelTsuAddProbability));
    }
    steps.append(row(shown(base), shown(words)));

    // ⑨ first-kana repetition.
    before = words;
    for (auto& w : words) w = apply_first_char_repeat(w, s.number(Id::RepeatProbability), s.text(Id::RepeatSeparator));
    steps.append(row(shown(before), shown(words)));

    // ⑩ joining with separators.
    py::list positions;
    std::u32string text;
    for (size_t i = 0; i < words.size(); ++i) {
        py::dict pos;
        // Taken before the word is appended, in code points, so it fits Python's string indexes.
        // For "ab" and "c" with one "・" between them the starts are 0 and 3.
        pos["start"] = text.size();
        pos["length"] = words[i].size();
        pos["index"] = i;
        positions.append(pos);
        text += words[i];
        // Leaves before the separator draw, so the last word is followed by nothing and uses up no
        // random number.
        if (i + 1 == words.size()) break;
        // At 100 or more the separator is certain and no draw is made for it.
        if (s.number(Id::SeparatorProbability) >= 100 || common::chance(s.number(Id::SeparatorProbability))) {
            long long n = common::rnd::randint(s.number(Id::SeparatorMin), s.number(Id::SeparatorMax));
            // The test for an empty separator also protects the division by its size below.
            if (n > 0 && !s.text(Id::Separator).empty()) {
                // separator * n: a text longer than a string can hold fails at
                // once, as the interpreter's repetition does.
                size_t room = (static_cast<size_t>(PY_SSIZE_T_MAX) / sizeof(char32_t) - text.size()) / s.text(Id::Separator).size();
                // room is how many more separators would fit. n is above 0 at this point, so the
                // cast to unsigned keeps its value.
                if (static_cast<unsigned long long>(n) > room) throw std::bad_alloc();
                text.reserve(text.size() + static_cast<size_t>(n) * s.text(Id::Separator).size());
                for (long long k = 0; k < n; ++k) text += s.text(Id::Separator);
            }
            // Belongs to a successful draw, even one whose count came out as 0.
            // SeparatorSpaceOnZero is consulted when the draw fails.
            if (s.on(Id::SeparatorAddSpace)) text += U' ';
        } else if (s.on(Id::SeparatorSpaceOnZero)) {
            text += U' ';
        }
    }
    steps.append(row(shown(words), text));

    // ⑪ and ⑫ on the whole text.
    std::u32string before_text = text;
    if (s.on(Id::ReplacementEnabled) && s.on(Id::ReplacementFullEnabled))
        text = common::to_u32(apply_replacements(mill, common::from_u32(text)));
    steps.append(row(before_text, text));

    before_text = text;
    if (s.number(Id::DakutenProbability) > 0 && s.text(Id::DakutenMode) == U"全体")
        text = transforms::add_dakuten(text, s.number(Id::DakutenProbability), s.text(Id::DakutenType));
    steps.append(row(before_text, text));

    // A lone surrogate from the library can be neither shown nor saved:
    // refused here, naming its entry, rather than failing in Tk unnamed.
    if (holds_lone_surrogate(text)) raise_unshowable_text(lib, mill.json_file);
    // The same string object goes into the last step and into the result.
    py::str final_text = common::from_u32(text);
    py::dict last;
    last["output"] = final_text;
    steps.append(last);
    return py::make_tuple(final_text, positions, steps);
}

}  // namespace engine
