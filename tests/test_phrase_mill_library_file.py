"""Reading the line library file: whatever the file holds, a generation sees
exactly what Python's json.load makes of it (a leading byte-order mark is
refused as it refuses it, with how to mend the file); a missing file, or one holding only JSON's white
space, is an empty library; a file that cannot be read, is malformed or holds no array is
reported with the reason wherever the library is needed (library mode, a
placeholder) and counts as empty for the words that do not need it. An odd
entry works as the defaults say where they give it a value; one that cannot
be used is a user error that names it by position and the start of its text,
and so is a text picked that holds a lone surrogate."""
import json
import os

import pytest

from phrase_mill_support import files  # noqa: F401  (fixture)

ONE = dict(min_val=1, max_val=1, separator="", sep_min=1, sep_max=1, vowel_min=0, vowel_max=0,
           char_type="original", vowel_char_type="hiragana", repeat_probability=0, repeat_separator="")


def expected_pick(path):
    """What library mode yields for a one-line library, by Python's json:
    "empty", ("unreadable", reason) or the text picked."""
    raw = path.read_bytes()
    if not raw.strip(b" \t\r\n"):
        return "empty"
    if raw.startswith(b"\xef\xbb\xbf"):                   # json.loads refuses it too, with no hint of the cure
        return ("unreadable", f"{path.name} の先頭に BOM があります。BOM なしの UTF-8 で保存し直してください")
    try:
        value = json.loads(raw.decode("utf-8"))
    except OSError as e:
        return ("unreadable", str(e))
    except Exception as e:
        return ("unreadable", f"{path.name}: {e}")           # named, as the file named no line
    if not isinstance(value, list):
        return ("unreadable", "JSONの配列ではありません")
    if not value:
        return "empty"
    candidates = [e for e in value if not isinstance(e, dict) or e.get("star", 3) >= 1]
    assert len(candidates) == 1
    e = candidates[0]
    return e["text"] if isinstance(e, dict) else e


CASES = [
    b'[{"text": "\\u306d\\u3053", "star": 3}]',
    b'[{"text": "a\\"b\\\\c\\/d\\b\\f\\n\\r\\t", "star": 1}]',
    b'[{"text": "\\ud83d\\ude00\xf0\x9f\x98\x80", "star": 5}]',
    b'[{"te\\u0078t": "escaped key"}]',
    b'[{"text": "first", "text": "second"}]',
    b'[{"star": 0, "text": "zero"}, {"text": "one", "star": 1}]',
    b'[{"text": "x", "star": -1}, "bare"]',
    b' \r\n\t[ {"text" : "spaced" , "star":2 } ] \n',
    b'[{"text": "other keys", "n": [1, -2, {"a": [true, false, null]}], "f": 1.5e3, "s": "\\u00e9"}]',
    b'[{"text": "long number", "n": 123456789012345678901234567890}]',
    b'[{"text": "x", "initial": null, "vowel": null, "last_vowel": null}]',
    b'[{"text": "\x7f\xe2\x80\xa8 del and line separator"}]',
    # longer than the engine decodes at a time, characters of every length
    b'[{"text": "' + ("ねこéa😀" * 120).encode() + b'", "star": 2}]',
    # left to the interpreter, still valid
    b'[{"text": "lone \\ud800 surrogate"}]',
    b'[{"text": "float star", "star": 2.5}]',
    b'[{"text": "nan", "n": NaN, "m": -Infinity}]',
    b'[{"text": "upper hex \\u00C9"}]',
    b'[{"text": "deep", "n": ' + b"[" * 100 + b"]" * 100 + b"}]",
    b'["bare only"]',
    # malformed: an empty library
    b"",
    b"  ",
    b'\xef\xbb\xbf[{"text": "bom"}]',
    b'\xef\xbb\xbf \n',
    b'\xef\xbb\xbf\xef\xbb\xbf[{"text": "two marks"}]',
    "\u3000".encode(),
    "\u00a0[]".encode(),
    b'[{"text": "trailing comma"},]',
    b'[{"text": "ctrl \x01"}]',
    b'[{"text": "tab \t inside"}]',
    b"[{'text': 'single quotes'}]",
    b'[{"text": "x", "star": 01}]',
    b'[{"text": "x"}] extra',
    # a key spelled raw that the element before spelled with an escape
    b'[{"a\\nb": 1, "text": "x", "star": 0}, {"a\nb": 2, "text": "raw control character in a key"}]',
    b'[{"\\ud800": 1, "text": "x", "star": 0}, {"\xed\xa0\x80": 2, "text": "raw surrogate in a key"}]',
    b'[{"a\\"b": 1, "text": "x", "star": 0}, {"a"b": 2, "text": "raw quote in a key"}]',
    b'[{"text": "x"}',
    b'[{"text": "\xc0\x80 overlong"}]',
    b'[{"text": "\xed\xa0\x80 surrogate"}]',
    b'[{"text": "\xf5\x80\x80\x80 too high"}]',
    b'[{"text": "\xe3\x81 cut"}]',
    b'[{"text": "bad \\x escape"}]',
    b'[{"text": "short \\u12"}]',
    b'[{"text": "x", "n": 1.}]',
    b'[{"text": "x", "n": -}]',
    b'[{"text": "x", "n": ' + b"9" * 5000 + b"}]",
    b"[" * 100000 + b"]" * 100000,
    b'{"text": "an object"}',
    b'"a string"',
    b"[]",
]


