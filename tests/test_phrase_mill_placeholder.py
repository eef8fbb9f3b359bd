"""The placeholder notation: kinds, minimum star, repeat suffixes, the
search normalisation and the star-weighted draw."""
import re

import pytest

import phrase_mill
from phrase_mill_support import files, script  # noqa: F401  (fixtures)
from fakes import entry

LIB = [
    entry("かき", 1, initial="か", vowel="a", last_vowel="i"),
    entry("かさ", 4, initial="か", vowel="a", last_vowel="a"),
    entry("きゃく", 3, initial="き", vowel="i", last_vowel="u"),
    entry("ねこ", 5, initial="ね", vowel="e", last_vowel="o"),
    entry("ゼロ", 0, initial="ぜ", vowel="e", last_vowel="o"),
]


@pytest.fixture
def mill(files):
    return files.engine()


def weights_of(call):
    name, args, kwargs = call
    assert name == "choices" and kwargs.get("k") == 1
    return list(zip(args[0], kwargs["weights"]))


# ---- notation parse, compared with Python's re -------------------------------------

def reference_parse(word):
    """The suffix and minimum-star parse written with Python's re."""
    counts = {"mc": 1, "mr": 1, "c": 1, "r": 1}
    for key, pattern in [("mc", r"〔〔(\d+)〕〕$"), ("mr", r"〔(\d+)〕$"), ("c", r"｛｛(\d+)｝｝$"), ("r", r"｛(\d+)｝$")]:
        m = re.search(pattern, word)
        if m:
            counts[key] = int(m.group(1))
            word = word[: m.start()]
            break
    m = re.search(r"◇(\d)$", word)
    if m:
        word = word[: m.start()]
    if counts["mr"] > 1:
        return [word] * counts["mr"]
    if counts["mc"] > 1:
        return word * counts["mc"]
    if counts["c"] > 1:
        return word * counts["c"]
    if counts["r"] > 1:
        return [word] * counts["r"]
    return word


@pytest.mark.parametrize(
    "word",
    ["ねこ｛３｝", "ねこ｛3｝", "ねこ｛｛３｝｝", "ねこ〔２〕", "ねこ〔〔２〕〕", "ねこ◇２", "ねこ◇12", "ねこ◇２〔３〕",
     "ねこ〔３〕◇２", "ねこ｛２｝〔３〕", "ねこ〔〔３〕", "ねこ〔３〕〕", "ねこ｛１｝", "ねこ〔０〕", "ねこ〔0003〕",
     "ねこ｛３｝\n", "ねこ◇２\n", "ねこ\n｛２｝", "ねこ｛３｝x", "〔〕", "ねこ｛｝", "ね〔1〔2〕", "ねこ｛٣｝",
     "ねこ◇◇２", "ねこ◇", "ねこ｛３}", "ねこ{3}", "〔〔2〕〕〔〔2〕〕", "ねこ〔〔１０〕〕"],
)
def test_suffix_parse_matches_python_re(mill, word):
    assert mill.process_placeholder(word, []) == reference_parse(word)


@pytest.mark.parametrize(
    "word, result",
    [("ねこ｛３｝", ["ねこ"] * 3), ("ねこ｛｛３｝｝", "ねこねこねこ"), ("ねこ〔〔２〕〕", "ねこねこ"), ("ねこ◇９", "ねこ"),
     ("ねこ", "ねこ"), ("＄", ""), ("＄＄", ""), ("＄？", ""), ("＄か〔３〕", ""), ("＄か｛｛２｝｝", "")],
)
def test_words_without_candidates(mill, word, result, script):
    assert mill.process_placeholder(word, []) == result
    assert script.calls == []


# ---- repeat limit ------------------------------------------------------------------------

@pytest.mark.parametrize("word", ["＄？？〔101〕", "ねこ｛｛999999999｝｝", "ねこ｛１０１｝", "〔〔" + "9" * 5000 + "〕〕",
                                  "＄？？〔99999999〕"])
def test_repeat_count_above_limit_is_refused(mill, word, script):
    with pytest.raises(ValueError, match=r"^繰り返し回数が多すぎます（100回まで）: "):
        mill.process_placeholder(word, LIB)
    assert script.calls == []


def test_repeat_count_at_limit_works(mill):
    assert mill.process_placeholder("ねこ｛｛100｝｝", []) == "ねこ" * 100
    assert mill.process_placeholder("ねこ〔０１００〕", []) == ["ねこ"] * 100
    picks = mill.process_placeholder("＄？？〔100〕", LIB)
    assert len(picks) == 100 and set(picks) <= {"かき", "かさ", "きゃく", "ねこ"}


