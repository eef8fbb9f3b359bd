"""The similarity measure, the duplicate check and the library-wide grouping core.

Covers:
- LoreShelf.calculate_similarity: a table of cases (empty and null texts before
  equality, the 0.8 boundary, code points outside the BMP, no folding of
  kana, width or case, no transposition, no trimming) and values that are no
  text;
- LoreShelf.check_duplicate_and_similar: the listed edge cases (duplicate after
  a near match, ties to the earlier text, bare strings, null and number
  texts that never match, empty words, the missing key) and random libraries against a literal reading of
  the definition (full distance table, every word against every text);
- the distance and the per-length distance limits of lore_shelf._similarity
  against the literal table and the literal float expression;
- _similarity.groups against a literal union-find over every pair (random
  libraries, thresholds exactly on a score, 0.01 to 1.0), transitivity and
  the order of groups; libraries of Japanese-like lines built from a few
  words, so that common pieces such as "ている" are shared by many lines, with
  very short lines, repeated lines and thresholds exactly on a score of the
  library; thousands of such lines of like lengths, whose lookups are shared
  out among threads, against every pair scored by calculate_similarity;
- a pair of 200,000-character texts, which must not need a full table;
- texts of some 3,000 characters exactly at the distance limit, the one
  longer by that many insertions (the alignment shifted by the whole limit),
  grouped and found as the nearer match.
"""
import math
import random

import pytest
from hypothesis import given, settings, strategies as st

from fakes import entry
from lore_shelf import LoreShelf, _similarity


# ---- literal readings of the definitions ---------------------------------------


def literal_distance(text1, text2):
    len1, len2 = len(text1), len(text2)
    table = [[0] * (len2 + 1) for _ in range(len1 + 1)]
    for i in range(len1 + 1):
        table[i][0] = i
    for j in range(len2 + 1):
        table[0][j] = j
    for i in range(1, len1 + 1):
        for j in range(1, len2 + 1):
            cost = 0 if text1[i - 1] == text2[j - 1] else 1
            table[i][j] = min(table[i - 1][j] + 1, table[i][j - 1] + 1, table[i - 1][j - 1] + cost)
    return table[len1][len2]


def literal_similarity(text1, text2):
    if not text1 or not text2:
        return 0.0
    if text1 == text2:
        return 1.0
    return 1.0 - literal_distance(text1, text2) / max(len(text1), len(text2))


def literal_check(new_words, existing_data):
    existing_texts = [item["text"] if isinstance(item, dict) else item for item in existing_data]
    duplicates, similar_words, valid_words = [], [], []
    for word in new_words:
        max_similarity, similar_to, is_similar, is_duplicate = 0.0, None, False, False
        for text in existing_texts:
            score = literal_similarity(word, text)
            if score == 1.0:
                is_duplicate = True
                break
            if score >= _similarity.NEAR_MATCH and score > max_similarity:
                is_similar, similar_to, max_similarity = True, text, score
        if is_duplicate:
            duplicates.append(word)
        elif is_similar:
            similar_words.append((word, similar_to, max_similarity))
        else:
            valid_words.append(word)
    return valid_words, duplicates, similar_words


def literal_groups(texts, threshold, score=None):
    """Groups of texts whose pairs score at least `threshold`, every pair
    compared (literal_similarity unless `score` is given)."""
    score = score or literal_similarity
    n = len(texts)
    parent = list(range(n))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for i in range(n):
        for j in range(i + 1, n):
            if score(texts[i], texts[j]) >= threshold:
                rx, ry = find(i), find(j)
                if rx != ry:
                    parent[rx] = ry
    group_dict = {}
    for i in range(n):
        group_dict.setdefault(find(i), []).append(i)
    return [members for members in group_dict.values() if len(members) >= 2]


# ---- random libraries: a few base texts and variants of them --------------------

ALPHABET = "あいア𠮷"  # hiragana, katakana and a character outside the BMP


@st.composite
def families(draw, max_len=8, max_size=12, alphabet=ALPHABET):
    """Texts that are a few random bases with up to two edits each, so that
    equal texts, near matches and ties are common."""
    bases = draw(st.lists(st.text(alphabet, max_size=max_len), min_size=1, max_size=3))
    texts = []
    for _ in range(draw(st.integers(0, max_size))):
        chars = list(draw(st.sampled_from(bases)))
        for _ in range(draw(st.integers(0, 2))):
            op, at, ch = draw(st.sampled_from("sid")), draw(st.integers(0, len(chars))), draw(st.sampled_from(alphabet))
            if op == "i":
                chars.insert(at, ch)
            elif at < len(chars):
                if op == "s":
                    chars[at] = ch
                else:
                    del chars[at]
        texts.append("".join(chars))
    return texts


