"""The kana row lookup get_kana_row, as line_keys and lore_shelf both offer it."""
import pytest

import line_keys
import lore_shelf

ROWS = {
    "あ": "あいうえおぁぃぅぇぉゔヴ",
    "か": "かきくけこゕがぎぐげご",
    "さ": "さしすせそざじずぜぞ",
    "た": "たちつてとっだぢづでど",
    "な": "なにぬねの",
    "ぱ": "はひふへほばびぶべぼぱぴぷぺぽ",
    "ま": "まみむめも",
    "や": "やゆよゃゅょ",
    "ら": "らりるれろ",
    "わ": "わゐゑをゎ",
}
TABLE = [(ch, key) for key, chars in ROWS.items() for ch in chars]


@pytest.fixture(params=[line_keys, lore_shelf], ids=["line_keys", "lore_shelf"])
def get_kana_row(request):
    return request.param.get_kana_row


def test_table_has_85_characters():
    assert len(TABLE) == len({ch for ch, _ in TABLE}) == 85
    # the module's own table holds exactly these, in the rows' order
    assert list(line_keys._row_map.items()) == TABLE


@pytest.mark.parametrize("char, key", TABLE)
def test_every_table_character_gives_its_row(char, key, get_kana_row):
    assert get_kana_row(char) == key


@pytest.mark.parametrize("text", [
    None, "", "ゖ", "カ", "ア", "ー", "a", "A", "1", "１", "漢", "・", " ", "んー", "ンー", "ン", "ゝ", "\U0001F600",
])
def test_characters_outside_the_rows_give_none(text, get_kana_row):
    assert get_kana_row(text) is None


@pytest.mark.parametrize("text, key", [("ん", "ん"), ("かな", "か"), ("あいう", "あ"), ("ヴァ", "あ"), ("っん", "た")])
def test_first_character_decides_and_n_only_whole(text, key, get_kana_row):
    assert get_kana_row(text) == key


@pytest.mark.parametrize("value", [0, [], False])
def test_false_values_give_none(value, get_kana_row):
    assert get_kana_row(value) is None


def test_other_kinds_are_refused(get_kana_row):
    with pytest.raises(TypeError, match="initial"):
        get_kana_row(5)

