// Mid-word insertion: the core of apply_nakawari (its Python binding is in
// methods_py.cpp).
#include "transforms_util.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace transforms {
namespace {

using namespace util;

template <size_t N>
char32_t lookup(const std::pair<char32_t, char32_t> (&table)[N], char32_t key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return 0;
}

// Hiragana to the hiragana of its mother vowel: 54 entries, plain kana only
// (voiced ones are looked up through DAKUTEN_TO_SEION first).
constexpr std::pair<char32_t, char32_t> VOWEL_MAP[] = {
    {U'あ', U'あ'}, {U'か', U'あ'}, {U'さ', U'あ'}, {U'た', U'あ'}, {U'な', U'あ'}, {U'は', U'あ'},
    {U'ま', U'あ'}, {U'や', U'あ'}, {U'ら', U'あ'}, {U'わ', U'あ'}, {U'ぁ', U'あ'}, {U'ゃ', U'あ'},
    {U'い', U'い'}, {U'き', U'い'}, {U'し', U'い'}, {U'ち', U'い'}, {U'に', U'い'}, {U'ひ', U'い'},
    {U'み', U'い'}, {U'り', U'い'}, {U'ぃ', U'い'},
    {U'う', U'う'}, {U'く', U'う'}, {U'す', U'う'}, {U'つ', U'う'}, {U'ぬ', U'う'}, {U'ふ', U'う'},
    {U'む', U'う'}, {U'ゆ', U'う'}, {U'る', U'う'}, {U'ぅ', U'う'}, {U'ゅ', U'う'},
    {U'え', U'え'}, {U'け', U'え'}, {U'せ', U'え'}, {U'て', U'え'}, {U'ね', U'え'}, {U'へ', U'え'},
    {U'め', U'え'}, {U'れ', U'え'}, {U'ぇ', U'え'},
    {U'お', U'お'}, {U'こ', U'お'}, {U'そ', U'お'}, {U'と', U'お'}, {U'の', U'お'}, {U'ほ', U'お'},
    {U'も', U'お'}, {U'よ', U'お'}, {U'ろ', U'お'}, {U'を', U'お'}, {U'ぉ', U'お'}, {U'ょ', U'お'},
    {U'ん', U'ん'},
};
static_assert(std::size(VOWEL_MAP) == 54);

// Hiragana to its small form: 6 entries.
constexpr std::pair<char32_t, char32_t> SMALL_HIRA[] = {
    {U'あ', U'ぁ'}, {U'い', U'ぃ'}, {U'う', U'ぅ'}, {U'え', U'ぇ'}, {U'お', U'ぉ'}, {U'つ', U'っ'},
};

// Voiced or semi-voiced hiragana to the unvoiced one: 25 entries; ゔ has none.
constexpr std::pair<char32_t, char32_t> DAKUTEN_TO_SEION[] = {
    {U'が', U'か'}, {U'ぎ', U'き'}, {U'ぐ', U'く'}, {U'げ', U'け'}, {U'ご', U'こ'},
    {U'ざ', U'さ'}, {U'じ', U'し'}, {U'ず', U'す'}, {U'ぜ', U'せ'}, {U'ぞ', U'そ'},
    {U'だ', U'た'}, {U'ぢ', U'ち'}, {U'づ', U'つ'}, {U'で', U'て'}, {U'ど', U'と'},
    {U'ば', U'は'}, {U'び', U'ひ'}, {U'ぶ', U'ふ'}, {U'べ', U'へ'}, {U'ぼ', U'ほ'},
    {U'ぱ', U'は'}, {U'ぴ', U'ひ'}, {U'ぷ', U'ふ'}, {U'ぺ', U'へ'}, {U'ぽ', U'ほ'},
};
static_assert(std::size(DAKUTEN_TO_SEION) == 25);

// The small form, or the character itself when it has none.
char32_t small_form(char32_t hira) {
    char32_t s = lookup(SMALL_HIRA, hira);
    return s ? s : hira;
}

bool is_kana(char32_t c) { return in_hiragana(c) || in_katakana(c); }
char32_t to_hiragana(char32_t c) { return in_katakana(c) ? c - KANA_SHIFT : c; }
char32_t to_katakana(char32_t c) { return in_hiragana(c) ? c + KANA_SHIFT : c; }

// The unvoiced hiragana of a kana: "ガ" and "が" give "か".
char32_t get_base_hiragana(char32_t c) {
    char32_t hira = to_hiragana(c);
    char32_t seion = lookup(DAKUTEN_TO_SEION, hira);
    return seion ? seion : hira;
}

// Kinds of insertion, in their order at one position.
enum Order : long long { SAME_SOUND = 0, MOTHER_VOWEL = 1, SYMBOL = 2, SMALL_TSU = 3 };

struct Candidate {
    long long position;
    long long order;
    std::u32string text;
};

// The piece a small っ would directly follow counts as "っ" when it is the
// single character っ or ッ. A longer symbol text never does.
bool piece_is_small_tsu(const std::u32string& piece) {
    return piece.size() == 1 && to_hiragana(piece[0]) == U'っ';
}

// The symbol insertion is on: a positive chance and a symbol to insert.
bool kigou_active(const NakawariSettings& s) { return s.kigou_prob > 0 && !s.kigou_char.empty(); }

}  // namespace