def library_element(text):
    """A text as the library may hold it: an entry object or a bare string."""
    return st.sampled_from([text, {"text": text, "initial": None, "vowel": None, "last_vowel": "", "star": 3}])


THRESHOLDS = [0.01, 0.29, 0.5, 0.6, 0.75, 0.8, 0.9, 1.0]


@pytest.fixture(scope="module")
def shelf():
    # The measure keeps no state, so one store serves every example.
    return LoreShelf(object())


# ---- calculate_similarity ---------------------------------------------------------------


@pytest.mark.parametrize(
    "text1, text2, expected",
    [
        pytest.param("", "", 0.0, id="two-empty-texts"),
        pytest.param("", "a", 0.0, id="empty-first"),
        pytest.param("a", "", 0.0, id="empty-second"),
        pytest.param(None, "a", 0.0, id="null-first"),
        pytest.param("a", None, 0.0, id="null-second"),
        pytest.param(None, None, 0.0, id="two-nulls"),
        pytest.param("abc", "abc", 1.0, id="equal"),
        pytest.param("abc", "abd", 1 - 1 / 3, id="one-of-three"),
        pytest.param("あいうえお", "あいう", 0.6, id="shorter"),
        pytest.param("あいうえお", "あいうえか", 0.8, id="one-of-five-is-0.8"),
        pytest.param("kitten", "sitting", 1.0 - 3 / 7, id="kitten"),
        pytest.param("ab", "ba", 0.0, id="no-transposition"),
        pytest.param("ア", "あ", 0.0, id="katakana-vs-hiragana"),
        pytest.param("アイウエオ", "あいうえお", 0.0, id="katakana-word"),
        pytest.param("Ａ", "A", 0.0, id="full-width"),
        pytest.param("a", "A", 0.0, id="case"),
        pytest.param("𠮷野家", "吉野家", 1 - 1 / 3, id="non-bmp-is-one-character"),
        pytest.param("𠮷", "𠮷𠮷", 0.5, id="non-bmp-length"),
        pytest.param("が", "か\u3099", 0.0, id="no-normalisation"),
        pytest.param(" abc", "abc", 0.75, id="no-trimming"),
    ],
)
def test_calculate_similarity(shelf, text1, text2, expected):
    score = shelf.calculate_similarity(text1, text2)
    assert type(score) is float
    assert score == expected == literal_similarity(text1, text2)
    assert shelf.calculate_similarity(text2=text2, text1=text1) == expected


@pytest.mark.parametrize(
    "text1, text2, expected",
    [
        pytest.param(0, "abc", 0.0, id="false-value-is-empty"),
        pytest.param(5, "", 0.0, id="empty-decides-first"),
        pytest.param(5, "abc", TypeError, id="no-length"),
        pytest.param("abc", ["a", "b", "c"], TypeError, id="list-is-no-text"),
    ],
)
def test_calculate_similarity_of_values_that_are_no_text(shelf, text1, text2, expected):
    if expected is TypeError:
        with pytest.raises(TypeError):
            shelf.calculate_similarity(text1, text2)
    else:
        assert shelf.calculate_similarity(text1, text2) == expected


# ---- check_duplicate_and_similar ------------------------------------------------------------


# A word and texts one or two changes from it that are near matches: long
# enough that one changed character still scores at least the threshold.
NEAR_LENGTH = math.ceil(1 / (1 - _similarity.NEAR_MATCH))
WORD = "あいうえおかきくけこさしすせそ"[:NEAR_LENGTH]
NEAR = WORD[:-1] + "ん"                   # one character changed
NEAR_TOO = WORD[:-1] + "を"
CLOSER = WORD + "ん"                      # one character added: a higher score
ONE_OFF = 1 - 1 / len(WORD)


