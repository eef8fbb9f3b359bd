// Edit-distance similarity of library texts, in plain C++ (no Python inside):
// the score of two texts, the duplicate and near-match check of new words
// against the library, and the library-wide grouping of similar texts.
//
// Texts are sequences of code points (UTF-32); nothing is normalised. The
// score of two texts is 0.0 when either is empty (two empty texts too), 1.0
// when they are equal, and otherwise 1.0 - distance / max(len1, len2) in
// double precision, the distance being the Levenshtein distance with unit
// costs and no transposition. Every result here is exactly what computing
// that score for every pair would give; the work is cut down by bounds that
// are derived from the same double expression, never from algebra alone.
//
// Memory grows with the lengths of the texts, never with their product.
// Nothing here touches the interpreter, so every function may run on any
// thread without the GIL; two calls share no state.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace similarity {

// Two thresholds on that score, equal today but independent of each other.
// kNearMatch is fixed: when lines are added (check_words, used by the add
// window), a new line that scores this or more against a library line is
// reported as similar to it. kCheckDefaultPercent, in whole percent, is only
// where the whole-library check's parameters dialog starts: the user may set
// 1 to 100 there, and the check then groups the library texts that score at
// least that percent / 100 with one another (similar_groups).
constexpr double kNearMatch = 0.8;
constexpr int kCheckDefaultPercent = 80;

// Many texts in one buffer: text i is chars[offsets[i] .. offsets[i + 1]).
// Cheaper to fill than one std::u32string per text.
struct TextBatch {
    std::u32string chars;
    std::vector<std::size_t> offsets{0};

    // Appends one text.
    void add(std::u32string_view text);
    // Appends one text given as UTF-8 (a lone surrogate in its three-byte
    // form, as the JSON reader keeps it), code point by code point.
    void add_utf8(std::string_view text);
    // Closes the text appended to `chars` since the last one closed.
    void end_text() { offsets.push_back(chars.size()); }
    std::size_t size() const { return offsets.size() - 1; }
    std::u32string_view operator[](std::size_t i) const {
        return std::u32string_view(chars).substr(offsets[i], offsets[i + 1] - offsets[i]);
    }
};

// Levenshtein distance of a and b (unit costs, no transposition). When
// `cancel` is given and becomes true during a long computation, returns early
// with a meaningless value; the caller must check the flag.
std::size_t edit_distance(std::u32string_view a, std::u32string_view b, const std::atomic<bool>* cancel = nullptr);

// 1.0 - distance / max_len as a double division, max_len >= 1: the score of
// two unequal non-empty texts at that distance.
inline double score_of(std::size_t distance, std::size_t max_len) {
    return 1.0 - static_cast<double>(distance) / static_cast<double>(max_len);
}

// The score of two texts (see the top of this file).
double score(std::u32string_view a, std::u32string_view b);

// The largest distance d in 0..max_len with score_of(d, max_len) >= threshold,
// or -1 when there is none (threshold above 1.0 or NaN). max_len >= 1.
long long max_distance(std::size_t max_len, double threshold);

// What check_words found for one new word.
struct WordVerdict {
    enum Kind { Valid, Duplicate, Similar };
    Kind kind = Valid;
    // Duplicate: the first library text equal to the word. Similar: the
    // first library text (in library order) with the best score.
    std::size_t match = 0;
    // Similar: that best score (>= kNearMatch, < 1.0).
    double score = 0.0;
};

// Sorts each word against the library as scanning the library in order with
// score(word, text) would: Duplicate when some library text equals the word
// (even when an earlier text is a near match), otherwise Similar when some
// text scores kNearMatch or more, the best score winning and the earlier text
// winning a tie, otherwise Valid. Empty words are Valid; empty library texts
// match nothing. Words are never compared with each other. One verdict per
// word, in order.
std::vector<WordVerdict> check_words(const TextBatch& words, const TextBatch& library);

// The groups of similar texts: the connected components of two or more texts
// of the graph with an edge i-j (i < j) wherever score(texts[i], texts[j]) >=
// threshold (double comparison, so a pair exactly on the threshold counts).
// Components come ordered by their smallest index, members ascending: the
// same lists as joining every such pair in a union-find and collecting the
// indices by root in ascending order. A threshold of 0.0 or less joins every
// text (empty ones too, as their score 0.0 reaches it); above 1.0 or NaN
// joins none; in between, empty texts never join anything.
//
// Cost: texts are compared only where their lengths, a shared unchanged
// piece and their sets of characters allow a score at the threshold; the
// lookups are shared out among up to eight threads of its own, so that
// 1,000,000 realistic lines at 0.8 take a few seconds. At low thresholds
// (below about 0.6 for short lines) pieces tell nothing and every pair
// within the length window is looked at, which takes seconds for tens of
// thousands of texts.
// Meant to run on a worker thread without the GIL. `cancel`, when given, is
// polled often; once it reads true the function returns an empty result soon
// (the caller tells a cancelled run from "no groups" by the flag). `progress`,
// when given, is set to 0 at the start and grows towards texts.size() as the
// work proceeds; it holds texts.size() when the function returns normally.
std::vector<std::vector<std::size_t>> similar_groups(const TextBatch& texts, double threshold,
                                                     const std::atomic<bool>* cancel = nullptr,
                                                     std::atomic<std::size_t>* progress = nullptr);
std::vector<std::vector<std::size_t>> similar_groups(const std::vector<std::u32string>& texts, double threshold,
                                                     const std::atomic<bool>* cancel = nullptr,
                                                     std::atomic<std::size_t>* progress = nullptr);

}  // namespace similarity
