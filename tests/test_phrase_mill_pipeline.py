"""The generation chain ① to ⑬, the first-kana repetition, and every keyword
reaching the step that uses it (the probes of phrase_mill_support.py)."""
import inspect

import pytest

import phrase_mill
from phrase_mill_support import PROBE_RULES, PROBES, STILL, engine_parameters, probe_outcome, script_probe
from phrase_mill_support import files, script  # noqa: F401  (fixtures)
from fakes import entry

QUIET = dict(min_val=1, max_val=1, separator="、", sep_min=1, sep_max=1, vowel_min=0, vowel_max=0,
             char_type="original", vowel_char_type="hiragana", repeat_probability=0, repeat_separator="")


def gen(mill, **changes):
    return mill.generate_babblory(**{**QUIET, **changes})


def rows_unchanged(steps, rows):
    return all(steps[r]["before"] == steps[r]["after"] for r in rows)


@pytest.fixture
def mill(files):
    return files.separators("、\n").library([entry("ねこ", 3, initial="ね", vowel="e", last_vowel="o")]).engine()


# ---- user errors ---------------------------------------------------------------------------

@pytest.mark.parametrize(
    "library, input_text, message",
    [
        ([entry("ねこ")], "、、 \n\u3000", "有効な単語が見つかりませんでした"),
        (None, "", "保存されたテキストがありません"),
        ([], "", "保存されたテキストがありません"),
        ("{broken", "", "テキストデータを読み込めません: texts.json: Expecting property name enclosed in double quotes: "
                        "line 1 column 2 (char 1)"),
        ({"text": "ねこ"}, "", "テキストデータを読み込めません: JSONの配列ではありません"),   # not an array
        ([entry("ねこ", star=0), entry("いぬ", star=0)], "", "有効な単語がありません（全て☆0です）"),
        ([entry("ゼロ", star=0), entry("", star=3)], "",                   # one pick of an empty text
         "有効な単語がありません（テキストデータの 2 件目「」のテキストが空です）"),
    ],
)
def test_user_errors(files, library, input_text, message):
    files.separators("、\n")
    if isinstance(library, str):
        files.texts.write_text(library, encoding="utf-8")
    elif library is not None:
        files.library(library)
    with pytest.raises(ValueError) as err:
        gen(files.engine(), input_text=input_text, min_val=1, max_val=1)
    assert str(err.value) == message


def test_undecodable_library_is_reported(files):
    files.texts.write_bytes(b"\xff\xfe[]")
    with pytest.raises(ValueError, match="^テキストデータを読み込めません: texts.json: 'utf-8' codec can't decode byte 0xff"):
        gen(files.engine())


# ---- word sourcing ---------------------------------------------------------------------------

def test_sequential_mode_keeps_every_word(mill, script):
    text, positions, steps = gen(mill, input_text="ねこ、いぬ、ねこ", input_mode="sequential", min_val=9, max_val=9,
                                 separator="/")
    assert text == "ねこ/いぬ/ねこ"
    assert steps[0] == {"output": "ねこ  いぬ  ねこ"}
    assert script.of("choice") == [] and ("randint", (9, 9), {}) not in script.calls


def test_random_mode_draws_count_then_words(mill, script):
    script.randint(5).choice("いぬ", "ねこ", "いぬ", "いぬ", "ねこ")
    text, _, steps = gen(mill, input_text="ねこ、いぬ", min_val=2, max_val=6, separator="")
    assert text == "いぬねこいぬいぬねこ"
    assert script.calls[0] == ("randint", (2, 6), {})
    assert script.names()[1:6] == ["choice"] * 5
    assert all(c[1][0] == ["ねこ", "いぬ"] for c in script.of("choice"))


def test_random_mode_count_zero_gives_no_words(mill, script):
    script.randint(0)
    text, positions, steps = gen(mill, input_text="ねこ", min_val=0, max_val=0)
    assert (text, positions) == ("", [])
    assert len(steps) == 14 and steps[13] == {"output": ""}


def test_placeholders_in_direct_input(files, script):
    m = files.separators("、\n").library([entry("かさ", 4, initial="か", vowel="a", last_vowel="a"),
                                         entry("ねこ", initial="ね", vowel="e", last_vowel="o")]).engine()
    text, positions, _ = gen(m, input_text="＄か、＄ぬ、ねこ｛２｝、〔〔２〕〕", input_mode="sequential", separator="|")
    assert text.split("|")[:4] == ["かさ", "", "ねこ", "ねこ"]
    assert positions[1] == {"start": 3, "length": 0, "index": 1}   # empty word keeps its place and separators
    assert len(positions) == 5


