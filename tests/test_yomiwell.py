import pytest

import yomiwell


def info(text):
    r = yomiwell.get_initial_info_final(text)
    return r["initial_yomi_hira"], r["initial_yomi_kana"], r["initial_vowel"]


def test_record_keys_in_order_and_original_is_same_object():
    text = "今日"
    r = yomiwell.get_initial_info_final(text)
    assert list(r) == ["original", "initial_yomi_hira", "initial_yomi_kana", "initial_vowel"]
    assert r["original"] is text
    assert r is not yomiwell.get_initial_info_final(text)


@pytest.mark.parametrize(
    "text, expected",
    [
        ("今日", ("き", "キ", "i")),          # キョウ: only the first reading character counts
        ("つくえ", ("つ", "ツ", "tsu")),
        ("っす", ("っ", "ッ", None)),          # small ッ has no vowel
        ("ヴァイオリン", ("ゔ", "ヴ", "u")),
        ("ゔぁ", ("ゔ", "ヴ", "u")),           # ゔ passes the first-character test
        ("ンジャメナ", ("ん", "ン", "n")),
        ("ャ", ("ゃ", "ャ", "a")),
        ("ABC", ("え", "エ", "e")),            # ASCII letters pass and are read
        ("12", ("い", "イ", "i")),             # ASCII digits pass too
        ("xyz", ("x", "x", None)),             # unknown Latin word: reading starts with a letter
        ("0ー", ("0", "0", None)),             # reading starting with a digit
        ("ぁー", ("ぁ", "ァ", "a")),           # hiragana reading: katakana form is 0x60 higher
        ("ゎ", ("ゎ", "ヮ", None)),            # ヮ has no vowel entry
    ],
)
def test_reading_initials(text, expected):
    assert info(text) == expected


@pytest.mark.parametrize("text", ["", "ー", "、", "「今日」", " 今日", "１２", "々", "Ａ", "ゕ"])
def test_failed_first_character_gives_nothing(text):
    assert info(text) == (None, None, None)


@pytest.mark.parametrize("bad", [None, 1, b"abc", ["今日"]])
def test_non_string_argument_is_a_type_error(bad):
    with pytest.raises(TypeError, match=r"Argument 'text' has incorrect type \(expected str, got "):
        yomiwell.get_initial_info_final(bad)
    with pytest.raises(TypeError):
        yomiwell.has_noun(bad)


def test_string_subclass_is_refused():
    class S(str):
        pass

    with pytest.raises(TypeError, match="got S"):
        yomiwell.get_initial_info_final(S("今日"))


def test_keyword_and_argument_count():
    assert yomiwell.get_initial_info_final(text="猫")["initial_vowel"] == "e"
    with pytest.raises(TypeError):
        yomiwell.get_initial_info_final()
    with pytest.raises(TypeError):
        yomiwell.get_initial_info_final("a", "b")


@pytest.mark.parametrize(
    "text, expected",
    [("", False), ("今日は晴れ", True), ("三", False), ("私", False), ("走る", False), ("彼と猫", True)],
)
def test_has_noun(text, expected):
    assert yomiwell.has_noun(text) is expected


def test_tokenizer_made_once_at_import():
    assert yomiwell.tokenizer_obj is yomiwell.tokenizer_obj
    assert str(yomiwell.mode).endswith("C")
