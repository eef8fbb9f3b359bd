// Character type: the core of convert_char_type (its Python binding is in
// methods_py.cpp).
#include "transforms_util.hpp"

namespace transforms {
namespace {

using namespace util;

const std::u32string MODE_NONE = U"none";
const std::u32string MODE_WORD = U"word";
const std::u32string MODE_COMPLETE = U"complete";

// One reading form of a record: empty when missing, None or empty.
std::u32string reading_form(const py::object& record, const char* key) {
    py::object v = info_item(record, key);
    if (!flag_arg(v)) return {};
    return text_arg(v, key);
}

}  // namespace

std::u32string convert_char_type(const std::u32string& text, const std::u32string& char_type_in,
                                 const std::u32string& random_mode_in, long long char_random_probability) {
    if (char_type_in == ORIGINAL && random_mode_in == MODE_NONE) return text;
    std::u32string char_type = char_type_in;
    std::u32string random_mode = random_mode_in;
    if (random_mode == MODE_WORD) {
        // One script for the whole call, whatever the fixed type was.
        char_type = draw(char_random_probability) ? KATAKANA : HIRAGANA;
        random_mode = MODE_NONE;
    }
    const bool to_hira = char_type == HIRAGANA;
    const bool to_kata = !to_hira && char_type == KATAKANA;
    const bool per_char = !to_hira && !to_kata && random_mode == MODE_COMPLETE;

    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (!in_hiragana(c) && !in_katakana(c)) {
            out += c;
            continue;
        }
        // The replacement is the analyser's reading of the character alone,
        // never code-point arithmetic.
        py::object record = char_info(c);
        std::u32string hira = reading_form(record, "initial_yomi_hira");
        std::u32string kana = reading_form(record, "initial_yomi_kana");
        if (hira.empty() || kana.empty())
            out += c;
        else if (to_hira)
            out += hira;
        else if (to_kata)
            out += kana;
        else if (per_char)
            out += draw(char_random_probability) ? kana : hira;
        else
            out += c;
    }
    return out;
}

}  // namespace transforms
