"""Trailing vowels: PhraseMill.add_vowel_suffix and its three helpers."""
import pytest

import phrase_mill

MILL = phrase_mill.PhraseMill("texts.json", "split_chars.txt", "replacements.txt")
MAX = (1, 100)
NOTHING = {"working_text": "", "suffix": "", "vowel": "", "vowel_chars": "", "added_count": 0}


def details(working_text, suffix="", vowel="", vowel_chars="", added_count=0):
    return {
        "working_text": working_text,
        "suffix": suffix,
        "vowel": vowel,
        "vowel_chars": vowel_chars,
        "added_count": added_count,
    }


def suffix(text, count, vowel_char_type="hiragana", **kw):
    """add_vowel_suffix with the count range [count, count] and details."""
    return MILL.add_vowel_suffix(text, count, count, vowel_char_type, return_details=True, **kw)


@pytest.fixture
def sure(draws):
    """Count draws give their upper end; probability tests draw 100."""
    return draws.always("randint", lambda a, b: b)


# ---- _extract_vowel_target -------------------------------------------------------------


@pytest.mark.parametrize(
    "text, skip_non_kana, skip_tsu_tail, hint, expected",
    [
        ("", True, True, "a", ("", "", "a")),
        ("ねこ", False, False, "o", ("ねこ", "", "o")),
        ("ねえ！", True, False, "e", ("ねえ", "！", "e")),  # no っ set aside: the hint stays
        ("ねえ！", False, True, "e", ("ねえ！", "", "e")),
        ("あっ", False, True, "o", ("あ", "っ", "")),
        ("アッ", False, True, "", ("ア", "ッ", "")),
        ("あっ！", True, True, "o", ("あ", "っ！", "")),
        ("あ！っ！", True, True, "", ("あ", "！っ！", "")),
        ("あっッ", False, True, "i", ("あ", "っッ", "")),  # one per pass, until a pass changes nothing
        ("あっ！", True, False, "", ("あっ", "！", "")),
        ("ラー", True, False, "", ("ラ", "ー", "")),
        ("！？", True, False, "i", ("", "", "i")),  # no reading character: neither part keeps them
        ("っ", False, True, "", ("", "っ", "")),
        ("漢字！", True, False, "", ("漢字", "！", "")),
    ],
)
def test_extract_vowel_target(text, skip_non_kana, skip_tsu_tail, hint, expected):
    assert MILL._extract_vowel_target(text, skip_non_kana, skip_tsu_tail, hint) == expected


def test_extract_looks_at_characters_from_the_end(reading_calls):
    assert MILL._extract_vowel_target("あい！？", skip_non_kana=True) == ("あい", "！？", "")
    # One analysis per character looked at: ？, ！, い; the next pass looks at い again.
    assert reading_calls == ["？", "！", "い", "い"]


# ---- _build_vowel_chars ------------------------------------------------------------------


@pytest.mark.parametrize(
    "vowel, vowel_char_type, small, working_text, expected",
    [
        ("a", "hiragana", 0, "カ", "あ"),
        ("i", "katakana", 0, "き", "イ"),
        ("i", "katakana", 100, "き", "ィ"),
        ("u", "hiragana", 100, "く", "ぅ"),
        ("e", "unknown", 0, "ケ", "え"),  # any other type acts as hiragana
        ("o", "original", 100, "ラーメンの漢", "ぉ"),  # last kana の
        ("n", "hiragana", 100, "ん", "ん"),  # the small maps keep ん
        ("n", "katakana", 100, "ン", "ン"),
        ("a", "original", 0, "ラーメン", "ア"),
        ("a", "original", 0, "カタ漢", "ア"),  # the kanji is passed over
        ("a", "original", 0, "カタかな", "あ"),
        ("a", "original", 0, "漢字", "あ"),  # no kana: hiragana
        ("a", "original", 0, "ヶ", "ア"),
        ("a", "original", 0, "ゖ", "あ"),
        ("a", "original", 0, "ヴー", "ア"),
    ],
)
def test_build_vowel_chars_maps(draws, vowel, vowel_char_type, small, working_text, expected):
    draws.always("randint", 50)
    assert MILL._build_vowel_chars(vowel, 3, vowel_char_type, small, 50, working_text) == [expected] * 3
    assert draws.of("randint") == [MAX] * 3  # one small-form test per character, whatever the chance