@pytest.mark.parametrize("raw", CASES, ids=range(len(CASES)))
def test_library_file_is_read_as_python_reads_it(files, raw):
    files.texts.write_bytes(raw)
    expected = expected_pick(files.texts)
    m = files.engine()
    if expected == "empty":
        with pytest.raises(ValueError, match="^保存されたテキストがありません$"):
            m.generate_babblory(**ONE)
    elif expected[0] == "unreadable":
        with pytest.raises(ValueError) as error:
            m.generate_babblory(**ONE)
        assert str(error.value) == "テキストデータを読み込めません: " + expected[1]
    elif any(0xD800 <= ord(c) <= 0xDFFF for c in expected):
        # A lone surrogate can be neither shown nor saved: its line is named.
        with pytest.raises(ValueError, match="^テキストデータの 1 件目「.*」のテキストに UTF-8 で扱えない文字があります"
                                             "（texts.json を直してください）$"):
            m.generate_babblory(**ONE)
    else:
        text, _, steps = m.generate_babblory(**ONE)
        assert steps[0]["output"] == expected


def test_stored_fields_are_read(files, monkeypatch):
    import random

    raw = ('[{"text": "かさ", "initial": "\\u304b", "vowel": "a", "last_vowel": "o", "star": 2},'
           ' {"vowel": "a", "text": "きく", "initial": "き", "star": 4}, "かめ"]')
    files.separators("、\n").texts.write_text(raw, encoding="utf-8")
    seen = []
    monkeypatch.setattr(random, "choices", lambda pop, weights, k: seen.append(list(zip(pop, weights))) or [pop[0]])
    m = files.engine()
    text, _, steps = m.generate_babblory(**{**ONE, "input_text": "＄か、＄＄あ、＄？く", "input_mode": "sequential",
                                            "vowel_min": 1, "vowel_max": 1, "separator": "|"})
    assert seen == [[("かさ", 2), ("かめ", 3)], [("かさ", 2), ("きく", 4), ("かめ", 3)], [("きく", 4)]]
    assert steps[7]["after"] == "かさお  かさお  きくう"   # the stored last vowel "o" is used for かさ


