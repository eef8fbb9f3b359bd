// Voiced marks: the cores of remove_predakuten and add_dakuten (their Python
// bindings are in methods_py.cpp).
#include "transforms_util.hpp"

#include <utility>

namespace transforms {
namespace {

using util::draw;

// The separate (spacing) voiced mark. The combining U+3099 is an ordinary
// character for both methods.
constexpr char32_t FAKE_DAKUTEN = U'゛';  // U+309B

const std::u32string REAL = U"正濁点";
const std::u32string FAKE = U"偽濁点";
const std::u32string BOTH = U"両方";
const std::u32string WORD_MODE = U"単語判定";

// Plain kana and its voiced partner: 20 hiragana, 20 katakana. The
// semi-voiced row, う/ゔ and the iteration marks are deliberately absent.
constexpr std::pair<char32_t, char32_t> VOICED_PAIRS[] = {
    {U'か', U'が'}, {U'き', U'ぎ'}, {U'く', U'ぐ'}, {U'け', U'げ'}, {U'こ', U'ご'},
    {U'さ', U'ざ'}, {U'し', U'じ'}, {U'す', U'ず'}, {U'せ', U'ぜ'}, {U'そ', U'ぞ'},
    {U'た', U'だ'}, {U'ち', U'ぢ'}, {U'つ', U'づ'}, {U'て', U'で'}, {U'と', U'ど'},
    {U'は', U'ば'}, {U'ひ', U'び'}, {U'ふ', U'ぶ'}, {U'へ', U'べ'}, {U'ほ', U'ぼ'},
    {U'カ', U'ガ'}, {U'キ', U'ギ'}, {U'ク', U'グ'}, {U'ケ', U'ゲ'}, {U'コ', U'ゴ'},
    {U'サ', U'ザ'}, {U'シ', U'ジ'}, {U'ス', U'ズ'}, {U'セ', U'ゼ'}, {U'ソ', U'ゾ'},
    {U'タ', U'ダ'}, {U'チ', U'ヂ'}, {U'ツ', U'ヅ'}, {U'テ', U'デ'}, {U'ト', U'ド'},
    {U'ハ', U'バ'}, {U'ヒ', U'ビ'}, {U'フ', U'ブ'}, {U'ヘ', U'ベ'}, {U'ホ', U'ボ'},
};

// Voiced partner of a plain kana, or 0.
char32_t dakuten_map(char32_t plain) {
    for (const auto& [p, v] : VOICED_PAIRS)
        if (p == plain) return v;
    return 0;
}

// Plain partner of a voiced kana, or 0.
char32_t reverse_dakuten_map(char32_t voiced) {
    for (const auto& [p, v] : VOICED_PAIRS)
        if (v == voiced) return p;
    return 0;
}

// Kana that may receive voicing: ぁ..ん, ァ..ヶ, and ゔ. Narrower than the
// other transforms' ranges on purpose (ゕ, ゖ and the marks are excluded).
bool is_kana(char32_t c) {
    return (c >= U'ぁ' && c <= U'ん') || (c >= U'ァ' && c <= U'ヶ') || c == U'ゔ' || c == U'ヴ';
}

// Walks the text once. `whole` removes every removable voicing without
// drawing; otherwise each removable voicing makes its own draw.
std::u32string strip_voicing(const std::u32string& text, long long probability, bool real, bool fake, bool whole) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t ch = text[i];
        char32_t plain = real ? reverse_dakuten_map(ch) : 0;
        if (plain) {
            out += (whole || draw(probability)) ? plain : ch;
            i += 1;
        } else if (fake && i + 1 < text.size() && text[i + 1] == FAKE_DAKUTEN) {
            out += ch;
            if (!(whole || draw(probability))) out += FAKE_DAKUTEN;
            i += 2;
        } else {
            out += ch;
            i += 1;
        }
    }
    return out;
}

std::u32string strip_all(const std::u32string& word, long long probability, bool real, bool fake) {
    return strip_voicing(word, probability, real, fake, true);
}

std::u32string strip_char_by_char(const std::u32string& word, long long probability, bool real, bool fake) {
    return strip_voicing(word, probability, real, fake, false);
}

}  // namespace

std::u32string remove_predakuten(const std::u32string& text, long long probability, const std::u32string& mode,
                                 const std::u32string& dakuten_type) {
    if (probability == 0) return text;
    bool real = dakuten_type == REAL || dakuten_type == BOTH;
    bool fake = dakuten_type == FAKE || dakuten_type == BOTH;
    if (mode == WORD_MODE) {
        if (!draw(probability)) return text;
        return strip_all(text, probability, real, fake);
    }
    return strip_char_by_char(text, probability, real, fake);
}

std::u32string add_dakuten(const std::u32string& text, long long dakuten_probability,
                           const std::u32string& dakuten_type) {
    if (dakuten_probability == 0) return text;
    bool marks = dakuten_type != REAL;
    std::u32string out;
    out.reserve(text.size() * 2);
    for (char32_t ch : text) {
        if (!is_kana(ch) || !draw(dakuten_probability)) {
            out += ch;
        } else if (char32_t voiced = dakuten_map(ch)) {
            out += voiced;
        } else {
            out += ch;
            if (marks) out += FAKE_DAKUTEN;
        }
    }
    return out;
}

}  // namespace transforms
