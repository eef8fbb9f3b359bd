"""Random settings, direct input and small libraries: generate_babblory either
returns a well-formed result or raises a user error (ValueError) with its own message."""
import json
import os
import tempfile

from hypothesis import HealthCheck, given, settings, strategies as st

import phrase_mill

WORDS = ["ねこ", "かさ", "キャット", "がっこう", "ぱんだ", "ー", "！？", "今日", "ゔぁ", "ab", "っ", "ん", "", " "]
TOKENS = WORDS + ["＄か", "＄ね", "＄＄あ", "＄？き", "＄？？", "＄", "＄＄", "＄？", "＄？！", "◇３", "◇0", "〔３〕", "〔〔２〕〕",
                  "｛２｝", "｛｛３｝｝", "〔0〕", "＃主人公A＃", "＃性器名B＃", "、", "。", " ", "\n", "\r\n", "\u3000"]
STARS = [0, 1, 2, 3, 4, 5, -1, 7, 2.5, None, "3", True]

texts = st.lists(st.sampled_from(WORDS), min_size=1, max_size=3).map("".join)
entries = st.one_of(
    texts,                                                     # bare string
    st.fixed_dictionaries({}, optional={
        "text": texts, "initial": st.sampled_from(["か", "ね", "き", None, "x"]),
        "vowel": st.sampled_from(["a", "e", "i", None, "tsu"]), "last_vowel": st.sampled_from(["", "a", "o", "n", "tsu"]),
        "star": st.sampled_from(STARS)}),
    st.sampled_from([5, None, ["x"]]),
)
library = st.one_of(st.lists(entries, min_size=1, max_size=6), st.lists(entries, max_size=6), st.just("broken"),
                    st.just(None))
direct_input = st.one_of(st.lists(st.sampled_from(TOKENS), min_size=1, max_size=8).map("".join), st.just(""))
percent = st.one_of(st.integers(0, 100), st.just(-5))
small = st.integers(0, 3)


@st.composite
def generation(draw):
    lo = draw(st.integers(0, 4))
    sep_lo = draw(small)
    v_lo = draw(small)
    return dict(
        min_val=lo, max_val=lo + draw(small), separator=draw(st.sampled_from(["、", "", "ー", "!!"])),
        sep_min=sep_lo, sep_max=sep_lo + draw(small), vowel_min=v_lo, vowel_max=v_lo + draw(small),
        char_type=draw(st.sampled_from(["original", "hiragana", "katakana", "complete_random", "word_random", "?"])),
        vowel_char_type=draw(st.sampled_from(["original", "hiragana", "katakana", "random", "?"])),
        repeat_probability=draw(percent), repeat_separator=draw(st.sampled_from(["", "、", "…"])),
        small_vowel_probability=draw(percent), complete_random=draw(st.booleans()), word_random=draw(st.booleans()),
        skip_non_kana=draw(st.booleans()), separator_space_on_zero=draw(st.booleans()),
        input_text=draw(direct_input), input_mode=draw(st.sampled_from(["random", "sequential"])),
        word_length_limit=draw(st.integers(0, 4)), vowel_last_boost=draw(st.sampled_from([100, 150, 200, 1000, 50])),
        replacement_enabled=draw(st.booleans()), replacement_pre_enabled=draw(st.booleans()),
        replacement_full_enabled=draw(st.booleans()), dakuten_probability=draw(percent),
        dakuten_mode=draw(st.sampled_from(["単語のみ", "全体", "?"])),
        dakuten_type=draw(st.sampled_from(["偽濁点を含む", "正濁点", "?"])),
        vowel_replace_char=draw(st.sampled_from(["", "ー", "★☆"])), vowel_replace_probability=draw(percent),
        vowel_tsu_add_probability=draw(percent), separator_probability=draw(percent),
        separator_add_space=draw(st.booleans()), predakuten_removal_probability=draw(percent),
        predakuten_removal_mode=draw(st.sampled_from(["単語判定", "文字判定", "?"])),
        predakuten_removal_type=draw(st.sampled_from(["両方", "正濁点", "偽濁点", "?"])),
        char_random_probability=draw(percent), vowel_random_probability=draw(percent),
        nakawari_vowel_prob=draw(percent), nakawari_douon_prob=draw(percent), nakawari_small_prob=draw(percent),
        nakawari_katakana_prob=draw(percent), nakawari_tsu_prob=draw(percent), nakawari_kigou_prob=draw(percent),
        nakawari_kigou_char=draw(st.sampled_from(["", "♪", "・・"])), nakawari_limit_min=draw(st.shared(small, key="nk")),
        nakawari_limit_max=draw(st.shared(small, key="nk")) + draw(small), vowel_skip_tsu=draw(st.booleans()),
    )


NAMED_ERRORS = (ValueError,)   # odd library entries included: each is a user error naming it


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(generation(), library, st.sampled_from(["、\n。\n", "# c\n \n", ""]),
       st.sampled_from(["", "ね,ネ\nか,が,1,50\n＃主人公A＃,たろう\n", "a\n,x\n"]))
def test_generation_is_well_formed_or_a_named_error(args, lib, split_chars, rules):
    with tempfile.TemporaryDirectory() as folder:
        paths = [os.path.join(folder, name) for name in ("texts.json", "split_chars.txt", "replacements.txt")]
        if lib == "broken":
            open(paths[0], "w", encoding="utf-8").write("[{")
        elif lib is not None:
            open(paths[0], "w", encoding="utf-8").write(json.dumps(lib, ensure_ascii=False))
        open(paths[1], "w", encoding="utf-8").write(split_chars)
        open(paths[2], "w", encoding="utf-8").write(rules)
        mill = phrase_mill.PhraseMill(*paths)
        try:
            text, positions, steps = mill.generate_babblory(**args)
        except NAMED_ERRORS:
            return
    assert isinstance(text, str)
    assert len(steps) == 14
    assert list(steps[0]) == ["output"] and list(steps[13]) == ["output"] and steps[13]["output"] == text
    joined = steps[10]["after"]
    assert [p["index"] for p in positions] == list(range(len(positions)))
    end = 0
    for p in positions:
        assert end <= p["start"] and p["length"] >= 0 and p["start"] + p["length"] <= len(joined)
        end = p["start"] + p["length"]
    assert "  ".join(joined[p["start"]:p["start"] + p["length"]] for p in positions) == steps[10]["before"]