def test_the_draw_sees_the_candidates_as_a_sequence_of_their_texts(files, monkeypatch):
    # random.choices indexes the population (from either end) and takes its
    # length; the texts of a file read directly are made as they are asked for.
    import random

    files.texts.write_text(json.dumps(["あ", {"text": "い", "star": 0}, {"text": "う", "star": 5}, "え"]),
                           encoding="utf-8")
    seen = []

    def choices(pop, weights, k):
        n = len(pop)
        seen.append(([pop[i] for i in range(n)], [pop[-i] for i in range(1, n + 1)], list(weights)))
        with pytest.raises(IndexError):
            pop[n]
        with pytest.raises(IndexError):
            pop[-n - 1]
        return [pop[-1]]

    monkeypatch.setattr(random, "choices", choices)
    text, _, steps = files.engine().generate_babblory(**ONE)
    assert seen == [(["あ", "う", "え"], ["え", "う", "あ"], [3, 5, 3])]
    assert steps[0]["output"] == "え"


def test_each_generation_sees_the_file_as_it_is_now(files, tmp_path):
    # Generating again from the same file uses what was read before only
    # while the file holds exactly the same bytes: a change of one character
    # (same size, same modification time), another file under the engine, a
    # file gone or unreadable are all seen.
    m = files.engine()

    def write(path, text):
        stat = path.stat() if path.exists() else None
        path.write_text(json.dumps([{"text": text, "star": 3}], ensure_ascii=False), encoding="utf-8")
        if stat:
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))

    def picked():
        return m.generate_babblory(**ONE)[2][0]["output"]

    write(files.texts, "かさ")
    assert picked() == "かさ"
    assert picked() == "かさ"
    write(files.texts, "かめ")
    assert picked() == "かめ"
    other = tmp_path / "other.json"
    write(other, "きく")
    m.json_file = str(other)
    assert picked() == "きく"
    m.json_file = str(files.texts)
    assert picked() == "かめ"
    files.texts.write_text("[1, ", encoding="utf-8")
    with pytest.raises(ValueError, match="^テキストデータを読み込めません: "):
        picked()
    files.texts.unlink()
    with pytest.raises(ValueError, match="^保存されたテキストがありません$"):
        picked()


def test_a_kept_draw_population_outlives_later_reads(files, monkeypatch):
    # A changed file is read into the buffers of the read before, unless
    # something still holds that read: here the population of a draw.
    import random

    kept = []
    monkeypatch.setattr(random, "choices", lambda pop, weights, k: kept.append(pop) or [pop[0]])
    m = files.engine()
    for text in ("かさ", "きくらげ", "ねこ"):
        files.texts.write_text(json.dumps([text, text + "だ"], ensure_ascii=False), encoding="utf-8")
        assert m.generate_babblory(**ONE)[2][0]["output"] == text
    assert [list(pop) for pop in kept] == [["かさ", "かさだ"], ["きくらげ", "きくらげだ"], ["ねこ", "ねこだ"]]


def test_a_missing_file_is_empty_and_a_directory_unreadable(files):
    m = files.engine()
    with pytest.raises(ValueError, match="^保存されたテキストがありません$"):
        m.generate_babblory(**ONE)
    files.texts.mkdir()
    with pytest.raises(ValueError, match="^テキストデータを読み込めません: texts.json はフォルダのため読み込めません$"):
        m.generate_babblory(**ONE)


@pytest.mark.parametrize(
    "input_text, output",
    [
        pytest.param("ねこ、いぬ", "ねこ  いぬ", id="plain-words"),
        pytest.param("ねこ｛２｝", "ねこ  ねこ", id="repeat-of-a-plain-word"),
        pytest.param("＄", "", id="head-without-a-kana-picks-nothing"),
        pytest.param("ねこ、＄い", None, id="initial"),
        pytest.param("＄＄あ", None, id="vowel"),
        pytest.param("＄？ね", None, id="contains"),
        pytest.param("いぬ、＄？？〔２〕", None, id="any-line"),
        pytest.param("◇３", None, id="minimum-star-alone"),
    ],
)
def test_unreadable_library_is_reported_only_where_a_word_needs_it(files, input_text, output):
    files.separators("、\n").texts.write_bytes(b'[{"text": "\xe3\x81\xad\xe3\x81\x93"')     # cut short
    m = files.engine()
    args = {**ONE, "input_text": input_text, "input_mode": "sequential"}
    if output is None:
        with pytest.raises(ValueError, match="^テキストデータを読み込めません: texts.json: Expecting ',' delimiter"):
            m.generate_babblory(**args)
    else:
        assert m.generate_babblory(**args)[2][0]["output"] == output


