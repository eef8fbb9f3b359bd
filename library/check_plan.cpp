// The plain-data steps of the library-wide similarity check (check_plan.hpp).
#include "check_plan.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace check {

// For b, a, b, a, a this gives dropped 2, 3, 4 and repeated (1, 3), (0, 2): the pairs follow text
// order, not index order.
Merge exact_duplicates(const TextBatch& texts) {
    Merge m;
    // Text -> (first occurrence, count); the views point into `texts`.
    std::unordered_map<std::u32string_view, std::pair<std::size_t, std::size_t>> seen;
    seen.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A text already seen keeps its first index; the count starts at 0 because the increment
        // below also runs for a fresh text.
        auto [it, fresh] = seen.try_emplace(texts[i], i, 0);
        if (!fresh) m.dropped.push_back(i);
        ++it->second.second;
    }
    for (const auto& [text, first_and_count] : seen)
        if (first_and_count.second > 1) m.repeated.push_back(first_and_count);
    // The map's iteration order is unspecified; its keys are distinct, so this sort fixes one
    // order.
    std::sort(m.repeated.begin(), m.repeated.end(),
              [&texts](const auto& a, const auto& b) { return texts[a.first] < texts[b.first]; });
    return m;
}

std::vector<std::size_t> long_enough(const TextBatch& texts, long long min_chars) {
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (static_cast<long long>(texts[i].size()) >= min_chars) which.push_back(i);
    return which;
}

TextBatch pick(const TextBatch& texts, const std::vector<std::size_t>& which) {
    TextBatch out;
    out.offsets.reserve(which.size() + 1);
    for (std::size_t i : which) out.add(texts[i]);
    return out;
}

// Sorting first matters: unique drops only adjacent equals, and the set walks below need sorted
// input.
TextSet make_set(std::vector<std::u32string> texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

namespace {
// Advances whichever side holds the smaller text, so one pass over both is enough; an empty set
// shares nothing.
bool shares_a_text(const TextSet& a, const TextSet& b) {
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}
}  // namespace

void SkipList::forget_sharing(const TextSet& removed) {
    sets.erase(std::remove_if(sets.begin(), sets.end(), [&](const TextSet& s) { return shares_a_text(s, removed); }),
               sets.end());
}

// Remembering {a, b, c} absorbs {a, b} and an equal set, but remembering {a, b} leaves {a, b, c}
// in place.
void SkipList::remember(const TextSet& kept) {
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [&](const TextSet& s) { return std::includes(kept.begin(), kept.end(), s.begin(), s.end()); }),
               sets.end());
    sets.push_back(kept);
}

// Only an exact match skips a group: with {a, b} remembered, a group of a, b, c stays.
std::vector<std::vector<std::size_t>> not_skipped(const std::vector<std::vector<std::size_t>>& groups,
                                                  const TextBatch& texts, const SkipList& skip) {
    const std::set<TextSet> skipped(skip.sets.begin(), skip.sets.end());
    std::vector<std::vector<std::size_t>> left;
    for (const std::vector<std::size_t>& group : groups) {
        std::vector<std::u32string> members;
        members.reserve(group.size());
        for (std::size_t i : group) members.emplace_back(texts[i]);
        // Member order and repeated texts within the group don't affect the match.
        if (!skipped.count(make_set(std::move(members)))) left.push_back(group);
    }
    return left;
}

}  // namespace check
