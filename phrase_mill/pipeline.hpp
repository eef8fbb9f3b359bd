// The generation chain as plain C++: the settings of one generation, the
// chain itself and the first-kana repetition of its step ⑨. The Python
// binding that fills the settings from the keyword arguments lives in
// methods_py.cpp.
#pragma once

#include "core.hpp"
#include "transforms.hpp"

#include <string>

namespace engine {

// Every setting one generation reads, already converted from the keyword
// arguments of generate_babblory (percentages clamped, flags as truth values).
struct Settings {
    long long min_val, max_val;
    std::u32string separator;
    long long sep_min, sep_max, vowel_min, vowel_max;
    std::u32string char_type, vowel_char_type;
    long long repeat_probability;
    std::u32string repeat_separator;
    long long small_vowel_probability;
    bool complete_random, word_random, skip_non_kana, separator_space_on_zero;
    std::u32string input_text, input_mode;
    long long word_length_limit, vowel_last_boost;
    bool replacement_enabled, replacement_pre_enabled, replacement_full_enabled;
    long long dakuten_probability;
    std::u32string dakuten_mode, dakuten_type, vowel_replace_char;
    long long vowel_replace_probability, vowel_tsu_add_probability, separator_probability;
    bool separator_add_space;
    long long predakuten_removal_probability;
    std::u32string predakuten_removal_mode, predakuten_removal_type;
    long long char_random_probability, vowel_random_probability;
    transforms::NakawariSettings nakawari;
    bool vowel_skip_tsu;
};

// One random text from the mill's library (or from s.input_text when it is
// not empty): (text, word positions, the 14 step rows), as
// generate_babblory returns it. User errors are ValueErrors.
py::tuple generate(const PhraseMill& mill, const Settings& s);

// Step ⑨ on one word: when the draw succeeds (no draw for probability 0 or
// an empty word), the hiragana of the word's first sound (its first
// character when the analyser gives none) and the separator put in front.
std::u32string apply_first_char_repeat(const std::u32string& word, long long probability,
                                       const std::u32string& separator);

}  // namespace engine
