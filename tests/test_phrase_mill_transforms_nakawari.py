"""Mid-word insertion: PhraseMill.apply_nakawari."""
import pytest

import phrase_mill

MILL = phrase_mill.PhraseMill("texts.json", "split_chars.txt", "replacements.txt")
MAX = (1, 100)
YES, NO = 1, 100  # answers to a probability test of 50


def nakawari(word, vowel=0, douon=0, small=0, katakana=0, tsu=0, kigou=0, kigou_char="", limit=(0, 0)):
    return MILL.apply_nakawari(word, vowel, douon, small, katakana, tsu, kigou, kigou_char, *limit)


@pytest.fixture
def sure(draws):
    """Every probability test draws 100: 100 % succeeds, anything less fails."""
    return draws.always("randint", lambda a, b: b)


# ---- when nothing is done ---------------------------------------------------------------


@pytest.mark.parametrize(
    "word, settings",
    [
        ("", dict(vowel=100, douon=100, tsu=100, kigou=100, kigou_char="♪")),
        ("はる", dict(small=100, katakana=100, limit=(1, 3))),
        ("はる", dict(kigou=100, kigou_char="", small=100)),
        ("はる", dict(kigou=0, kigou_char="♪", limit=(2, 2))),
    ],
)
def test_early_exit_returns_the_word_itself_without_drawing(draws, word, settings):
    assert nakawari(word, **settings) is word
    assert draws.calls == []


def test_defaults_switch_tsu_and_symbol_off(draws):
    word = "はる"
    assert MILL.apply_nakawari(word, 0, 0, 100, 100) is word
    assert draws.calls == []


@pytest.mark.parametrize(
    "c", list("ーっッ漢A1！ゎゐゑゔゕゖヮヰヱヴヵヶゝヽ・ヷ") + ["ｶ"],
)
def test_characters_without_insertions(draws, c):
    # Only the first character could take insertions; the last never does.
    word = c + "あ"
    assert nakawari(word, 100, 100, 100, 100, 100, 100, "♪") == word
    assert draws.calls == []


@pytest.mark.parametrize("word", ["あ", "ん", "カ"])
def test_one_character_never_changes(draws, word):
    assert nakawari(word, 100, 100, 100, 100, 100, 100, "♪") == word
    assert draws.calls == []


def test_skipped_characters_still_count_for_positions(sure):
    # ー (position 0) and っ (1) are skipped, は (2) gets its vowel, る is last.
    assert nakawari("ーっはる", vowel=100) == "ーっはある"


# ---- what is inserted -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "word, settings, expected",
    [
        ("あい", dict(vowel=100, douon=100, kigou=100, kigou_char="♪", tsu=100), "あああ♪っい"),
        ("あい", dict(vowel=100, douon=100, kigou=100, kigou_char="♪", tsu=100, small=100), "あぁぁ♪っい"),
        ("あい", dict(vowel=100, douon=100, tsu=100, katakana=100), "あアアッい"),
        ("はる", dict(vowel=100), "はある"),
        ("んと", dict(douon=100), "んんと"),
        ("んと", dict(douon=100, vowel=100, small=100), "んんと"),  # ん: one candidate, never small
        ("ホント", dict(vowel=100, katakana=100), "ホオンント"),
        ("かつお", dict(douon=100, tsu=100), "かかっつっお"),  # after つ the small っ falls away
        ("つお", dict(douon=100, tsu=100), "つっお"),
        ("かつお", dict(douon=100, vowel=100, tsu=100), "かかあっつっうっお"),
        ("ヅカ", dict(douon=100, katakana=100), "ヅッカ"),
        ("ヅカ", dict(vowel=100), "ヅうカ"),
        ("カタ", dict(douon=100), "カかタ"),
        ("カタ", dict(douon=100, katakana=100), "カカタ"),
        ("がい", dict(douon=100, vowel=100), "ががあい"),  # voicing kept by the same sound
        ("ガい", dict(douon=100, vowel=100), "ガがあい"),
        ("ぱい", dict(douon=100, vowel=100, small=100), "ぱぱぁい"),  # no small form of ぱ
        ("きい", dict(douon=100, small=100), "ききい"),
        ("にゃあ", dict(vowel=100), "にいゃああ"),
        ("をん", dict(vowel=100), "をおん"),
        ("がっこう", dict(tsu=100), "がっこっう"),
        ("あい", dict(kigou=100, kigou_char="！？", tsu=100), "あ！？っい"),
        ("あい", dict(kigou=100, kigou_char="っ", tsu=100), "あっい"),  # small っ after a っ symbol falls away
        ("あい", dict(kigou=100, kigou_char="ッ", tsu=100), "あッい"),
        ("あい", dict(kigou=100, kigou_char="ッ♪", tsu=100), "あッ♪っい"),  # a longer symbol never counts as っ
        ("あい", dict(kigou=100, kigou_char="♪ッ", tsu=100), "あ♪ッっい"),
        ("あい", dict(kigou=100, kigou_char="ア", katakana=100, small=100), "あアい"),  # symbols stay as given
        ("あっ", dict(tsu=100), "あっ"),
        ("あッ", dict(tsu=100), "あッ"),
    ],
)
def test_insertions_at_100(sure, word, settings, expected):
    assert nakawari(word, **settings) == expected