# ---- kinds and candidates ---------------------------------------------------------------------

@pytest.mark.parametrize(
    "word, candidates",
    [
        ("＄か", [("かき", 1), ("かさ", 4)]),
        ("＄き", [("きゃく", 3)]),
        ("＄＄あいう", [("かき", 1), ("かさ", 4)]),            # vowel of the first sound: a
        ("＄＄ね", [("ねこ", 5)]),
        ("＄？？", [("かき", 1), ("かさ", 4), ("きゃく", 3), ("ねこ", 5)]),
        ("＄？？はや", [("かき", 1), ("かさ", 4), ("きゃく", 3), ("ねこ", 5)]),
        ("", [("かき", 1), ("かさ", 4), ("きゃく", 3), ("ねこ", 5)]),
        ("＄？きや", [("きゃく", 3)]),                          # small kana folded
        ("＄？！？", [("かき", 1), ("かさ", 4), ("きゃく", 3), ("ねこ", 5)]),
        ("＄？か", [("かき", 1), ("かさ", 4)]),
        ("◇４", [("かさ", 4), ("ねこ", 5)]),
        ("＄か◇２", [("かさ", 4)]),
        ("◇０", [("かき", 1), ("かさ", 4), ("きゃく", 3), ("ねこ", 5), ("ゼロ", 0)]),
    ],
)
def test_candidates_and_weights(mill, script, word, candidates):
    script.choices(lambda pop, weights, k: [pop[-1]])
    assert mill.process_placeholder(word, LIB) == candidates[-1][0]
    assert len(script.calls) == 1
    assert weights_of(script.calls[0]) == candidates


@pytest.mark.parametrize("word", ["＄かき", "＄カ", "＄ぬ", "＄？ハヤ", "＄？キャ", "＄＄ー", "◇６", "＄？？◇９"])
def test_nothing_matches(mill, script, word):
    assert mill.process_placeholder(word, LIB) == ""
    assert script.calls == []


def test_bare_strings_count_as_star_three_and_are_read_at_pick_time(mill, script):
    lib = ["かめ", entry("かき", 4, initial="か", vowel="a", last_vowel="i"), "いぬ"]
    assert mill.process_placeholder("＄？？◇３", lib) in {"かめ", "かき", "いぬ"}
    assert weights_of(script.calls[-1]) == [("かめ", 3), ("かき", 4), ("いぬ", 3)]
    assert mill.process_placeholder("＄？？◇４", lib) == "かき"
    assert mill.process_placeholder("＄か", lib) in {"かめ", "かき"}
    assert weights_of(script.calls[-1]) == [("かめ", 3), ("かき", 4)]
    assert mill.process_placeholder("＄＄い", lib) == "いぬ"
    assert mill.process_placeholder("＄？ぬ", lib) == "いぬ"


def test_missing_keys_in_entries(mill, script):
    lib = [{"text": "かき"}, {"text": "ねこ", "initial": "ね"}]
    assert mill.process_placeholder("＄ね", lib) == "ねこ"
    assert weights_of(script.calls[-1]) == [("ねこ", 3)]
    with pytest.raises(ValueError, match="^テキストデータの 1 件目「{\"star\": 3}」にテキスト（text）がありません$"):
        mill.process_placeholder("＄？？", [{"star": 3}])
    assert mill.process_placeholder("＄？か", [{"star": 3}]) == ""   # searched as "": no candidate


def test_star_zero_only(mill):
    lib = [entry("かき", star=0, initial="か"), entry("かさ", star=2, initial="か")]
    with pytest.raises(ValueError):
        mill.process_placeholder("＄か◇０", lib[:1])
    assert {mill.process_placeholder("＄か◇０", lib) for _ in range(20)} == {"かさ"}


@pytest.mark.parametrize(
    "lib, message",
    [pytest.param([entry("x", star=None)], "テキストデータの 1 件目「x」の☆（null）が数値ではありません", id="null-star"),
     pytest.param([entry("x", star="5")], "テキストデータの 1 件目「x」の☆（\"5\"）が数値ではありません", id="text-star"),
     pytest.param(["かさ", 5], "テキストデータの 2 件目「5」は文字列でもオブジェクトでもありません", id="number"),
     pytest.param([None], "テキストデータの 1 件目「null」は文字列でもオブジェクトでもありません", id="null")],
)
@pytest.mark.parametrize("word", ["＄か", "＄？？", "＄？？〔３〕", "＄？？〔〔３〕〕", "＄？？｛３｝", "＄？？｛｛３｝｝"])
def test_bad_elements_are_named_before_any_draw(mill, script, lib, message, word):
    with pytest.raises(ValueError) as err:
        mill.process_placeholder(word, lib)
    assert str(err.value) == message
    assert script.calls == []