def test_build_vowel_chars_random_draws_small_then_script_per_character(draws):
    # (small, script) per character: (yes, kata), (no, hira), (no, kata)
    draws.randint(10, 20, 90, 80, 70, 30)
    assert MILL._build_vowel_chars("e", 3, "random", 50, 40, "ね") == ["ェ", "え", "エ"]
    assert draws.of("randint") == [MAX] * 6


@pytest.mark.parametrize("vowel, count", [("", 3), (None, 3), ("a", 0), ("a", -2), ("x", 0)])
def test_build_vowel_chars_nothing_to_build(draws, vowel, count):
    assert MILL._build_vowel_chars(vowel, count, "random", 50, 50, "あ") == []
    assert draws.calls == []


@pytest.mark.parametrize("vowel", ["x", "tsu", "A", "\x00x", "\ud800"])
def test_build_vowel_chars_unknown_code_is_a_key_error(sure, vowel):
    with pytest.raises(KeyError) as err:
        MILL._build_vowel_chars(vowel, 2, "hiragana", 0, 50, "あ")
    assert err.value.args == (vowel,)


# ---- _append_tsu_if_needed ---------------------------------------------------------------


@pytest.mark.parametrize(
    "result_text, working_text, vowel_chars, suffix_text, expected",
    [
        ("かああ", "か", ["あ", "あ"], "", "かああっ"),
        ("カアア", "カ", ["ア", "ア"], "", "カアアッ"),
        ("カアぁ", "カ", ["ア", "ぁ"], "", "カアぁっ"),  # the last vowel character decides
        ("カーー", "カ", ["ー", "ー"], "", "カーーっ"),  # a replacement symbol gives the hiragana っ
        ("カ！", "カ", [], "！", "カッ！"),  # no vowels: the last character of the working text decides
        ("か！", "か", [], "！", "かっ！"),
        ("ねえ！", "ね", ["え"], "！", "ねえっ！"),
        ("！", "", [], "！", "！"),  # nothing to decide by: unchanged after the draw
    ],
)
def test_append_tsu_at_100(draws, result_text, working_text, vowel_chars, suffix_text, expected):
    draws.randint(100)
    assert MILL._append_tsu_if_needed(result_text, working_text, vowel_chars, suffix_text, 100) == expected
    assert draws.of("randint") == [MAX]


@pytest.mark.parametrize(
    "result_text, probability",
    [("かあ", 0), ("かあ", -1), ("", 100), ("かっ", 100), ("カッ", 100), ("あっ！っ", 100)],
)
def test_append_tsu_no_draw(draws, result_text, probability):
    assert MILL._append_tsu_if_needed(result_text, "か", ["あ"], "", probability) == result_text
    assert draws.calls == []


def test_append_tsu_failed_test(draws):
    draws.randint(51)
    assert MILL._append_tsu_if_needed("かあ", "か", ["あ"], "", 50) == "かあ"
    assert draws.of("randint") == [MAX]


# ---- add_vowel_suffix, branch A (count range 0..0) ------------------------------------------


@pytest.mark.parametrize("skip_non_kana", [False, True])
@pytest.mark.parametrize(
    "text, expected, n_draws",
    [("カ", "カッ", 1), ("か", "かっ", 1), ("か！", "か！っ", 1), ("漢", "漢っ", 1), ("かっ", "かっ", 0), ("", "", 0)],
)
def test_empty_count_range_only_adds_a_small_tsu(draws, text, expected, n_draws, skip_non_kana):
    draws.randint(100)
    word, record = suffix(text, 0, "katakana", tsu_add_probability=100, skip_non_kana=skip_non_kana,
                          skip_tsu_tail=True, hint_vowel="a", replace_char="ー", replace_probability=100)
    assert word == expected
    assert record == details(text)
    assert draws.of("randint") == [MAX] * n_draws