@pytest.mark.parametrize(
    "new_words, existing, expected",
    [
        pytest.param([WORD], [entry(NEAR), entry(WORD)], ([], [WORD], []), id="duplicate-after-near-match"),
        pytest.param([WORD], [entry(NEAR), entry(NEAR_TOO)], ([], [], [(WORD, NEAR, ONE_OFF)]),
                     id="tie-goes-to-the-earlier-text"),
        pytest.param([WORD], [entry(NEAR), entry(CLOSER)], ([], [], [(WORD, CLOSER, 1 - 1 / len(CLOSER))]),
                     id="higher-score-wins"),
        pytest.param([WORD], [NEAR], ([], [], [(WORD, NEAR, ONE_OFF)]), id="bare-string-like-an-entry"),
        pytest.param(["あいうえお"], ["あいうえお"], ([], ["あいうえお"], []), id="bare-string-duplicate"),
        pytest.param(["あいう", "あいう"], [entry("かきく")], (["あいう", "あいう"], [], []),
                     id="equal-new-words-both-valid"),
        pytest.param(["あいう", "かき"], [], (["あいう", "かき"], [], []), id="empty-library"),
        pytest.param([""], [entry(""), ""], ([""], [], []), id="empty-word-against-empty-texts"),
        pytest.param(["abc"], [entry(None), None], (["abc"], [], []), id="null-texts-score-0"),
        pytest.param(["あいう"], [entry("あいうえ")], (["あいう"], [], []), id="0.75-is-no-near-match"),
        pytest.param([None, "abc"], [entry("abc")], ([None], ["abc"], []), id="null-word-is-valid"),
        pytest.param((WORD, NEAR), (WORD,), ([], [WORD], [(NEAR, WORD, ONE_OFF)]), id="any-sequences"),
    ],
)
def test_check_duplicate_and_similar_cases(shelf, new_words, existing, expected):
    result = shelf.check_duplicate_and_similar(new_words, existing)
    assert type(result) is tuple and all(type(part) is list for part in result)
    assert result == expected
    assert result == tuple(literal_check(new_words, existing))


def test_entry_without_text_is_a_key_error(shelf):
    with pytest.raises(KeyError, match="text"):
        shelf.check_duplicate_and_similar(["abc"], [entry("abc"), {"star": 3}])
    # The library texts are read before any word is looked at.
    with pytest.raises(KeyError):
        shelf.check_duplicate_and_similar([], [{"initial": "あ"}])


@pytest.mark.parametrize(
    "new_words, existing, expected",
    [
        pytest.param(["abc"], [entry(0)], (["abc"], [], []), id="false-value-is-empty"),
        pytest.param([""], [entry(5)], ([""], [], []), id="empty-word-never-measures"),
        pytest.param(["abc"], [entry("abc"), entry(5)], ([], ["abc"], []), id="duplicate-before-a-number"),
        pytest.param(["abc"], [entry(5), entry("abc")], ([], ["abc"], []), id="number-before-the-duplicate"),
        pytest.param(["abc", "5"], [entry(5), entry(5.0), entry(None)], (["abc", "5"], [], []), id="numbers-never-match"),
        pytest.param([WORD], [entry(12), entry(NEAR)], ([], [], [(WORD, NEAR, ONE_OFF)]), id="near-match-past-a-number"),
        pytest.param(["abc"], [7, None, True], (["abc"], [], []), id="bare-number-null-and-true"),
        pytest.param([7], [entry("abc")], TypeError, id="number-as-word"),
        pytest.param([7], [entry("")], ([7], [], []), id="number-as-word-against-empty-texts"),
    ],
)
def test_check_with_values_that_are_no_text(shelf, new_words, existing, expected):
    if expected is TypeError:
        with pytest.raises(TypeError):
            shelf.check_duplicate_and_similar(new_words, existing)
    else:
        assert shelf.check_duplicate_and_similar(new_words, existing) == expected


@settings(max_examples=300, deadline=None)
@given(data=st.data())
def test_check_matches_the_literal_definition(shelf, data):
    texts = data.draw(families(max_size=16))
    library = [data.draw(library_element(t)) for t in texts]
    library += data.draw(st.lists(st.sampled_from([None, entry(None), "", entry("")]), max_size=2))
    library = data.draw(st.permutations(library))
    pool = texts + data.draw(families(max_size=4)) + [None, ""]
    words = data.draw(st.lists(st.sampled_from(pool), max_size=8))
    assert shelf.check_duplicate_and_similar(words, library) == tuple(literal_check(words, library))


@settings(max_examples=40, deadline=None)
@given(data=st.data())
def test_check_of_long_texts_matches_the_literal_definition(shelf, data):
    texts = data.draw(families(max_len=90, max_size=5, alphabet="abあ"))
    words = data.draw(st.lists(st.sampled_from(texts + data.draw(families(max_len=90, max_size=2, alphabet="abあ"))
                                               + [""]), max_size=3))
    assert shelf.check_duplicate_and_similar(words, texts) == tuple(literal_check(words, texts))


# ---- distance and limits ---------------------------------------------------------------------


@settings(max_examples=150, deadline=None)
@given(pair=families(max_len=160, max_size=2, alphabet="abcあ"))
def test_distance_matches_the_literal_table(pair):
    a, b = (pair + ["", ""])[:2]
    assert _similarity.distance(a, b) == literal_distance(a, b)