def test_a_star_that_leaves_its_entry_while_compared_is_still_the_weight(mill, script):
    import weakref

    class Star:
        def __lt__(self, other):
            del element["star"]   # the entry held the only other reference
            return False

    element = {"text": "かさ", "star": Star()}
    star = weakref.ref(element["star"])
    script.choices(lambda pop, weights, k: [pop[0]])
    assert mill.process_placeholder("＄？？", [element]) == "かさ"
    assert star() is not None and weights_of(script.calls[0]) == [("かさ", star())]


def test_a_pick_that_yields_none_is_nothing_found(mill, script):
    script.choices([None])
    assert mill.process_placeholder("＄？？〔３〕", ["かさ"]) == ""
    assert script.names() == ["choices"]   # no further pick after it


# ---- draws ---------------------------------------------------------------------------------

def test_independent_picks_draw_once_each(mill, script):
    script.choices(["かさ"], ["ねこ"], ["かさ"])
    assert mill.process_placeholder("＄？？〔３〕", LIB) == ["かさ", "ねこ", "かさ"]
    script.calls.clear()
    script.choices(["かき"], ["ねこ"])
    assert mill.process_placeholder("〔〔２〕〕", LIB) == "かきねこ"
    assert script.names() == ["choices", "choices"]
    script.calls.clear()
    script.choices(["かさ"])
    assert mill.process_placeholder("＄か｛｛３｝｝", LIB) == "かさかさかさ"
    script.calls.clear()
    script.choices(["かさ"])
    assert mill.process_placeholder("＄か｛３｝", LIB) == ["かさ"] * 3
    assert script.names() == ["choices"]


@pytest.mark.parametrize("word", ["＄あ〔１〕", "＄あ〔０〕", "＄あ｛１｝"])
def test_count_one_or_zero_gives_a_string(mill, word):
    assert mill.process_placeholder(word, [entry("あさ", initial="あ")]) == "あさ"


def test_order_of_parts(mill):
    lib = [entry("あさ", star=3, initial="あ"), entry("あめ", star=1, initial="あ")]
    assert set(mill.process_placeholder("＄あ◇２〔３〕", lib)) == {"あさ"}
    for word in ["＄あ〔３〕◇２", "＄あ◇12", "＄あ｛２｝〔３〕"]:
        assert mill.process_placeholder(word, lib) == ""


def test_weighted_draw_uses_the_real_generator(mill):
    import random

    random.seed(7)
    lib = [entry("かき", star=1, initial="か"), entry("かさ", star=4, initial="か")]
    picks = [mill.process_placeholder("＄か", lib) for _ in range(2000)]
    assert 0.72 < picks.count("かさ") / 2000 < 0.88


def test_resolve_placeholder_once(mill, script):
    assert mill._resolve_placeholder_once("ねこ", LIB) == "ねこ"
    assert mill._resolve_placeholder_once("＄か", LIB, 5) is None
    assert mill._resolve_placeholder_once(word="＄か", saved_words=LIB, min_star=4) == "かさ"
    assert mill._resolve_placeholder_once("＄か〔３〕", LIB) is None  # suffixes are not parsed here
    with pytest.raises(TypeError):
        mill._resolve_placeholder_once("＄か")


# ---- search normalisation ----------------------------------------------------------------------

@pytest.mark.parametrize(
    "text, result",
    [("きゃっ、ぁ！", "きやつあ"), ("ヵヶゕゖ", "カケゕゖ"), ("人々", "人"), ("ＡＢＣ abc", "ＡＢＣabc"), ("〇〆", ""),
     ("ラーメン", "ラーメン"), ("が゛ぱ゜\u3099", "がぱ"), ("ヷｶ㐀豈", "㐀豈"), ("ゎヮ", "わワ")],
)
def test_normalize_for_search(text, result):
    assert phrase_mill._normalize_for_search(text) == result


def test_normalize_matches_the_module_tables():
    sample = "".join(chr(c) for c in list(range(0x20, 0x7F)) + list(range(0x3000, 0x3100)) + list(range(0xFF00, 0xFF70))
                     + [0x3400, 0x4DBF, 0x4DC0, 0x4E00, 0x9FFF, 0xA000, 0xF900, 0xFAFF, 0xFB00, 0x20BB7])
    expected = phrase_mill._SYMBOL_STRIP_RE.sub("", sample).translate(phrase_mill._SMALL_KANA_TABLE)
    assert phrase_mill._normalize_for_search(sample) == expected