ALL_ON = dict(min_val=2, max_val=6, separator="、", sep_min=1, sep_max=2, vowel_min=0, vowel_max=3,
              char_type="katakana", vowel_char_type="random", repeat_probability=40, repeat_separator="・",
              small_vowel_probability=30, complete_random=False, word_random=True, skip_non_kana=True,
              separator_space_on_zero=True, word_length_limit=6, vowel_last_boost=200, replacement_enabled=True,
              replacement_full_enabled=True, dakuten_probability=30, vowel_replace_char="ー",
              vowel_replace_probability=30, vowel_tsu_add_probability=30, separator_probability=60,
              predakuten_removal_probability=30, nakawari_vowel_prob=30, nakawari_douon_prob=30,
              nakawari_tsu_prob=30, nakawari_kigou_prob=30, nakawari_kigou_char="♪", nakawari_limit_max=3)


@pytest.mark.parametrize("input_text", ["", "＄か、＄＄え、＄？こ、＄？？〔３〕、ねこ｛２｝、かさ、◇４"])
def test_direct_reading_and_json_load_give_the_same_generations(files, monkeypatch, input_text):
    import random

    lib = [{"text": "かさ", "initial": "か", "vowel": "a", "last_vowel": "o", "star": 2},
           {"text": "ねこ", "initial": "ね", "vowel": "e", "last_vowel": "", "star": 5},
           "こけし", {"text": "かさ", "initial": "か", "vowel": "a", "last_vowel": "e", "star": 1},
           {"star": 4, "text": "えき", "vowel": "e", "initial": "え"}, {"text": "ゼロ", "star": 0}]
    files.separators("、\n").replacements("か,が,1,50\n")
    loads = []
    real_loads = json.loads
    monkeypatch.setattr(json, "loads", lambda text, **kw: loads.append(1) or real_loads(text, **kw))

    def run(entries):
        files.library(entries)
        m = files.engine()
        out = []
        for seed in range(15):
            random.seed(seed)
            out.append(m.generate_babblory(**{**ALL_ON, "input_text": input_text}))
        return out

    direct = run(lib)
    assert loads == []
    # A float anywhere makes the file one for the interpreter to read.
    through_json = run([{**e, "pad": 0.5} if isinstance(e, dict) else e for e in lib])
    assert len(loads) == 15
    assert direct == through_json


# ---- odd entries -------------------------------------------------------------------------------
# Eleven lines of star 0 come first, so the odd element is the 12th and the
# only candidate of every pick.

PADDING = '{"text": "いぬ", "star": 0}, ' * 11


