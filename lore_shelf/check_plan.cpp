// The plain-data steps of the library-wide similarity check (check_plan.hpp).
#include "check_plan.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace check {

Merge exact_duplicates(const TextBatch& texts) {
    Merge m;
    const std::size_t n = texts.size();
    // An open-addressed table of first occurrences, by a hash of the text:
    // no allocation per text, which counts on a library of a million lines.
    auto hash_of = [&texts](std::size_t i) {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ texts[i].size();
        for (char32_t c : texts[i]) h = (h ^ c) * 0x100000001b3ULL;
        return h ^ (h >> 29);
    };
    constexpr std::size_t kFree = ~std::size_t{0};
    std::size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    std::vector<std::size_t> slots(cap, kFree);
    std::vector<std::size_t> count(n, 0);   // by first occurrence
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t at = hash_of(i) & (cap - 1);; at = (at + 1) & (cap - 1)) {
            if (slots[at] == kFree) {
                slots[at] = i;
                count[i] = 1;
                break;
            }
            if (texts[slots[at]] == texts[i]) {
                ++count[slots[at]];
                m.dropped.push_back(i);
                break;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (count[i] > 1) m.repeated.emplace_back(i, count[i]);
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

TextSet make_set(std::vector<std::u32string> texts) {
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

namespace {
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

void SkipList::remember(const TextSet& kept) {
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [&](const TextSet& s) { return std::includes(kept.begin(), kept.end(), s.begin(), s.end()); }),
               sets.end());
    sets.push_back(kept);
}

std::vector<std::vector<std::size_t>> not_skipped(const std::vector<std::vector<std::size_t>>& groups,
                                                  const TextBatch& texts, const SkipList& skip) {
    if (skip.sets.empty()) return groups;   // nothing to hide: no member's text is needed
    const std::set<TextSet> skipped(skip.sets.begin(), skip.sets.end());
    std::vector<std::vector<std::size_t>> left;
    for (const std::vector<std::size_t>& group : groups) {
        std::vector<std::u32string> members;
        members.reserve(group.size());
        for (std::size_t i : group) members.emplace_back(texts[i]);
        if (!skipped.count(make_set(std::move(members)))) left.push_back(group);
    }
    return left;
}

}  // namespace check