@pytest.mark.parametrize("count, placeholder_picks", [(1, 1), (0, 1), (-3, 1), (4, 4)])
def test_library_mode_picks(files, script, count, placeholder_picks):
    m = files.library([entry("かさ", star=2, initial="か"), "いぬ", entry("ねこ", star=0)]).engine()
    script.randint(count)
    text, positions, _ = gen(m, min_val=-5, max_val=5, separator="")
    assert len(script.of("choices")) == placeholder_picks
    assert len(positions) == placeholder_picks
    assert weights_of_all(script) == [[("かさ", 2), ("いぬ", 3)]] * placeholder_picks


def weights_of_all(script):
    return [list(zip(c[1][0], c[2]["weights"])) for c in script.of("choices")]


def test_library_mode_count_beyond_limit_is_refused(files):
    m = files.library([entry("かさ")]).engine()
    with pytest.raises(ValueError, match="繰り返し回数が多すぎます"):
        gen(m, min_val=101, max_val=101)
    assert len(gen(m, min_val=100, max_val=100)[1]) == 100


def test_library_is_read_on_every_call(files):
    m = files.library([entry("かさ")]).engine()
    assert gen(m)[0] == "かさ"
    files.library([entry("ねこ")])
    assert gen(m)[0] == "ねこ"


# ---- result shape ---------------------------------------------------------------------------------

def test_everything_off_leaves_every_step_unchanged(mill):
    text, positions, steps = gen(mill, input_text="ねこ、いぬ、とり", input_mode="sequential")
    assert text == "ねこ、いぬ、とり"
    assert positions == [{"start": 0, "length": 2, "index": 0}, {"start": 3, "length": 2, "index": 1},
                         {"start": 6, "length": 2, "index": 2}]
    assert [list(p) for p in positions] == [["start", "length", "index"]] * 3
    assert len(steps) == 14
    assert list(steps[0]) == ["output"] and list(steps[13]) == ["output"]
    assert all(list(steps[r]) == ["before", "after"] for r in range(1, 13))
    assert rows_unchanged(steps, [1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12])
    assert steps[1]["before"] == steps[0]["output"] == "ねこ  いぬ  とり"
    assert steps[10] == {"before": "ねこ  いぬ  とり", "after": text} and steps[13]["output"] == text


def test_one_word(mill):
    text, positions, _ = gen(mill, input_text="ねこねこ", separator_space_on_zero=True)
    assert (text, positions) == ("ねこねこ", [{"start": 0, "length": 4, "index": 0}])


@pytest.mark.parametrize(
    "settings, joined",
    [
        (dict(separator_probability=0, separator_space_on_zero=True), "あい う え"),
        (dict(separator_probability=0), "あいうえ"),
        (dict(separator="ー", sep_min=3, sep_max=3, separator_add_space=True), "あいーーー うーーー え"),
        (dict(separator="", separator_space_on_zero=True), "あいうえ"),
        (dict(separator="", separator_add_space=True), "あい う え"),
        (dict(separator="・", sep_min=0, sep_max=0), "あいうえ"),
    ],
)
def test_separators(mill, settings, joined):
    text, positions, _ = gen(mill, input_text="あい、う、え", input_mode="sequential", **settings)
    assert text == joined
    for p, word in zip(positions, ["あい", "う", "え"]):
        assert text[p["start"]:p["start"] + p["length"]] == word


def test_huge_separator_counts(mill):
    words = dict(input_text="あ、い", input_mode="sequential")
    assert gen(mill, separator="", sep_min=10**15, sep_max=10**15, **words)[0] == "あい"
    with pytest.raises(MemoryError):
        gen(mill, separator="ー", sep_min=2**62, sep_max=2**62, **words)


def test_huge_word_length_limit_keeps_words_whole(mill):
    assert gen(mill, input_text="ねこです", word_length_limit=10**30)[0] == "ねこです"


def test_null_library_element_in_direct_input_is_named(files):
    m = files.separators("、\n").library([None]).engine()
    with pytest.raises(ValueError, match="^テキストデータの 1 件目「null」は文字列でもオブジェクトでもありません$"):
        gen(m, input_text="〔２〕、ねこ", input_mode="sequential", separator="|")


