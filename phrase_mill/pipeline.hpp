// The generation chain as plain C++: the settings of one generation, the
// chain itself and the first-kana repetition of its step ⑨. The Python
// binding that fills the settings from the arguments, built from the
// settings registry, lives in methods_py.cpp.
#pragma once

#include "core.hpp"
#include "transforms.hpp"

#include "common/settings.hpp"

#include <array>
#include <cstddef>
#include <string>

namespace engine {

// Every setting one generation reads, by its id in the settings registry
// (common/settings.hpp), converted as its row's Arg says from the arguments
// of generate_babblory (percentages held to 0..100, flags as truth values),
// and the arguments that are no settings of their own.
struct Settings {
    using Id = common::settings::Id;
    static constexpr std::size_t kCount = static_cast<std::size_t>(Id::Count);
    std::array<long long, kCount> numbers{};   // Int, Percent, WordLength
    std::array<bool, kCount> flags{};          // Flag
    std::array<std::u32string, kCount> texts;  // Text
    bool complete_random = false, word_random = false;
    std::u32string input_text;

    long long number(Id id) const { return numbers[static_cast<std::size_t>(id)]; }
    bool on(Id id) const { return flags[static_cast<std::size_t>(id)]; }
    const std::u32string& text(Id id) const { return texts[static_cast<std::size_t>(id)]; }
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