@pytest.mark.parametrize(
    "odd, input_text, message",
    [
        pytest.param('{"star": 3}', "", "テキストデータの 12 件目「{\"star\": 3}」にテキスト（text）がありません",
                     id="missing-text"),
        pytest.param('{"text": 5, "star": 3}', "", "テキストデータの 12 件目「{\"text\": 5, \"star\": …」のテキスト（5）"
                     "が文字列ではありません", id="number-text"),
        pytest.param('{"text": null}', "", "テキストデータの 12 件目「{\"text\": null}」のテキスト（null）が文字列ではありません",
                     id="null-text"),
        pytest.param('{"text": ["ねこ"]}', "＄？ね", "テキストデータの 12 件目「{\"text\": [\"ねこ\"]}」のテキスト（[\"ねこ\"]）"
                     "が文字列ではありません", id="list-text-searched"),
        pytest.param("12", "", "テキストデータの 12 件目「12」は文字列でもオブジェクトでもありません", id="bare-number"),
        pytest.param("null", "＄ね", "テキストデータの 12 件目「null」は文字列でもオブジェクトでもありません", id="bare-null"),
        pytest.param('["ねこ"]', "＄？？", "テキストデータの 12 件目「[\"ねこ\"]」は文字列でもオブジェクトでもありません",
                     id="bare-list"),
        pytest.param('{"text": "ねこ", "star": null}', "", "テキストデータの 12 件目「ねこ」の☆（null）が数値ではありません",
                     id="null-star"),
        pytest.param('{"text": "ねこ", "star": "4"}', "＄＄え", "テキストデータの 12 件目「ねこ」の☆（\"4\"）が数値ではありません",
                     id="text-star"),
        pytest.param('{"text": "ねこ", "star": NaN}', "", "テキストデータの 12 件目「ねこ」の☆（NaN）が有限の数ではありません",
                     id="nan-star"),
        pytest.param('{"text": "ねこ", "star": 1e400}', "＄？？", "テキストデータの 12 件目「ねこ」の☆（Infinity）が有限の数ではありません",
                     id="infinite-star"),
        pytest.param('{"text": "ねこ", "star": 1' + "0" * 400 + "}", "", "テキストデータの 12 件目「ねこ」の☆"
                     "（10000000000000000000…）が大きすぎます", id="huge-integer-star"),
        pytest.param('{"text": "ねこ", "star": 1e308}, {"text": "いぬ", "star": 1e308}', "",
                     "テキストデータの 13 件目「いぬ」の☆（1e+308）が大きすぎます", id="total-past-a-float"),
        pytest.param('{"text": ""}', "", "有効な単語がありません（テキストデータの 12 件目「」のテキストが空です）",
                     id="empty-text-picked-alone"),
        pytest.param('{"text": "あいうえおかきくけこさしすせそたちつてとな", "star": null}', "",
                     "テキストデータの 12 件目「あいうえおかきくけこさしすせそたちつてと…」の☆（null）が数値ではありません",
                     id="long-text-cut"),
        pytest.param('{"text": "\\ud800ねこ", "star": null}', "",
                     "テキストデータの 12 件目「\ufffdねこ」の☆（null）が数値ではありません", id="lone-surrogate-shown"),
    ],
)
def test_an_odd_entry_that_cannot_be_used_is_named(files, odd, input_text, message):
    files.separators("、\n").texts.write_text("[" + PADDING + odd + "]", encoding="utf-8")
    with pytest.raises(ValueError) as error:
        files.engine().generate_babblory(**{**ONE, "input_text": input_text, "input_mode": "sequential"})
    assert str(error.value) == message


@pytest.mark.parametrize(
    "odd, input_text, output",
    [
        pytest.param('{"text": "ねこ"}', "", "ねこ", id="missing-star-is-3"),
        pytest.param('"ねこ"', "＄？？◇３", "ねこ", id="bare-string-is-star-3"),
        pytest.param('{"star": 3}, "ねこ"', "＄？ね", "ねこ", id="missing-text-searched-as-empty"),
        pytest.param('{"star": 0}, {"text": null, "star": 1}, 5, "ねこ"', "＄？？◇４、ねこ", "  ねこ",
                     id="odd-lines-below-the-minimum-star-are-skipped"),
        pytest.param('{"text": "ねこ", "star": 2.5}, {"text": "いぬ", "star": true}', "＄？？◇２", "ねこ",
                     id="number-stars"),
        pytest.param('{"text": "ねこ", "star": -Infinity}, "いぬ"', "", "いぬ", id="negative-infinity-is-below"),
    ],
)
def test_odd_entries_that_can_be_used_work_as_defined(files, odd, input_text, output):
    files.separators("、\n").texts.write_text("[" + odd + "]", encoding="utf-8")
    _, _, steps = files.engine().generate_babblory(**{**ONE, "input_text": input_text, "input_mode": "sequential"})
    assert steps[0]["output"] == output
