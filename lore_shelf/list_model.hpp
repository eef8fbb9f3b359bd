// The list window's arithmetic over plain data, without Tk: which library
// elements pass the row and rating filters and in which order they are
// listed.
#pragma once

#include "common/kana_row.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace list_model {

// The row filters in display order, common::kana::kFilterKeys: the eleven
// kana row keys of the kana row lookup, then "記号" for elements in no row.
constexpr int kRowCount = static_cast<int>(common::kana::kFilterCount);
constexpr int kSymbolRow = kRowCount - 1;

// The six rating filters in display order.
constexpr int kStarCount = 6;
extern const int kStarValues[kStarCount];

// What the filters and the sort need of one library element, kept small: a
// library holds a million of them.
struct EntryKey {
    std::int32_t rank = -1;         // rank of the initial among all initials (code point order); -1: no usable initial
    std::int8_t star = 3;           // the rating as the windows count it when it is 0..5, else -1 (no filter takes it)
    std::int8_t row = kSymbolRow;   // 0..10: a kana row; kSymbolRow: none
    bool object = false;            // a JSON object; anything else lists like a bare string
};
// The star an EntryKey keeps of a rating.
inline std::int8_t key_star(long long star) { return star >= 0 && star <= 5 ? static_cast<std::int8_t>(star) : -1; }

// Positions of the elements that pass the filters, in list order.
// A non-object passes always. An object passes when its rating is one of the
// ratings switched on (no rating filter applies when none is on) and its
// row's filter is on. Order: elements with a kana row by initial, then the
// rest by initial, elements without an initial first; equal keys keep
// library order.
std::vector<std::size_t> filter_and_sort(const std::vector<EntryKey>& entries,
                                         const std::array<bool, kRowCount>& rows_on,
                                         const std::array<bool, kStarCount>& stars_on);


}  // namespace list_model