def test_separator_draws(mill, script):
    script.randint(50, 2, 51)   # gap 1: test 50 <= 50 then count 2; gap 2: test 51 fails
    text, _, _ = gen(mill, input_text="あ、い、う", input_mode="sequential", separator="ー", sep_min=1, sep_max=3,
                     separator_probability=50)
    assert text == "あーーいう"
    assert [c[1] for c in script.calls] == [(1, 100), (1, 3), (1, 100)]


# ---- steps ----------------------------------------------------------------------------------------

def test_word_steps_and_whole_text_steps(files):
    m = (files.separators("、\n").replacements("＃主人公A＃,たろうくん\nねこ,ネコ,1\n")
         .library([entry("ねこ")]).engine())
    text, positions, steps = gen(m, input_text="ねこ、＃主人公A＃", input_mode="sequential",
                                 replacement_enabled=True, replacement_pre_enabled=False,
                                 replacement_full_enabled=True)
    assert steps[2]["before"] == steps[2]["after"]
    assert steps[11] == {"before": "ねこ、＃主人公A＃", "after": "ネコ、たろうくん"}
    assert text == "ネコ、たろうくん"
    assert positions[1] == {"start": 3, "length": 6, "index": 1}   # offsets of the joined text


def test_replacement_in_words_and_truncation(files):
    m = files.separators("、\n").replacements("ねこ,ネコ\n").library([]).engine()
    _, _, steps = gen(m, input_text="ねこです、いぬです", input_mode="sequential", replacement_enabled=True,
                      word_length_limit=3)
    assert steps[2] == {"before": "ねこです  いぬです", "after": "ネコです  いぬです"}
    assert steps[3] == {"before": "ネコです  いぬです", "after": "ネコで  いぬで"}


def test_master_switch_turns_both_replacements_off(files):
    m = files.separators("、\n").replacements("ね,X\n").library([]).engine()
    text, _, _ = gen(m, input_text="ねこ", replacement_enabled=False, replacement_full_enabled=True)
    assert text == "ねこ"


@pytest.mark.parametrize("mode, word_row_changes, whole_row_changes", [("単語のみ", True, False),
                                                                         ("全体", False, True),
                                                                         ("ほか", False, False)])
def test_dakuten_mode(mill, mode, word_row_changes, whole_row_changes):
    _, _, steps = gen(mill, input_text="かきくけこ", dakuten_probability=100, dakuten_type="正濁点",
                      dakuten_mode=mode)
    assert (steps[5]["before"] != steps[5]["after"]) == word_row_changes
    assert (steps[12]["before"] != steps[12]["after"]) == whole_row_changes


def test_character_type(mill):
    _, _, steps = gen(mill, input_text="ねこ", char_type="katakana")
    assert steps[6] == {"before": "ねこ", "after": "ネコ"}


# ---- trailing vowels ---------------------------------------------------------------------------------

@pytest.mark.parametrize("boost, base, final", [(200, 2, 4), (150, 1, 1), (300, 2, 6), (100, 3, 3), (150, 3, 4)])
def test_last_word_boost(mill, script, boost, base, final):
    script.randint_for((1, 9), base, base)   # base pass: vowel count of each word
    _, _, steps = gen(mill, input_text="かた、まな", input_mode="sequential", vowel_min=1, vowel_max=9,
                      vowel_last_boost=boost, separator="")
    assert steps[7]["after"] == f"かた{'あ' * base}  まな{'あ' * base}"
    assert steps[8]["after"] == f"かた{'あ' * base}  まな{'あ' * final}"


def test_vowel_replacement(mill, script):
    _, _, steps = gen(mill, input_text="かた", vowel_min=2, vowel_max=2, vowel_replace_char="ーx",
                      vowel_replace_probability=100)
    assert steps[8] == {"before": "かたああ", "after": "かたーー"}

    def draws(**settings):
        script.calls.clear()
        _, _, steps = gen(mill, input_text="かた", vowel_min=2, vowel_max=2, **settings)
        return len(script.calls), steps[8]["after"]

    plain = draws()
    assert draws(vowel_replace_char="ー", vowel_replace_probability=0) == plain
    assert draws(vowel_replace_char="", vowel_replace_probability=50) == plain
    assert draws(vowel_replace_char="ー", vowel_replace_probability=50)[0] == plain[0] + 2


