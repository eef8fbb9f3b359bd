"""Character type: PhraseMill.convert_char_type."""
import pytest

import phrase_mill

MILL = phrase_mill.PhraseMill("texts.json", "split_chars.txt", "replacements.txt")
MAX = (1, 100)


def test_original_with_none_returns_the_text_without_lookups_or_draws(draws, reading_calls):
    text = "ひらカタ漢ーゕ"
    assert MILL.convert_char_type(text, "original", "none") is text
    assert draws.calls == [] and reading_calls == []


@pytest.mark.parametrize("random_mode", ["none", "complete", "", "other"])
@pytest.mark.parametrize(
    "char_type, expected",
    [
        ("hiragana", "ひらがなかたかな漢ー A1。ゕゖ"),
        ("katakana", "ヒラガナカタカナ漢ー A1。ゕゖ"),
    ],
)
def test_fixed_script_converts_every_kana_with_a_reading(draws, reading_calls, char_type, random_mode, expected):
    text = "ひらがなカタカナ漢ー A1。ゕゖ"
    assert MILL.convert_char_type(text, char_type, random_mode) == expected
    assert draws.calls == []
    # One lookup per kana (ゕ and ゖ included), none for the other characters.
    assert reading_calls == list("ひらがなカタカナゕゖ")


def test_the_replacement_is_the_reading_not_code_point_arithmetic(monkeypatch):
    def reading(text):
        return {"original": text, "initial_yomi_hira": "ほ", "initial_yomi_kana": "ホ", "initial_vowel": "o"}

    monkeypatch.setattr(phrase_mill, "get_initial_info_final", reading)
    assert MILL.convert_char_type("あ漢イ", "katakana", "none") == "ホ漢ホ"
    assert MILL.convert_char_type("あ漢イ", "hiragana", "none") == "ほ漢ほ"


@pytest.mark.parametrize(
    "record",
    [
        {"initial_yomi_hira": None, "initial_yomi_kana": "ア"},
        {"initial_yomi_hira": "あ", "initial_yomi_kana": ""},
        {},  # missing keys count as none
    ],
)
def test_a_kana_without_both_readings_stays(monkeypatch, record):
    monkeypatch.setattr(phrase_mill, "get_initial_info_final", lambda text: dict(record))
    assert MILL.convert_char_type("かカ", "katakana", "none") == "かカ"


def test_the_analysers_own_reading_is_written():
    # The analyser reads ヶ alone as ケ.
    assert MILL.convert_char_type("ヶ", "hiragana", "none") == "け"


@pytest.mark.parametrize("char_type", ["original", "hiragana", "katakana", "complete_random", "word_random"])
@pytest.mark.parametrize("draw, expected", [(50, "カタカナ漢"), (51, "かたかな漢")])
def test_word_mode_draws_one_script_for_the_call(draws, char_type, draw, expected):
    draws.randint(draw)
    assert MILL.convert_char_type("かタかナ漢", char_type, "word", 50) == expected
    assert draws.of("randint") == [MAX]


@pytest.mark.parametrize("text", ["", "漢字", "ー。"])
def test_word_mode_draws_even_without_kana(draws, text):
    draws.randint(1)
    assert MILL.convert_char_type(text, "original", "word", 50) == text
    assert draws.of("randint") == [MAX]


def test_word_mode_at_100_and_0(draws):
    draws.always("randint", lambda a, b: b)
    assert MILL.convert_char_type("ひらカタ", "hiragana", "word", 100) == "ヒラカタ"
    draws.always("randint", lambda a, b: a)
    assert MILL.convert_char_type("ひらカタ", "katakana", "word", 0) == "ひらかた"


@pytest.mark.parametrize("char_type", ["complete_random", "original", "word_random", ""])
def test_complete_mode_draws_once_per_kana_with_a_reading(draws, reading_calls, char_type):
    # か → katakana, ア → hiragana, 漢 and ゕ (no reading) draw nothing, な → katakana
    draws.randint(50, 51, 1)
    assert MILL.convert_char_type("かア漢ゕな", char_type, "complete", 50) == "カあ漢ゕナ"
    assert draws.of("randint") == [MAX] * 3
    assert reading_calls == list("かアゕな")


def test_complete_is_the_default_mode(draws):
    draws.randint(100, 1)
    assert MILL.convert_char_type("かカ", "original") == "かカ"  # 100 > 50: hiragana; 1 <= 50: katakana
    draws.randint(1, 100)
    assert MILL.convert_char_type("かカ", "original") == "カか"
    assert len(draws.calls) == 4


@pytest.mark.parametrize(
    "char_type, random_mode",
    [("complete_random", "none"), ("word_random", "none"), ("unknown", "none"), ("original", "bogus"), ("word_random", "")],
)
def test_no_fixed_script_and_no_random_mode_changes_nothing(draws, reading_calls, char_type, random_mode):
    assert MILL.convert_char_type("かカ漢", char_type, random_mode) == "かカ漢"
    assert draws.calls == []
    assert reading_calls == ["か", "カ"]  # still looked up


@pytest.mark.parametrize("char_type, random_mode", [("hiragana", "word"), ("katakana", "complete"), ("original", "complete")])
def test_small_ke_and_ka_stay_in_every_mode(draws, char_type, random_mode):
    draws.always("randint", 1)
    assert MILL.convert_char_type("ゕゖ", char_type, random_mode) == "ゕゖ"


def test_keywords_and_type_errors():
    assert MILL.convert_char_type(text="か", char_type="katakana", random_mode="none", char_random_probability=0) == "カ"
    with pytest.raises(TypeError, match="Argument 'char_type' has incorrect type"):
        MILL.convert_char_type("か", None)
    with pytest.raises(TypeError, match="Argument 'char_random_probability' has incorrect type"):
        MILL.convert_char_type("か", "original", "complete", "50")