bool nakawari_is_noop(const std::u32string& word, const NakawariSettings& s) {
    return word.empty() || (s.vowel_prob == 0 && s.douon_prob == 0 && s.tsu_prob == 0 && !kigou_active(s));
}

std::u32string apply_nakawari(const std::u32string& word, const NakawariSettings& s) {
    if (nakawari_is_noop(word, s)) return word;
    const bool with_symbol = kigou_active(s);

    // The text of an inserted kana: maybe small, then maybe katakana.
    auto make_added_char = [&s](char32_t base_hira, bool force_small) {
        char32_t c = base_hira;
        if (force_small)
            c = small_form(c);
        else if (c != U'ん' && draw_if_positive(s.small_prob))
            c = small_form(c);
        if (draw_if_positive(s.katakana_prob)) c = to_katakana(c);
        return std::u32string(1, c);
    };

    // Pass 1: collect the candidates, by position, kinds in order.
    std::vector<Candidate> pending;
    const size_t n = word.size();
    for (size_t i = 0; i + 1 < n; ++i) {  // never after the last character
        const char32_t c = word[i];
        const char32_t c_hira = to_hiragana(c);
        if (c == U'ー' || c_hira == U'っ' || !is_kana(c)) continue;
        const char32_t base_hira = get_base_hiragana(c);
        const char32_t mother_vowel_hira = lookup(VOWEL_MAP, base_hira);
        if (!mother_vowel_hira) continue;

        const bool same = draw_if_positive(s.douon_prob);
        const bool vowel = draw_if_positive(s.vowel_prob);
        const bool symbol = with_symbol && draw_if_positive(s.kigou_prob);
        const bool tsu = draw_if_positive(s.tsu_prob);
        if (!same && !vowel && !symbol && !tsu) continue;

        const long long pos = static_cast<long long>(i);
        if (base_hira == U'ん') {
            if (same || vowel) pending.push_back({pos, SAME_SOUND, make_added_char(U'ん', false)});
        } else if (base_hira == U'つ') {
            if (same) pending.push_back({pos, SAME_SOUND, make_added_char(U'つ', true)});
            if (vowel) pending.push_back({pos, MOTHER_VOWEL, make_added_char(U'う', false)});
        } else {
            if (same) pending.push_back({pos, SAME_SOUND, make_added_char(c_hira, false)});
            if (vowel) pending.push_back({pos, MOTHER_VOWEL, make_added_char(mother_vowel_hira, false)});
        }
        if (symbol) pending.push_back({pos, SYMBOL, s.kigou_char});
        if (tsu && to_hiragana(word[i + 1]) != U'っ')
            pending.push_back({pos, SMALL_TSU, draw_if_positive(s.katakana_prob) ? U"ッ" : U"っ"});
    }

    // Pass 2: the insertion limit keeps a random subset.
    if (!(s.limit_min == 0 && s.limit_max == 0)) {
        long long limit = std::max(1LL, common::rnd::randint(s.limit_min, s.limit_max));
        if (static_cast<long long>(pending.size()) > limit) {
            py::list population;
            for (const auto& cand : pending)
                population.append(py::make_tuple(cand.position, cand.order, common::from_u32(cand.text)));
            py::list kept = common::rnd::sample(population, limit);
            std::vector<Candidate> chosen;
            for (py::handle item : kept) {
                py::tuple t = py::cast<py::tuple>(item);
                chosen.push_back({t[0].cast<long long>(), t[1].cast<long long>(), text_arg(t[2], "text")});
            }
            pending = std::move(chosen);
        }
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Candidate& a, const Candidate& b) {
        return a.position != b.position ? a.position < b.position : a.order < b.order;
    });

    // Pass 3: build the word. A small っ right after a っ/ッ piece falls away.
    std::u32string result_chars;
    result_chars.reserve(word.size() * 2);
    auto next = pending.begin();
    for (size_t i = 0; i < n; ++i) {
        std::u32string last(1, word[i]);
        result_chars += word[i];
        for (; next != pending.end() && next->position <= static_cast<long long>(i); ++next) {
            if (next->position < static_cast<long long>(i)) continue;
            if (next->order == SMALL_TSU && piece_is_small_tsu(last)) continue;
            result_chars += next->text;
            last = next->text;
        }
    }
    return result_chars;
}

}  // namespace transforms
