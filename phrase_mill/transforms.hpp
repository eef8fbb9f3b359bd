// The engine's word transforms: voiced marks, character type, trailing
// vowels and mid-word insertion. Each method is a plain C++ function on
// UTF-32 text so the generation pipeline can call it directly; the def_*
// bindings in methods_py.cpp wrap these for Python.
//
// Every random draw goes through common::rnd (the `random` module looked up
// at each call), in the order the methods document.
#pragma once

#include "mill.hpp"

#include <string>
#include <vector>

namespace transforms {

// ---- voiced marks -----------------------------------------------------------
// Removes voicing (real voiced kana and/or the separate mark U+309B).
// probability == 0: no draw, text unchanged. mode "単語判定": one draw for the
// whole text; any other mode: one draw per removable voicing.
// dakuten_type: "正濁点", "偽濁点", "両方"; anything else removes nothing.
std::u32string remove_predakuten(const std::u32string& text, long long probability, const std::u32string& mode,
                                 const std::u32string& dakuten_type = U"両方");

// Adds voicing: one draw per kana (see the kana test in transforms_dakuten.cpp).
// dakuten_probability == 0: no draw. dakuten_type "正濁点" only voices the
// table's plain kana; any other value also gives other kana the mark "゛".
std::u32string add_dakuten(const std::u32string& text, long long dakuten_probability,
                           const std::u32string& dakuten_type = U"偽濁点を含む");

// ---- character type ---------------------------------------------------------
// char_type: "original", "hiragana", "katakana" (others convert nothing by
// themselves); random_mode: "none", "word", "complete" (others act as "none").
std::u32string convert_char_type(const std::u32string& text, const std::u32string& char_type,
                                 const std::u32string& random_mode = U"complete",
                                 long long char_random_probability = 50);

// ---- trailing vowels ----------------------------------------------------------
struct VowelTarget {
    std::u32string working_text;    // followed by the vowels
    std::u32string suffix;          // set aside, put back after them
    std::u32string effective_hint;  // the vowel hint still in force
};

// The details record of add_vowel_suffix (dict keys of the same names).
struct VowelDetails {
    std::u32string working_text;
    std::u32string suffix;
    std::u32string vowel;        // vowel code used, "" when none was added
    std::u32string vowel_chars;  // added characters, after replacement
    long long added_count = 0;   // number of added characters (っ not counted)
};

struct VowelSuffixResult {
    std::u32string text;
    VowelDetails details;
};

struct VowelSuffixOptions {
    long long small_probability = 0;
    bool skip_non_kana = false;
    std::u32string replace_char;  // only its first character is used
    long long replace_probability = 0;
    long long tsu_add_probability = 0;
    std::u32string hint_vowel;
    long long vowel_random_probability = 50;
    bool skip_tsu_tail = false;
};

VowelTarget extract_vowel_target(const std::u32string& text, bool skip_non_kana = false, bool skip_tsu_tail = false,
                                 const std::u32string& hint_vowel = U"");

// One element per added character. Raises KeyError for a vowel code outside
// a/i/u/e/o/n when vowel_count > 0.
std::vector<std::u32string> build_vowel_chars(const std::u32string& vowel, long long vowel_count,
                                              const std::u32string& vowel_char_type, long long small_probability,
                                              long long vowel_random_probability, const std::u32string& working_text);

// result_text must be working_text + joined vowel_chars + suffix.
std::u32string append_tsu_if_needed(const std::u32string& result_text, const std::u32string& working_text,
                                    const std::vector<std::u32string>& vowel_chars, const std::u32string& suffix,
                                    long long tsu_add_probability);

// The word made from the built vowel characters: each of `vowel_chars` is
// replaced by the first character of replace_char when its draw succeeds (no
// draws when replace_char is empty or the chance is not positive), then
// working_text + vowel_chars + suffix goes through append_tsu_if_needed.
std::u32string finish_vowel_suffix(const std::u32string& working_text, std::vector<std::u32string>& vowel_chars,
                                   const std::u32string& suffix, const std::u32string& replace_char,
                                   long long replace_probability, long long tsu_add_probability);

// The whole trailing-vowel operation on one word (the engine's
// get_last_vowel gives the vowel when there is no hint).
VowelSuffixResult add_vowel_suffix(const PhraseMill& mill, const std::u32string& text, long long vowel_min,
                                   long long vowel_max, const std::u32string& vowel_char_type,
                                   const VowelSuffixOptions& options = {});

// ---- mid-word insertion -------------------------------------------------------
struct NakawariSettings {
    long long vowel_prob = 0;
    long long douon_prob = 0;
    long long small_prob = 0;
    long long katakana_prob = 0;
    long long tsu_prob = 0;
    long long kigou_prob = 0;
    std::u32string kigou_char;
    long long limit_min = 0;
    long long limit_max = 0;
};

// True when apply_nakawari returns the word itself without any draw (empty
// word, or no insertion kind switched on).
bool nakawari_is_noop(const std::u32string& word, const NakawariSettings& s);

std::u32string apply_nakawari(const std::u32string& word, const NakawariSettings& s);

}  // namespace transforms