@pytest.mark.parametrize("threshold", THRESHOLDS + [0.333, 0.7, 0.95, 0.0, 1.5, -0.5])
def test_distance_limit_follows_the_float_expression(threshold):
    for length in range(1, 200):
        allowed = [d for d in range(length + 1) if 1.0 - d / length >= threshold]
        assert _similarity.max_distance(length, threshold) == (max(allowed) if allowed else -1), length


# ---- grouping --------------------------------------------------------------------------------


@settings(max_examples=300, deadline=None)
@given(texts=families(max_len=9, max_size=14),
       threshold=st.one_of(st.sampled_from(THRESHOLDS), st.floats(0.01, 1.0)))
def test_groups_match_the_literal_union_find(texts, threshold):
    assert _similarity.groups(texts, threshold) == literal_groups(texts, threshold)


@settings(max_examples=60, deadline=None)
@given(texts=families(max_len=20, max_size=30, alphabet="abc"), threshold=st.sampled_from(THRESHOLDS))
def test_groups_of_many_texts_match_the_literal_union_find(texts, threshold):
    assert _similarity.groups(texts, threshold) == literal_groups(texts, threshold)


@settings(max_examples=25, deadline=None)
@given(texts=families(max_len=100, max_size=6, alphabet="abcあ"), threshold=st.sampled_from([0.5, 0.75, 0.8, 0.9]))
def test_groups_of_long_texts_match_the_literal_union_find(texts, threshold):
    assert _similarity.groups(texts, threshold) == literal_groups(texts, threshold)


# Lines as the library holds them: a few words, so that many lines share
# pieces such as "ている", "が" or "ねこ".
NOUNS = ["ねこ", "いぬ", "そら", "本", "時間"]
PARTICLES = ["が", "を", "に", "は"]
VERBS = ["みている", "まっている", "ないている", "はしった", "たべた"]
ENDINGS = ["", "よ", "ね", "かな"]


@st.composite
def japanese_lines(draw, max_size=24):
    word = st.tuples(st.sampled_from(NOUNS), st.sampled_from(PARTICLES)).map("".join)
    sentence = st.tuples(st.lists(word, min_size=1, max_size=2).map("".join), st.sampled_from(VERBS),
                         st.sampled_from(ENDINGS)).map("".join)
    short = st.text(alphabet="ねこがいぬて", min_size=1, max_size=3)
    texts = draw(st.lists(st.one_of(sentence, sentence, short), min_size=1, max_size=max_size))
    # Repeated lines, as a library holds them before its exact duplicates are merged.
    texts += draw(st.lists(st.sampled_from(texts), max_size=3))
    return draw(st.permutations(texts))


@settings(max_examples=200, deadline=None)
@given(data=st.data())
def test_groups_of_japanese_lines_match_every_pair(data):
    texts = data.draw(japanese_lines())
    # Thresholds exactly on a score the library has, as well as the usual ones.
    scores = sorted({literal_similarity(a, b) for i, a in enumerate(texts) for b in texts[i + 1:]} - {0.0})
    threshold = data.draw(st.sampled_from(scores + THRESHOLDS) if scores else st.sampled_from(THRESHOLDS))
    assert _similarity.groups(texts, threshold) == literal_groups(texts, threshold)


def every_pair_groups(shelf, texts, threshold):
    """literal_groups with each pair scored by calculate_similarity, whose
    agreement with the literal table is tested above: fast enough for
    thousands of texts."""
    return literal_groups(texts, threshold, shelf.calculate_similarity)


@pytest.mark.parametrize("seed, threshold", [
    pytest.param(1, 0.8, id="0.8"),
    pytest.param(2, 0.75, id="0.75"),
    pytest.param(3, 1.0 - 2 / 11, id="on-a-score-of-11-characters"),
])
def test_groups_of_thousands_of_lines_match_every_pair(shelf, seed, threshold):
    # 2,000 lines of 9 to 13 characters, two to four words of a small
    # vocabulary and a common ending: the lengths a text is compared with
    # hold over a thousand texts, enough to be shared out among threads.
    rng = random.Random(seed)
    kana = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ"
    words = ["".join(rng.choices(kana, k=2)) for _ in range(40)]
    texts = []
    while len(texts) < 2_000:
        text = "".join(rng.choices(words, k=rng.randint(2, 4))) + rng.choice(["みている", "まっている"])
        if 9 <= len(text) <= 13:
            texts.append(text)
    expected = every_pair_groups(shelf, texts, threshold)
    assert len(expected) > 50
    assert _similarity.groups(texts, threshold) == expected


A, B, C, D = "あいうえお", "かきくけこ", "あいうえか", "かきくけさ"


