// The list window's filters and sort over plain data
// (list_model.hpp).
#include "list_model.hpp"

#include <algorithm>
#include <cstdint>

namespace list_model {

const int kStarValues[kStarCount] = {5, 4, 3, 2, 1, 0};

std::vector<std::size_t> filter_and_sort(const std::vector<EntryKey>& entries,
                                         const std::array<bool, kRowCount>& rows_on,
                                         const std::array<bool, kStarCount>& stars_on) {
    const bool rating_applies = std::find(stars_on.begin(), stars_on.end(), true) != stars_on.end();
    auto rating_on = [&stars_on](long long star) {
        for (int i = 0; i < kStarCount; ++i)
            if (stars_on[i] && kStarValues[i] == star) return true;
        return false;
    };
    std::vector<std::size_t> shown;
    shown.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryKey& e = entries[i];
        if (e.object) {
            if (rating_applies && !rating_on(e.star)) continue;
            if (!rows_on[static_cast<std::size_t>(e.row)]) continue;
        }
        shown.push_back(i);
    }
    // (group, initial): kana rows first; a missing initial sorts as "", before
    // every other initial. Non-objects sort like entries without an initial.
    auto key = [&entries](std::size_t i) -> std::int64_t {
        const EntryKey& e = entries[i];
        if (!e.object) return std::int64_t{1} << 32;
        std::int64_t group = e.row == kSymbolRow ? 1 : 0;
        return (group << 32) + e.rank + 1;
    };
    // A stable sort by key, counted out: keys are (group, rank + 1) with the
    // group 0 or 1 and ranks below the number of initials, so each key has a
    // bucket of its own and each entry goes to its bucket in the order it came.
    std::vector<std::size_t> bucket(shown.size());
    std::size_t low_end = 1;   // above every key's low part
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::int64_t kk = key(shown[k]);
        bucket[k] = static_cast<std::size_t>(kk & 0xFFFFFFFF);
        low_end = std::max(low_end, bucket[k] + 1);
        if (kk >> 32) bucket[k] += std::size_t{1} << 32;   // group 1, placed below once low_end is known
    }
    std::vector<std::size_t> start(2 * low_end + 1, 0);
    for (std::size_t& b : bucket) {
        if (b >> 32) b = low_end + (b & 0xFFFFFFFF);
        ++start[b + 1];
    }
    for (std::size_t r = 0; r + 1 < start.size(); ++r) start[r + 1] += start[r];
    std::vector<std::size_t> sorted(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) sorted[start[bucket[k]]++] = shown[k];
    return sorted;
}

}  // namespace list_model
