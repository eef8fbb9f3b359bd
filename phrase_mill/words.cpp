// Word splitting, library entries, the last vowel and truncation.
#include "core.hpp"

#include <Python.h>

namespace engine {

// Cuts a text into words, limits a word's length, finds the vowel code a text ends on and builds
// library entries from words. The engine functions work on UTF-32 strings, so lengths, positions
// and cuts count code points. The def_ functions below bind this work to Python: they check
// argument types, convert to UTF-32, call the engine and convert the result back. A library entry
// joins two lookups, taking its initial from initial_info and its last vowel from get_last_vowel.
std::vector<std::u32string> split_and_clean_text(const PhraseMill& mill, const std::u32string& text) {
    std::vector<std::u32string> seps = load_split_chars(mill);
    // At the \r of a Windows line break "\n" does not match but "\r\n" does, so the pair is cut as
    // one separator.
    seps.push_back(U"\n");
    seps.push_back(U"\r\n");

    // Cut at every separator, the earliest listed one winning at a place.
    std::vector<std::u32string> words;
    auto keep = [&](size_t from, size_t to) {
        std::u32string part = strip(text.substr(from, to - from));
        if (!part.empty()) words.push_back(std::move(part));
    };
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const std::u32string* hit = nullptr;
        for (const auto& sep : seps) {
            // An empty separator would match at every place and advance by nothing, so the loop
            // would never end.
            if (!sep.empty() && text.compare(i, sep.size(), sep) == 0 && i + sep.size() <= text.size()) {
                hit = &sep;
                break;
            }
        }
        if (!hit) {
            ++i;
            continue;
        }
        keep(start, i);
        i += hit->size();
        start = i;
    }
    // The piece after the last separator has no cut behind it. With "," as a separator, "a,,b" has
    // given "a" and a dropped empty piece by now, and this adds "b".
    keep(start, text.size());
    return words;
}

// The small tsu is answered before the lookup. Any other last character is looked up as if it were
// a whole word, so its initial vowel is the text's last one.
std::u32string get_last_vowel(const std::u32string& text) {
    if (text.empty()) return U"";
    char32_t last = text.back();
    if (last == U'っ' || last == U'ッ') return U"tsu";
    py::object vowel = info_item(initial_info(common::from_u32(last)), "initial_vowel");
    if (!common::truthy(vowel)) return U"";
    return common::to_u32(vowel);
}

std::u32string truncate_word(const std::u32string& word, long long max_length) {
    // 0 means no limit; a negative limit is taken as no limit as well.
    if (max_length <= 0 || static_cast<unsigned long long>(max_length) >= word.size()) return word;
    return word.substr(0, static_cast<size_t>(max_length));
}

}  // namespace engine

void def_split_and_clean_text(MillClass& cls) {
    cls.def(
        "split_and_clean_text",
        [](const PhraseMill& self, py::object text) {
            py::list out;
            for (const auto& w : engine::split_and_clean_text(self, common::to_u32(common::require_str(text, "text"))))
                out.append(common::from_u32(w));
            return out;
        },
        py::arg("text"), "The stripped, non-empty words of the text, cut at the split characters and line breaks.");
}

void def_create_word_entry(MillClass& cls) {
    cls.def(
        "create_word_entry",
        [](const PhraseMill& self, py::object word) {
            py::object info = engine::initial_info(word);
            py::object initial = info.attr("get")("initial_yomi_hira", "");
            py::object vowel = info.attr("get")("initial_vowel", "");
            // A word whose initial is ゔ is filed under う. The type check comes first because the
            // lookup's value need not be a string.
            if (PyUnicode_Check(initial.ptr()) && common::to_u32(initial) == U"ゔ") initial = py::str("う");
            py::dict entry;
            entry["text"] = word;
            entry["initial"] = initial;
            entry["vowel"] = vowel;
            entry["last_vowel"] = common::from_u32(engine::get_last_vowel(common::to_u32(common::require_str(word, "text"))));
            entry["star"] = 3;
            return entry;
        },
        py::arg("word"), "A new line library entry for the word (star 3).");
}

void def_truncate_word(MillClass& cls) {
    cls.def(
        "truncate_word",
        [](const PhraseMill&, py::object word, py::object max_length) {
            py::str w = common::require_str(word, "word");
            long long limit = common::require_ll(max_length, "max_length");
            std::u32string u = common::to_u32(w);
            // Repeats the engine's test so that a word that needs no cut goes back as it came,
            // without a conversion.
            if (limit <= 0 || static_cast<unsigned long long>(limit) >= u.size()) return w;
            return common::from_u32(engine::truncate_word(u, limit));
        },
        py::arg("word"), py::arg("max_length"), "The word cut to its first max_length characters (0: no limit).");
}

void def_get_last_vowel(MillClass& cls) {
    cls.def(
        "get_last_vowel",
        [](const PhraseMill&, py::object text) {
            if (text.is_none()) return py::str("");
            return common::from_u32(engine::get_last_vowel(common::to_u32(common::require_str(text, "text"))));
        },
        py::arg("text"), "Vowel code of the text's last character, or the empty string.");
}
