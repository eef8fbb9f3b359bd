// Shared pieces of the word transforms' sources and of the engine's Python
// bindings (methods_py.cpp): argument conversion, the kana ranges most
// transforms use, and the probability tests.
#pragma once

#include "core.hpp"
#include "transforms.hpp"

namespace transforms::util {

// ---- kana ranges (character type, trailing vowels, mid-word insertion) --------
// The voiced-mark test is narrower and lives with add_dakuten.
constexpr char32_t HIRA_FIRST = U'ぁ';  // U+3041
constexpr char32_t HIRA_LAST = U'ゖ';   // U+3096
constexpr char32_t KATA_FIRST = U'ァ';  // U+30A1
constexpr char32_t KATA_LAST = U'ヶ';   // U+30F6
constexpr char32_t KANA_SHIFT = 0x60;   // hiragana + 0x60 = katakana

inline bool in_hiragana(char32_t c) { return c >= HIRA_FIRST && c <= HIRA_LAST; }
inline bool in_katakana(char32_t c) { return c >= KATA_FIRST && c <= KATA_LAST; }
inline bool is_small_tsu(char32_t c) { return c == U'っ' || c == U'ッ'; }

// Script names of the character-type settings.
inline const std::u32string ORIGINAL = U"original";
inline const std::u32string HIRAGANA = U"hiragana";
inline const std::u32string KATAKANA = U"katakana";

// ---- readings ------------------------------------------------------------------------
// The initial information record of one character (through the module's
// get_initial_info_final, looked up at each call) and one of its items.
inline py::object char_info(char32_t c) { return engine::initial_info(common::from_u32(c)); }
inline py::object info_item(const py::object& record, const char* key) { return engine::info_item(record, key); }

// ---- probability tests -----------------------------------------------------------
// randint(1, 100) <= p, always drawing.
inline bool draw(long long p) { return common::chance(p); }
// No draw when p <= 0 (fails); draws otherwise.
inline bool draw_if_positive(long long p) { return p > 0 && common::chance(p); }

// ---- arguments ----------------------------------------------------------------------
// A text parameter: any str (subclasses too); anything else is a TypeError
// naming the parameter.
std::u32string text_arg(py::handle obj, const char* name);
// Like text_arg, but None counts as the empty text (stored hints may be null).
std::u32string text_or_none_arg(py::handle obj, const char* name);
// An integer percentage: int() of other numbers; values beyond the 64-bit
// range are clamped, which keeps every comparison the transforms make.
long long percent_arg(py::handle obj, const char* name);
// An integer count or bound (OverflowError beyond 64 bits).
long long int_arg(py::handle obj, const char* name);
// Truth value of any object, as `if flag:` sees it.
inline bool flag_arg(py::handle obj) { return common::truthy(obj); }

// The result as a Python string: the very input object when the text did not
// change, else a new string.
py::object text_result(py::handle original, const std::u32string& before, const std::u32string& after);

}  // namespace transforms::util
