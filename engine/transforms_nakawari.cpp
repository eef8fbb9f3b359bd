// Mid-word insertion: apply_nakawari.
#include "transforms_util.hpp"

#include <algorithm>
#include <utility>

namespace transforms {
namespace {

using namespace util;

// Hiragana to the hiragana of its mother vowel (VOWEL_MAP): 54 entries,
// plain kana only (voiced ones go through DAKUTEN_TO_SEION first).
char32_t mother_vowel(char32_t hira) {
    // Returns 0 for whatever is not listed, and apply_nakawari then inserts nothing after that
    // character. ゔ and ゎ are such cases.
    switch (hira) {
        case U'あ': case U'か': case U'さ': case U'た': case U'な': case U'は':
        case U'ま': case U'や': case U'ら': case U'わ': case U'ぁ': case U'ゃ':
            return U'あ';
        case U'い': case U'き': case U'し': case U'ち': case U'に': case U'ひ':
        case U'み': case U'り': case U'ぃ':
            return U'い';
        case U'う': case U'く': case U'す': case U'つ': case U'ぬ': case U'ふ':
        case U'む': case U'ゆ': case U'る': case U'ぅ': case U'ゅ':
            return U'う';
        case U'え': case U'け': case U'せ': case U'て': case U'ね': case U'へ':
        case U'め': case U'れ': case U'ぇ':
            return U'え';
        case U'お': case U'こ': case U'そ': case U'と': case U'の': case U'ほ':
        case U'も': case U'よ': case U'ろ': case U'を': case U'ぉ': case U'ょ':
            return U'お';
        case U'ん':
            return U'ん';
        default:
            return 0;
    }
}

// Hiragana to its small form (SMALL_HIRA): あいうえお and つ only; others
// are returned unchanged.
char32_t small_form(char32_t hira) {
    // や, ゆ and よ have small forms in Japanese but are left full size here.
    switch (hira) {
        case U'あ': return U'ぁ';
        case U'い': return U'ぃ';
        case U'う': return U'ぅ';
        case U'え': return U'ぇ';
        case U'お': return U'ぉ';
        case U'つ': return U'っ';
        default: return hira;
    }
}

// Voiced or semi-voiced hiragana to the unvoiced one (DAKUTEN_TO_SEION):
// 25 entries; ゔ has none. Others are returned unchanged.
char32_t unvoiced(char32_t hira) {
    // Two voiced kana can share a plain one: ば and ぱ both give は.
    static constexpr std::pair<char32_t, char32_t> PAIRS[] = {
        {U'が', U'か'}, {U'ぎ', U'き'}, {U'ぐ', U'く'}, {U'げ', U'け'}, {U'ご', U'こ'},
        {U'ざ', U'さ'}, {U'じ', U'し'}, {U'ず', U'す'}, {U'ぜ', U'せ'}, {U'ぞ', U'そ'},
        {U'だ', U'た'}, {U'ぢ', U'ち'}, {U'づ', U'つ'}, {U'で', U'て'}, {U'ど', U'と'},
        {U'ば', U'は'}, {U'び', U'ひ'}, {U'ぶ', U'ふ'}, {U'べ', U'へ'}, {U'ぼ', U'ほ'},
        {U'ぱ', U'は'}, {U'ぴ', U'ひ'}, {U'ぷ', U'ふ'}, {U'ぺ', U'へ'}, {U'ぽ', U'ほ'},
    };
    for (const auto& [voiced, plain] : PAIRS)
        if (voiced == hira) return plain;
    return hira;
}

bool is_kana(char32_t c) { return in_hiragana(c) || in_katakana(c); }
// The tables above know hiragana only, so katakana is shifted down before a lookup and back up by
// to_katakana. Characters outside the range pass unchanged.
char32_t to_hiragana(char32_t c) { return in_katakana(c) ? c - KANA_SHIFT : c; }
char32_t to_katakana(char32_t c) { return in_hiragana(c) ? c + KANA_SHIFT : c; }

// Kinds of insertion, in their order at one position.
enum Order : long long { SAME_SOUND = 0, MOTHER_VOWEL = 1, SYMBOL = 2, SMALL_TSU = 3 };

// One insertion directly after word[position]. The order field ranks insertions at the same
// position; the text can be longer than one character for a symbol.
struct Candidate {
    long long position;
    long long order;
    std::u32string text;
};

// The piece a small っ would directly follow counts as "っ" when it is the
// single character っ or ッ. A longer symbol text never does.
bool piece_is_small_tsu(const std::u32string& piece) {
    // Both ッ and っ match after folding to hiragana, whereas the two-character っっ does not.
    return piece.size() == 1 && to_hiragana(piece[0]) == U'っ';
}

}  // namespace

// The small and katakana probabilities are not looked at, since they only alter a kana that is
// already being inserted. Symbols need both a positive probability and a text.
bool nakawari_is_noop(const std::u32string& word, const NakawariSettings& s) {
    bool symbol_active = s.kigou_prob > 0 && !s.kigou_char.empty();
    return word.empty() || (s.vowel_prob == 0 && s.douon_prob == 0 && s.tsu_prob == 0 && !symbol_active);
}

std::u32string apply_nakawari(const std::u32string& word, const NakawariSettings& s) {
    // Leaves before any random draw, so a call without effect does not advance the generator.
    if (nakawari_is_noop(word, s)) return word;
    const bool symbol_active = s.kigou_prob > 0 && !s.kigou_char.empty();

    // The text of an inserted kana: maybe small, then maybe katakana.
    auto make_added_char = [&s](char32_t base_hira, bool force_small) {
        // Takes hiragana only. The small form is chosen first because small_form does not know
        // katakana: う can become ぅ and then ゥ.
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
    // A word of one character therefore gets no candidates at all.
    for (size_t i = 0; i + 1 < n; ++i) {  // never after the last character
        const char32_t c = word[i];
        const char32_t c_hira = to_hiragana(c);
        // These characters are passed over before the draws, so they use up no random numbers.
        if (c == U'ー' || c_hira == U'っ' || !is_kana(c)) continue;
        // For ガ, c_hira is が, base_hira か and vowel_hira あ.
        const char32_t base_hira = unvoiced(c_hira);
        const char32_t vowel_hira = mother_vowel(base_hira);
        if (!vowel_hira) continue;

        // All four kinds are drawn before any candidate is made. Reordering these draws, or moving
        // them among those of make_added_char, would change the result for a given seed.
        const bool same = draw_if_positive(s.douon_prob);
        const bool vowel = draw_if_positive(s.vowel_prob);
        // Without an active symbol the draw itself is skipped.
        const bool symbol = symbol_active && draw_if_positive(s.kigou_prob);
        const bool tsu = draw_if_positive(s.tsu_prob);
        if (!same && !vowel && !symbol && !tsu) continue;

        const long long pos = static_cast<long long>(i);
        // For ん the same sound and the mother vowel are the same kana, so even when both are drawn
        // only one ん is added.
        if (base_hira == U'ん') {
            if (same || vowel) pending.push_back({pos, SAME_SOUND, make_added_char(U'ん', false)});
        } else if (base_hira == U'つ') {
            // つ, and づ through its unvoiced form, repeats as a small っ instead of a full kana.
            if (same) pending.push_back({pos, SAME_SOUND, make_added_char(U'つ', true)});
            if (vowel) pending.push_back({pos, MOTHER_VOWEL, make_added_char(U'う', false)});
        } else {
            // Repeats the kana with its voicing: が adds が, and its mother vowel adds あ.
            if (same) pending.push_back({pos, SAME_SOUND, make_added_char(c_hira, false)});
            if (vowel) pending.push_back({pos, MOTHER_VOWEL, make_added_char(vowel_hira, false)});
        }
        // The symbol text goes in as given, with no small or katakana draw.
        if (symbol) pending.push_back({pos, SYMBOL, s.kigou_char});
        // Looks at the next character of the original word, so that the new っ does not land
        // directly before an existing っ or ッ.
        if (tsu && to_hiragana(word[i + 1]) != U'っ')
            pending.push_back({pos, SMALL_TSU, draw_if_positive(s.katakana_prob) ? U"ッ" : U"っ"});
    }

    // Pass 2: the insertion limit keeps a random subset.
    if (!(s.limit_min == 0 && s.limit_max == 0)) {
        // One limit is drawn for the whole word, and a drawn 0 counts as 1. Both bounds at 0 mean
        // no limit, and then nothing is drawn here.
        long long limit = std::max(1LL, common::rnd::randint(s.limit_min, s.limit_max));
        // When the candidates already fit, all are kept and no sample is drawn.
        if (static_cast<long long>(pending.size()) > limit) {
            // common::rnd::sample works on a Python list, so each candidate travels as a
            // (position, order, text) tuple and is rebuilt below.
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
    // The sample comes back in random order, while pass 3 walks the positions upwards once. Each
    // kind occurs at most once per position, so no two candidates compare equal.
    std::stable_sort(pending.begin(), pending.end(), [](const Candidate& a, const Candidate& b) {
        return a.position != b.position ? a.position < b.position : a.order < b.order;
    });

    // Pass 3: build the word. A small っ right after a っ/ッ piece falls away.
    std::u32string out;
    out.reserve(word.size() * 2);
    auto next = pending.begin();
    for (size_t i = 0; i < n; ++i) {
        // Holds the piece written last, starting with the word's own character, for the small っ
        // test below.
        std::u32string last(1, word[i]);
        out += word[i];
        // The iterator only moves forward, so each candidate is used or discarded once.
        for (; next != pending.end() && next->position <= static_cast<long long>(i); ++next) {
            if (next->position < static_cast<long long>(i)) continue;
            // With つき, where つ draws both the same sound and a small っ, the first gives つっ and the
            // second is dropped: the result is つっき.
            if (next->order == SMALL_TSU && piece_is_small_tsu(last)) continue;
            out += next->text;
            // Updated only after a real insertion, so a dropped っ leaves the previous piece in
            // place.
            last = next->text;
        }
    }
    return out;
}

}  // namespace transforms

using namespace transforms::util;

// Registers the Python method; the PhraseMill instance itself is not used by the insertion.
void def_apply_nakawari(MillClass& cls) {
    cls.def(
        "apply_nakawari",
        [](PhraseMill&, py::object word, py::object vowel_prob, py::object douon_prob, py::object small_prob,
           py::object katakana_prob, py::object tsu_prob, py::object kigou_prob, py::object kigou_char,
           py::object limit_min, py::object limit_max) -> py::object {
            // Every argument is converted before the no-op test, including those the test does not
            // use.
            std::u32string w = text_arg(word, "word");
            transforms::NakawariSettings s;
            s.vowel_prob = percent_arg(vowel_prob, "vowel_prob");
            s.douon_prob = percent_arg(douon_prob, "douon_prob");
            s.small_prob = percent_arg(small_prob, "small_prob");
            s.katakana_prob = percent_arg(katakana_prob, "katakana_prob");
            s.tsu_prob = percent_arg(tsu_prob, "tsu_prob");
            s.kigou_prob = percent_arg(kigou_prob, "kigou_prob");
            s.kigou_char = text_or_none_arg(kigou_char, "kigou_char");
            s.limit_min = int_arg(limit_min, "limit_min");
            s.limit_max = int_arg(limit_max, "limit_max");
            // Hands back the very object that was passed in, without building a new string.
            if (transforms::nakawari_is_noop(w, s)) return word;
            return common::from_u32(transforms::apply_nakawari(w, s));
        },
        py::arg("word"), py::arg("vowel_prob"), py::arg("douon_prob"), py::arg("small_prob"),
        py::arg("katakana_prob"), py::arg("tsu_prob") = 0, py::arg("kigou_prob") = 0, py::arg("kigou_char") = "",
        py::arg("limit_min") = 0, py::arg("limit_max") = 0);
}