def test_skip_non_kana_word_without_reading_is_unchanged(mill):
    _, _, steps = gen(mill, input_text="！？", vowel_min=2, vowel_max=2, skip_non_kana=True)
    assert steps[7]["before"] == steps[7]["after"] == steps[8]["after"] == "！？"


def test_library_last_vowel_hint(files):
    # A stored last vowel that differs from the reading shows that the hint is used.
    m = files.separators("、\n").library([entry("かた", last_vowel="o"), entry("かた", last_vowel="e"),
                                          "まな"]).engine()
    _, _, steps = gen(m, input_text="かた、かたい、まな", input_mode="sequential", vowel_min=1, vowel_max=1)
    assert steps[7]["after"] == "かたえ  かたいい  まなあ"


def test_hint_follows_the_word_after_the_word_steps(files):
    m = files.separators("、\n").replacements("かた,かな\n").library([entry("かな", last_vowel="o")]).engine()
    _, _, steps = gen(m, input_text="かた", vowel_min=1, vowel_max=1, replacement_enabled=True)
    assert steps[7]["after"] == "かなお"


# ---- first-kana repetition -----------------------------------------------------------------------------

@pytest.mark.parametrize("word, result", [("ねこ", "ね、ねこ"), ("ネコ", "ね、ネコ"), ("★ねこ", "★、★ねこ"),
                                          ("今日", "き、今日"), ("", "")])
def test_apply_first_char_repeat(mill, script, word, result):
    assert mill.apply_first_char_repeat(word, 100, "、") == result
    assert len(script.calls) == (1 if word else 0)


def test_apply_first_char_repeat_draws(mill, script):
    assert mill.apply_first_char_repeat("ねこ", 0, "、") == "ねこ" and script.calls == []
    script.randint(31, 30)
    assert mill.apply_first_char_repeat(word="ねこ", repeat_probability=30, repeat_separator="") == "ねこ"
    assert mill.apply_first_char_repeat("ねこ", 30, "") == "ねねこ"
    with pytest.raises(TypeError):
        mill.apply_first_char_repeat("ねこ", 30)


def test_repetition_step_reads_the_word_after_vowels(mill):
    _, _, steps = gen(mill, input_text="ねこ", repeat_probability=100, repeat_separator="-")
    assert steps[9] == {"before": "ねこ", "after": "ね-ねこ"}


# ---- arguments --------------------------------------------------------------------------------------

def test_all_46_positional_arguments(mill):
    args = [1, 1, "、", 1, 1, 0, 0, "original", "hiragana", 0, "", 0, False, False, False, False, "ねこ",
            "random", 0, 100, False, True, False, 0, "単語のみ", "偽濁点を含む", "", 0, 0, 100, False, 0, "単語判定",
            "両方", 50, 50, 0, 0, 0, 0, 0, 0, "", 0, 0, False]
    assert len(args) == 46
    assert mill.generate_babblory(*args)[0] == "ねこ"
    with pytest.raises(TypeError):                      # one more than the engine takes
        mill.generate_babblory(*args, *[False] * (len(engine_parameters()) - len(args) + 1))
    with pytest.raises(TypeError):
        mill.generate_babblory(*args[:10])
    assert mill.generate_babblory(*args[:11], input_text="いぬ")[0] == "いぬ"


@pytest.mark.parametrize("probe", PROBES)
def test_each_keyword_reaches_the_step_that_uses_it(files, draws, probe):
    mill = files.separators("、\n").replacements(PROBE_RULES).library([]).engine()
    script_probe(draws, probe)
    result = mill.generate_babblory(**probe.all_settings())
    assert probe_outcome(result, draws) == (probe.text, probe.changed, probe.bounds)


def test_every_keyword_is_probed_at_a_value_no_other_keyword_holds():
    names = engine_parameters()
    assert list(STILL) == names
    assert [k for k, v in STILL.items() if v is inspect.Parameter.empty] == []   # every one given a value
    assert {k for p in PROBES for k in p.values[0].probed} == set(names)
    for param in PROBES:
        settings = param.values[0].all_settings()
        for k in param.values[0].probed:
            value = settings[k]
            if isinstance(value, bool):
                continue     # a flag is shown by a probe with it off
            assert [o for o, v in settings.items() if o != k and v == value and not isinstance(v, bool)] == [], \
                (param.id, k)
