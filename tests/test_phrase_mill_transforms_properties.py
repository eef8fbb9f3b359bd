"""Random words and settings through the four word transforms (real draws,
real readings): only the errors the transforms document ever come out, and
the results keep their basic shape."""
from hypothesis import given, settings, strategies as st

import phrase_mill

MILL = phrase_mill.PhraseMill("texts.json", "split_chars.txt", "replacements.txt")

INTERESTING = list(
    "あかがぱんっつづゃゎゐゔゕゖ"
    "アカガパンッツヅャヮヴヵヶ"
    "ーゝゞヽヾ・ヷ゛゜\u3099漢字！？♪、 Aa1ｶ"
) + ["😀"]
chars = st.one_of(st.sampled_from(INTERESTING), st.characters(exclude_categories=("Cs",)))
words = st.text(chars, max_size=8)
percents = st.integers(-5, 105)
VOWEL_CODES = ["a", "i", "u", "e", "o", "n"]


def is_subsequence(short, long):
    rest = iter(long)
    return all(c in rest for c in short)


common = settings(max_examples=150, deadline=None)


@common
@given(words, percents, st.sampled_from(["単語判定", "1文字ずつ判定", ""]),
       st.sampled_from(["正濁点", "偽濁点", "両方", ""]))
def test_removal_only_shortens(text, p, mode, kind):
    result = MILL.remove_predakuten(text, p, mode, kind)
    assert isinstance(result, str) and len(result) <= len(text)


@common
@given(words, percents, st.sampled_from(["正濁点", "偽濁点を含む", ""]))
def test_addition_at_most_doubles(text, p, kind):
    result = MILL.add_dakuten(text, p, kind)
    assert len(text) <= len(result) <= 2 * len(text)
    if kind == "正濁点":
        assert len(result) == len(text)


@common
@given(words, st.sampled_from(["original", "hiragana", "katakana", "complete_random", "word_random", "x"]),
       st.sampled_from(["none", "word", "complete", "x"]), percents)
def test_conversion_keeps_every_non_kana_in_place(text, char_type, random_mode, p):
    result = MILL.convert_char_type(text, char_type, random_mode, p)
    assert len(result) == len(text)
    for before, after in zip(text, result):
        if not ("ぁ" <= before <= "ゖ" or "ァ" <= before <= "ヶ"):
            assert after == before


@common
@given(
    text=words,
    bounds=st.tuples(st.integers(-2, 5), st.integers(-2, 5)),
    vowel_char_type=st.sampled_from(["original", "hiragana", "katakana", "random", ""]),
    small=percents, skip_non_kana=st.booleans(), replace_char=st.sampled_from(["", "ー", "♪ー"]),
    replace=percents, tsu=percents, hint=st.sampled_from(["", None, "tsu", "q"] + VOWEL_CODES),
    random_p=percents, skip_tsu_tail=st.booleans(),
)
def test_trailing_vowels_raise_only_their_documented_errors(
    text, bounds, vowel_char_type, small, skip_non_kana, replace_char, replace, tsu, hint, random_p, skip_tsu_tail
):
    vmin, vmax = bounds
    try:
        word, d = MILL.add_vowel_suffix(text, vmin, vmax, vowel_char_type, small, skip_non_kana, replace_char,
                                        replace, tsu, hint, random_p, skip_tsu_tail, True)
    except ValueError:
        assert vmin > vmax  # random.randint's own error
        return
    except KeyError as err:
        assert err.args == (hint,) and hint not in VOWEL_CODES + ["tsu"]
        return
    assert list(d) == ["working_text", "suffix", "vowel", "vowel_chars", "added_count"]
    assert d["added_count"] == len(d["vowel_chars"])
    if (vmin, vmax) == (0, 0):
        assert word in (text, text + "っ", text + "ッ")
    elif d["working_text"]:
        head = d["working_text"] + d["vowel_chars"]
        assert word in (head + d["suffix"], head + "っ" + d["suffix"], head + "ッ" + d["suffix"])
        assert vmin <= d["added_count"] <= max(vmax, 0) or d["added_count"] == 0
    else:
        assert word == text


@common
@given(
    word=words, vowel=percents, douon=percents, small=percents, katakana=percents, tsu=percents,
    kigou=percents, kigou_char=st.sampled_from(["", "♪", "っ", "ッ♪", "ーー"]),
    limits=st.tuples(st.integers(-1, 4), st.integers(-1, 4)),
)
def test_mid_word_insertion_only_inserts(word, vowel, douon, small, katakana, tsu, kigou, kigou_char, limits):
    try:
        result = MILL.apply_nakawari(word, vowel, douon, small, katakana, tsu, kigou, kigou_char, *limits)
    except ValueError:
        assert limits[0] > limits[1]  # random.randint's own error
        return
    assert is_subsequence(word, result)
    assert result.startswith(word[:1]) and result.endswith(word[-1:])