def test_empty_count_range_without_tsu_returns_the_word(draws):
    assert suffix("ねこ", 0) == ("ねこ", details("ねこ"))
    assert MILL.add_vowel_suffix("ねこ", 0, 0, "hiragana") == "ねこ"
    assert draws.calls == []


# ---- add_vowel_suffix, branch B ---------------------------------------------------------------


@pytest.mark.parametrize(
    "text, count, kw, expected_word, expected_details",
    [
        ("ね", 2, {}, "ねええ", details("ね", "", "e", "ええ", 2)),
        ("ラー", 2, {"vowel_char_type": "original"}, "ラー", details("ラー")),
        ("ラー", 2, {"vowel_char_type": "original", "skip_non_kana": True}, "ラアアー",
         details("ラ", "ー", "a", "アア", 2)),
        ("ねえ！", 2, {"skip_non_kana": True}, "ねえええ！", details("ねえ", "！", "e", "ええ", 2)),
        ("ねえ！", 2, {}, "ねえ！", details("ねえ！")),
        ("！？", 2, {"skip_non_kana": True}, "！？", NOTHING),
        ("っ", 2, {"skip_tsu_tail": True}, "っ", NOTHING),
        ("あっ", 2, {}, "あっ", details("あっ")),  # vowel tsu: nothing added
        ("あっ", 1, {"skip_tsu_tail": True}, "ああっ", details("あ", "っ", "a", "あ", 1)),
        ("あっ", 1, {"skip_tsu_tail": True, "hint_vowel": "o"}, "ああっ", details("あ", "っ", "a", "あ", 1)),
        ("あめ", 2, {"vowel_char_type": "original", "hint_vowel": "o"}, "あめおお", details("あめ", "", "o", "おお", 2)),
        ("ね", 2, {"hint_vowel": "tsu"}, "ね", details("ね")),
        ("ん", 3, {"small_probability": 100}, "んんんん", details("ん", "", "n", "んんん", 3)),
        ("パン", 2, {"vowel_char_type": "original", "small_probability": 100}, "パンンン",
         details("パン", "", "n", "ンン", 2)),
        ("ラーメン", 1, {"vowel_char_type": "original"}, "ラーメンン", details("ラーメン", "", "n", "ン", 1)),
        ("カタ漢", 1, {"vowel_char_type": "original"}, "カタ漢ア", details("カタ漢", "", "a", "ア", 1)),
        ("カタかな", 1, {"vowel_char_type": "original"}, "カタかなあ", details("カタかな", "", "a", "あ", 1)),
        ("漢字", 1, {"vowel_char_type": "original"}, "漢字い", details("漢字", "", "i", "い", 1)),
        ("キ", 2, {"vowel_char_type": "katakana", "small_probability": 100}, "キィィ", details("キ", "", "i", "ィィ", 2)),
        ("キ", 2, {"vowel_char_type": "katakana"}, "キイイ", details("キ", "", "i", "イイ", 2)),
        ("カ", 2, {"vowel_char_type": "katakana", "replace_char": "ーー", "replace_probability": 100,
                   "tsu_add_probability": 100}, "カーーっ", details("カ", "", "a", "ーー", 2)),
    ],
)
def test_add_vowel_suffix_cases(draws, text, count, kw, expected_word, expected_details):
    # count draws give `count`; every probability test draws 100 (0 % fails, 100 % succeeds)
    draws.always("randint", lambda a, b: count if (a, b) == (0, count) else 100)
    kw = dict(kw)
    vowel_char_type = kw.pop("vowel_char_type", "hiragana")
    word, record = MILL.add_vowel_suffix(text, 0, count, vowel_char_type, return_details=True, **kw)
    assert (word, record) == (expected_word, expected_details)
    assert list(record) == ["working_text", "suffix", "vowel", "vowel_chars", "added_count"]


