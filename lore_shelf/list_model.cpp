// The list window's filters and sort over plain data
// (list_model.hpp).
#include "list_model.hpp"

#include <algorithm>
#include <cstdint>

namespace list_model {

const char* const kRowKeys[kRowCount] = {"あ", "か", "さ", "た", "な", "ぱ", "ま", "や", "ら", "わ", "ん", "記号"};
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
    std::stable_sort(shown.begin(), shown.end(), [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    return shown;
}

}  // namespace list_model
