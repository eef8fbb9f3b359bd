// The plain-data steps of the library-wide similarity check, without Python:
// the exact-duplicate merge, the texts that take part, the skip list of
// groups the user kept, and which groups it hides. The grouping itself is
// similarity::similar_groups (similarity.hpp). Texts are code points
// (UTF-32), compared and ordered by code point.
#pragma once

#include "similarity.hpp"

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace check {

using similarity::TextBatch;

// What the exact-duplicate merge finds in the texts of a library, in order.
struct Merge {
    // Numbers of the texts equal to an earlier text, ascending: the elements
    // to drop (the first element with a given text stays).
    std::vector<std::size_t> dropped;
    // One pair per text found more than once: the number of its first
    // occurrence and how many times it occurs; sorted by text.
    std::vector<std::pair<std::size_t, std::size_t>> repeated;
};
Merge exact_duplicates(const TextBatch& texts);

// Numbers of the texts at least `min_chars` code points long, ascending
// (every text when min_chars <= 0).
std::vector<std::size_t> long_enough(const TextBatch& texts, long long min_chars);

// The texts at `which`, in that order, as a batch of their own.
TextBatch pick(const TextBatch& texts, const std::vector<std::size_t>& which);

// A set of texts, held sorted and without repeats.
using TextSet = std::vector<std::u32string>;
TextSet make_set(std::vector<std::u32string> texts);

// The groups the user chose to keep, oldest first.
struct SkipList {
    std::vector<TextSet> sets;

    // Drops every set that holds at least one text of `removed`.
    void forget_sharing(const TextSet& removed);
    // Drops every set that is a subset of `kept` (an equal one too), then
    // appends `kept` at the end.
    void remember(const TextSet& kept);
};

// The groups (lists of text numbers of `texts`) whose set of texts equals
// none of the skip list's sets, in their order.
std::vector<std::vector<std::size_t>> not_skipped(const std::vector<std::vector<std::size_t>>& groups,
                                                  const TextBatch& texts, const SkipList& skip);

}  // namespace check