@pytest.mark.parametrize("text, expected", [("カ！", "カッ！"), ("か！", "かっ！")])
def test_count_draw_of_zero_still_allows_the_small_tsu(draws, text, expected):
    draws.randint(0, 100)
    word, record = MILL.add_vowel_suffix(text, 0, 1, "katakana", skip_non_kana=True, tsu_add_probability=100,
                                         return_details=True)
    assert (word, record) == (expected, details(text[0], "！", "a", "", 0))
    assert draws.of("randint") == [(0, 1), MAX]


def test_draw_order_of_branch_b(draws):
    draws.randint(
        2,  # count
        50, 51,  # 1st character: small, script (hiragana)
        51, 50,  # 2nd character: full size, katakana
        51, 50,  # replacement: keep, replace
        50,  # small っ
    )
    word, record = MILL.add_vowel_suffix(
        "か", 1, 3, "random", small_probability=50, replace_char="ー", replace_probability=50,
        tsu_add_probability=50, vowel_random_probability=50, return_details=True,
    )
    assert word == "かぁーっ"
    assert record == details("か", "", "a", "ぁー", 2)
    assert draws.of("randint") == [(1, 3)] + [MAX] * 7
    assert draws.left == {}


@pytest.mark.parametrize(
    "kw",
    [
        {"replace_char": "", "replace_probability": 100},
        {"replace_char": "ー", "replace_probability": 0},
        {"replace_char": "ー", "replace_probability": -3},
    ],
)
def test_replacement_off_draws_nothing(draws, kw):
    draws.randint(2, 100, 100)
    assert MILL.add_vowel_suffix("か", 2, 2, "hiragana", **kw) == "かああ"
    assert len(draws.calls) == 3


@pytest.mark.parametrize("text", ["ラー", "ねえ！", "っ", "あっ"])
def test_no_vowel_means_no_draw(draws, text):
    assert MILL.add_vowel_suffix(text, 1, 3, "random", 100, False, "ー", 100, 100) == text
    assert draws.calls == []


def test_empty_text_in_branch_b(draws):
    assert MILL.add_vowel_suffix("", 1, 2, "hiragana", return_details=True) == ("", NOTHING)
    assert draws.calls == []


def test_count_bounds_reversed_is_randints_value_error():
    with pytest.raises(ValueError):
        MILL.add_vowel_suffix("ね", 3, 1, "hiragana")


def test_none_hint_counts_as_no_hint(sure):
    assert MILL.add_vowel_suffix("ね", 1, 1, "hiragana", hint_vowel=None) == "ねえ"


def test_unknown_hint_reaches_the_vowel_maps(sure):
    with pytest.raises(KeyError):
        MILL.add_vowel_suffix("ね", 1, 1, "hiragana", hint_vowel="q")


def test_positional_call_as_the_pipeline_makes_it(sure):
    word, record = MILL.add_vowel_suffix("ねこ", 1, 1, "hiragana", 0, False, "", 0, 0, "", 50, False, True)
    assert (word, record) == ("ねこお", details("ねこ", "", "o", "お", 1))


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda: MILL.add_vowel_suffix(None, 1, 1, "hiragana"), "text"),
        (lambda: MILL.add_vowel_suffix("ね", "1", 1, "hiragana"), "vowel_min"),
        (lambda: MILL.add_vowel_suffix("ね", 1, 1, None), "vowel_char_type"),
        (lambda: MILL._build_vowel_chars("a", "2", "hiragana", 0, 50, "あ"), "vowel_count"),
        (lambda: MILL._append_tsu_if_needed("かあ", "か", ["あ", 1], "", 100), "vowel_chars"),
    ],
)
def test_wrong_argument_types_are_refused(call, argument):
    with pytest.raises(TypeError, match=f"Argument '{argument}' has incorrect type"):
        call()
