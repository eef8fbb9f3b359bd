// The kana row of a line's initial: which row of the kana table (あ か さ た
// な ぱ ま や ら わ ん) its first character belongs to. The line button window
// groups its buttons by it and the list window filters by it; both call this
// lookup directly, and both modules offer it to Python as get_kana_row.
#pragma once

#include "common/py.hpp"

#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>

namespace common::kana {

// The kana rows in their order: row key, then the characters mapped to it.
// The は/ば/ぱ columns share the key "ぱ"; "ん" has no entry: it is a row of
// its own only as the whole text.
inline constexpr std::pair<const char32_t*, const char32_t*> kRows[] = {
    {U"あ", U"あいうえおぁぃぅぇぉゔヴ"},
    {U"か", U"かきくけこゕがぎぐげご"},
    {U"さ", U"さしすせそざじずぜぞ"},
    {U"た", U"たちつてとっだぢづでど"},
    {U"な", U"なにぬねの"},
    {U"ぱ", U"はひふへほばびぶべぼぱぴぷぺぽ"},
    {U"ま", U"まみむめも"},
    {U"や", U"やゆよゃゅょ"},
    {U"ら", U"らりるれろ"},
    {U"わ", U"わゐゑをゎ"},
};

// The kana row filters of the windows that filter lines by row (the list
// window and the line button window), in the order of their buttons: the
// keys of kRows, "ん", then "記号" for a line in no row.
inline constexpr const char* kFilterKeys[] = {"あ", "か", "さ", "た", "な", "ぱ", "ま", "や", "ら", "わ", "ん", "記号"};
inline constexpr std::size_t kFilterCount = std::size(kFilterKeys);
static_assert(kFilterCount == std::size(kRows) + 2, "a filter per row of kRows, then ん and 記号");

// The row key of a text whose first character is `first` and whose length
// is `length` code points: the row of `first` in kRows, "ん" when the text
// is exactly "ん", else 0 (no row).
char32_t row_of(char32_t first, std::size_t length);
// The same on a whole text; 0 for an empty one.
char32_t kana_row_of(std::u32string_view initial);

// get_kana_row(initial) as Python sees it: the row key as a one-character
// str, or None for no row; None for any false value (None, "", 0, []), and
// TypeError naming "initial" for anything else that is not a str.
py::object get_kana_row(py::handle initial);

}  // namespace common::kana