def test_the_draw_order_at_one_character(draws):
    draws.randint(
        YES, YES, YES, YES,  # same sound, mother vowel, symbol, small っ
        YES, NO,  # same sound: small, not katakana
        NO, YES,  # mother vowel: full size, katakana
        YES,  # small っ: katakana
    )
    assert nakawari("あい", 50, 50, 50, 50, 50, 50, "♪") == "あぁア♪ッい"
    assert draws.of("randint") == [MAX] * 9
    assert draws.left == {}


def test_tests_that_fail_skip_their_later_draws(draws):
    # は: same sound fails, vowel succeeds (small, katakana), no symbol draw (inactive),
    # small っ fails; る is last.
    draws.randint(NO, YES, NO, NO, NO)
    assert nakawari("はる", 50, 50, 50, 50, 50) == "はある"
    assert draws.of("randint") == [MAX] * 5


def test_the_example_words(draws):
    draws.randint(NO, YES)  # ほんと: same sound at ほ fails, at ん succeeds
    assert nakawari("ほんと", douon=50, small=100) == "ほんんと"
    draws.randint(YES)  # はる: the mother vowel after は
    assert nakawari("はる", vowel=50) == "はある"
    assert draws.of("randint") == [MAX] * 3 and draws.left == {}


def test_no_small_draw_for_n_and_forced_small_tsu(draws):
    draws.randint(YES, NO, NO, YES)  # ん: same sound, vowel, small っ; katakana of the ん
    draws.randint(YES, NO, NO, NO)  # つ: same sound, vowel, small っ; katakana of the っ
    assert nakawari("んつお", 50, 50, 50, 50, 50) == "んンつっお"
    assert draws.of("randint") == [MAX] * 8


def test_small_tsu_before_a_small_tsu_makes_no_candidate_and_no_katakana_draw(draws):
    draws.randint(YES)  # が: the small-っ test only
    assert nakawari("がっ", tsu=50, katakana=50) == "がっ"
    assert draws.of("randint") == [MAX]


def test_negative_chances_draw_nothing_and_do_not_exit_early(draws):
    draws.randint(2)
    result = nakawari("はる", vowel=-1, douon=-5, limit=(0, 3))
    assert result == "はる"
    assert draws.of("randint") == [(0, 3)]  # only the limit


# ---- the insertion limit -----------------------------------------------------------------------


def test_no_limit_keeps_every_candidate_without_a_limit_draw(sure):
    assert nakawari("あいう", vowel=100, douon=100) == "あああいいいう"


def test_limit_draw_is_made_even_with_no_candidates(draws):
    draws.randint(NO, 2)  # は: the vowel test fails; then the limit
    assert nakawari("はる", vowel=50, limit=(1, 3)) == "はる"
    assert draws.of("randint") == [MAX, (1, 3)]


def test_limit_keeps_a_sample_in_word_order(draws):
    # candidates: あ (0: same, 1: vowel, 3: っ) and い (0, 1, 3); all kana hiragana
    draws.always("randint", lambda a, b: 100 if (a, b) == MAX else 2)
    draws.script("sample", lambda population, k: [population[4], population[0]])
    result = nakawari("あいう", vowel=100, douon=100, tsu=100, limit=(2, 2))
    assert result == "ああいいう"
    population, k = draws.of("sample")[0]
    assert k == 2
    assert population == [(0, 0, "あ"), (0, 1, "あ"), (0, 3, "っ"), (1, 0, "い"), (1, 1, "い"), (1, 3, "っ")]


@pytest.mark.parametrize("drawn, kept", [(0, 1), (1, 1), (3, 3)])
def test_a_limit_draw_of_zero_keeps_one(draws, drawn, kept):
    draws.always("randint", lambda a, b: 100 if (a, b) == MAX else drawn)
    draws.script("sample", lambda population, k: population[:k])
    result = nakawari("あいう", vowel=100, douon=100, limit=(0, 5))
    assert draws.of("sample")[0][1] == kept
    assert len(result) == 3 + kept


def test_no_sample_when_the_candidates_fit(draws):
    draws.always("randint", lambda a, b: 100 if (a, b) == MAX else 5)
    assert nakawari("あい", vowel=100, douon=100, limit=(0, 5)) == "あああい"
    assert draws.of("sample") == []


def test_a_dropped_small_tsu_still_counts_against_the_limit(draws):
    draws.always("randint", lambda a, b: 100 if (a, b) == MAX else 2)
    # つ: same sound っ and small っ, exactly the limit of 2: the small っ then falls away
    assert nakawari("つお", douon=100, tsu=100, limit=(2, 2)) == "つっお"
    assert draws.of("sample") == []


def test_limit_bounds_reversed_is_randints_value_error():
    with pytest.raises(ValueError):
        nakawari("はる", vowel=100, limit=(3, 1))


def test_keywords_and_type_errors(sure):
    assert MILL.apply_nakawari(word="はる", vowel_prob=100, douon_prob=0, small_prob=0, katakana_prob=0) == "はある"
    with pytest.raises(TypeError, match="Argument 'word' has incorrect type"):
        MILL.apply_nakawari(None, 100, 0, 0, 0)
    with pytest.raises(TypeError, match="Argument 'kigou_char' has incorrect type"):
        MILL.apply_nakawari("はる", 0, 0, 0, 0, 0, 100, 5)
    with pytest.raises(TypeError):
        MILL.apply_nakawari("はる", 100, 0, 0)  # a required argument missing
