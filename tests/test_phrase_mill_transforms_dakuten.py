"""Voiced marks: PhraseMill.remove_predakuten and add_dakuten."""
import pytest

import phrase_mill

MILL = phrase_mill.PhraseMill("texts.json", "split_chars.txt", "replacements.txt")

PLAIN = "かきくけこさしすせそたちつてとはひふへほカキクケコサシスセソタチツテトハヒフヘホ"
VOICED = "がぎぐげござじずぜぞだぢづでどばびぶべぼガギグゲゴザジズゼゾダヂヅデドバビブベボ"
MARK = "\u309b"  # ゛
PER_CHAR = "1文字ずつ判定"
WORD = "単語判定"
MAX = (1, 100)


@pytest.fixture
def sure(draws):
    """Every probability test draws the highest number (still succeeds at 100)."""
    return draws.always("randint", lambda a, b: b)


@pytest.mark.parametrize(
    "call",
    [
        lambda: MILL.remove_predakuten("がぎ゛", 0, WORD),
        lambda: MILL.remove_predakuten("がぎ゛", 0, PER_CHAR),
        lambda: MILL.add_dakuten("かあ", 0),
        lambda: MILL.add_dakuten("かあ", 0, "正濁点"),
    ],
)
def test_zero_chance_returns_the_text_without_drawing(draws, call):
    result = call()
    assert result in ("がぎ゛", "かあ")
    assert draws.calls == []


@pytest.mark.parametrize("mode", [WORD, PER_CHAR, ""])
@pytest.mark.parametrize(
    "text, dakuten_type, expected",
    [
        ("がっこう", "両方", "かっこう"),
        (VOICED, "両方", PLAIN),
        (VOICED, "正濁点", PLAIN),
        (VOICED, "偽濁点", VOICED),
        ("が" + MARK, "両方", "か" + MARK),  # voiced kana first; the mark then has nothing after it
        ("が" + MARK, "正濁点", "か" + MARK),
        ("が" + MARK, "偽濁点", "が"),
        ("あ" + MARK, "正濁点", "あ" + MARK),
        ("漢" + MARK, "偽濁点", "漢"),
        (MARK + MARK, "偽濁点", MARK),
        ("a" + MARK + "b", "両方", "ab"),
        ("ぱぴゔヴう\u3099ゞヾ", "両方", "ぱぴゔヴう\u3099ゞヾ"),  # not in the table; U+3099 is no mark
        ("がか" + MARK, "", "がか" + MARK),  # unknown type removes nothing
        ("", "両方", ""),
    ],
)
def test_removal_at_100(sure, text, mode, dakuten_type, expected):
    assert MILL.remove_predakuten(text, 100, mode, dakuten_type) == expected


def test_removal_default_type_is_both(sure):
    assert MILL.remove_predakuten("が" + "あ" + MARK, 100, WORD) == "かあ"
    assert MILL.remove_predakuten(text="ご", probability=100, mode=PER_CHAR) == "こ"


def test_word_mode_one_draw_decides_for_the_whole_text(draws):
    draws.randint(50)
    assert MILL.remove_predakuten("がぎ" + "あ" + MARK, 50, WORD) == "かきあ"
    draws.randint(51)
    assert MILL.remove_predakuten("がぎ", 50, WORD) == "がぎ"
    # The draw is made even when nothing could be removed.
    draws.randint(1)
    assert MILL.remove_predakuten("あい", 50, WORD, "") == "あい"
    assert draws.of("randint") == [MAX] * 3


def test_per_character_mode_draws_once_per_removable_voicing(draws):
    # が (removed), か゛ (kept, the mark is written back), あ (no draw), ぎ (removed)
    draws.randint(50, 51, 1)
    assert MILL.remove_predakuten("がか" + MARK + "あぎ", 50, PER_CHAR) == "かか" + MARK + "あき"
    assert draws.of("randint") == [MAX] * 3
    assert draws.left == {}