@pytest.mark.parametrize(
    "texts, threshold, expected",
    [
        pytest.param([A, C], 0.8, [[0, 1]], id="exactly-on-the-threshold"),
        pytest.param([A, C], 0.81, [], id="just-above"),
        pytest.param(["あいうえお", "あいうえか", "あいうかか"], 0.8, [[0, 1, 2]], id="transitive"),
        pytest.param([A, B, C, D], 0.8, [[0, 2], [1, 3]], id="A-C-and-B-D"),
        pytest.param([A, C, B, D], 0.8, [[0, 1], [2, 3]], id="A-B-and-C-D"),
        pytest.param(["あいう", "かきく", "あいう"], 1.0, [[0, 2]], id="equal-texts-at-1.0"),
        pytest.param(["あいうえお", "あいうえか"], 1.0, [], id="near-match-at-1.0"),
        pytest.param(["abcdefg", "abxxxxx"], 0.29, [], id="2/7-below-0.29"),
        pytest.param(["abcdefghij", "abcxxxxxxx"], 0.29, [[0, 1]], id="0.3-reaches-0.29"),
        pytest.param(["ab", "xb", "yy"], 0.01, [[0, 1]], id="low-threshold"),
        pytest.param(["", "", "a"], 0.01, [], id="empty-texts-never-group"),
        pytest.param(["", "a", "b"], 0.0, [[0, 1, 2]], id="zero-joins-everything"),
        pytest.param(["a", "a"], 1.5, [], id="above-one-joins-nothing"),
        pytest.param(["abc"], 0.5, [], id="one-text"),
    ],
)
def test_group_cases(texts, threshold, expected):
    assert _similarity.groups(texts, threshold) == expected == literal_groups(texts, threshold)


def test_groups_take_only_texts():
    with pytest.raises(TypeError):
        _similarity.groups(["abc", None], 0.8)


# ---- long texts ------------------------------------------------------------------------------


def test_two_long_texts_need_no_full_table(shelf):
    # A full table of 200,001 x 200,001 cells would need hundreds of gigabytes.
    a = "あ" * 200_000
    b = "".join("い" if i % 4_000 == 1_000 else "あ" for i in range(200_000))
    assert shelf.calculate_similarity(a, b) == 1.0 - 50 / 200_000
    assert shelf.check_duplicate_and_similar([b], [a]) == ([], [], [(b, a, 1.0 - 50 / 200_000)])
    assert _similarity.groups([a, b, "あ" * 1_000], 0.9) == [[0, 1]]


LONG = "".join(random.Random(26).choices("あいうえおかきくけこさしすせそ", k=2_980))


def inserted(text, places):
    """text with "ン" put in: `places` maps a position to how many."""
    out = []
    for i in range(len(text) + 1):
        out.append("ン" * places.get(i, 0))
        out.append(text[i:i + 1])
    return "".join(out)


# 20 insertions each, at both ends so that no common prefix or suffix is left
# to shorten the texts.
SHIFTED = [
    pytest.param({0: 1, 2_980: 19}, id="shifted-at-the-end"),
    pytest.param({0: 19, 2_980: 1}, id="shifted-at-the-start"),
    pytest.param({0: 1, 2_980: 1, **{i: 1 for i in range(160, 2_980, 160)}}, id="shifted-step-by-step"),
]


@pytest.mark.parametrize("places", SHIFTED)
def test_long_texts_exactly_at_the_distance_limit_are_grouped(places):
    longer = inserted(LONG, places)
    assert len(longer) == 3_000
    threshold = 1.0 - 20 / 3_000
    assert _similarity.max_distance(3_000, threshold) == 20
    assert _similarity.distance(LONG, longer) == 20
    assert _similarity.groups([LONG, "い" * 3_000, longer], threshold) == [[0, 2]]
    one_more = inserted(LONG, {**places, 0: places[0] + 1})
    assert _similarity.groups([LONG, one_more], 1.0 - 20 / 3_001) == []


@pytest.mark.parametrize("places", SHIFTED)
def test_long_near_match_exactly_at_the_limit_beats_an_earlier_one(shelf, places):
    # `farther` (21 characters shorter) is compared first, being shorter;
    # after it only a distance of at most 20 beats it.
    word = inserted(LONG, places)
    farther = "".join(c for i, c in enumerate(word[:2_940]) if i % 140 != 70) + word[2_940:]
    assert _similarity.distance(word, farther) == 21
    assert shelf.check_duplicate_and_similar([word], [farther, LONG]) == (
        [], [], [(word, LONG, 1.0 - 20 / 3_000)])