def test_negative_chance_changes_nothing_but_still_draws(draws):
    draws.always("randint", 1)
    assert MILL.remove_predakuten("がぎ" + "あ" + MARK, -5, WORD) == "がぎあ" + MARK
    assert len(draws.calls) == 1
    assert MILL.remove_predakuten("がぎ" + "あ" + MARK, -5, PER_CHAR) == "がぎあ" + MARK
    assert len(draws.calls) == 1 + 3
    assert MILL.add_dakuten("かあ漢", -5) == "かあ漢"
    assert len(draws.calls) == 1 + 3 + 2


@pytest.mark.parametrize(
    "text, dakuten_type, expected",
    [
        (PLAIN, "偽濁点を含む", VOICED),
        (PLAIN, "正濁点", VOICED),
        ("は", "偽濁点を含む", "ば"),
        ("あ", "偽濁点を含む", "あ" + MARK),
        ("が", "偽濁点を含む", "が" + MARK),
        ("ぱ", "偽濁点を含む", "ぱ" + MARK),
        ("ゔ", "偽濁点を含む", "ゔ" + MARK),
        ("ン", "偽濁点を含む", "ン" + MARK),
        # the bounds of the two kana ranges
        ("ぁんァヶ", "偽濁点を含む", "ぁ" + MARK + "ん" + MARK + "ァ" + MARK + "ヶ" + MARK),
        ("ヴ", "", "ヴ" + MARK),  # any type but 正濁点 adds marks
        ("あ" + MARK, "偽濁点を含む", "あ" + MARK + MARK),
        ("あがぱン", "正濁点", "あがぱン"),
        ("", "偽濁点を含む", ""),
    ],
)
def test_addition_at_100(sure, text, dakuten_type, expected):
    assert MILL.add_dakuten(text, 100, dakuten_type) == expected


def test_addition_default_type_includes_marks(sure):
    assert MILL.add_dakuten("かあ", 100) == "が" + "あ" + MARK


def test_addition_leaves_non_kana_alone_without_drawing(draws):
    text = "ーゖゕ" + MARK + "\u309c\u3099漢1Aゝゞヽヾ・ヷヺｶ"
    assert MILL.add_dakuten(text, 100) == text
    assert draws.calls == []


def test_addition_marks_exactly_the_kana_of_the_two_blocks(sure):
    block = [chr(c) for c in range(0x3040, 0x3100)]
    changed = [c for c in block if MILL.add_dakuten(c, 100) != c]
    assert changed == [c for c in block if "ぁ" <= c <= "ん" or "ァ" <= c <= "ヶ" or c in "ゔヴ"]


def test_addition_draws_once_per_kana_in_order(draws):
    # か fails, あ succeeds, 漢 draws nothing, き succeeds, い under 正濁点 draws but cannot change
    draws.randint(51, 50, 50)
    assert MILL.add_dakuten("かあ漢き", 50) == "かあ" + MARK + "漢ぎ"
    draws.randint(1)
    assert MILL.add_dakuten("い", 50, "正濁点") == "い"
    assert draws.of("randint") == [MAX] * 4
    assert draws.left == {}


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda: MILL.remove_predakuten(None, 100, WORD), "text"),
        (lambda: MILL.remove_predakuten("が", "100", WORD), "probability"),
        (lambda: MILL.remove_predakuten("が", 100, None), "mode"),
        (lambda: MILL.add_dakuten(b"ka", 100), "text"),
        (lambda: MILL.add_dakuten("か", 100, 3), "dakuten_type"),
    ],
)
def test_wrong_argument_types_are_refused(call, argument):
    with pytest.raises(TypeError, match=f"Argument '{argument}' has incorrect type"):
        call()


def test_a_float_chance_is_truncated(sure):
    assert MILL.add_dakuten("か", 100.9) == "が"
    assert MILL.add_dakuten("か", 0.5) == "か"  # int(0.5) == 0: no draw
