"""Word splitting, library entries, the last vowel and truncation."""
import pytest

from phrase_mill_support import files  # noqa: F401  (fixture)


@pytest.mark.parametrize(
    "separators, text, words",
    [
        ("、\n。\n", "あ、い。う\n\n", ["あ", "い", "う"]),
        ("、\n。\n", "", []),
        ("、\n。\n", " 、。\n\u3000\t\r\n", []),
        (None, " あ \nい\r\n\nう ", ["あ", "い", "う"]),               # no file: line breaks only
        (".\n|\n", "a.b|c", ["a", "b", "c"]),                          # regex characters are literal
        ("、\n", "あ、、い", ["あ", "い"]),
        ("、\n、、\n", "あ、、い", ["あ", "い"]),                        # the earlier, shorter one wins
        ("、、\n、\n", "あ、、、い", ["あ", "い"]),                      # the longer one listed first wins
        ("ab\nb\n", "xabx", ["x", "x"]),
        ("、\n", "あ\rい", ["あ\rい"]),                                # a lone CR is no separator
        ("、\n", "ね こ、い ぬ", ["ね こ", "い ぬ"]),                    # inner blanks stay
        (" \n", "ね こ\u3000い", ["ね", "こ\u3000い"]),
    ],
)
def test_split_and_clean_text(files, separators, text, words):
    if separators is not None:
        files.separators(separators)
    assert files.engine().split_and_clean_text(text) == words


def test_split_matches_python_re_split(files):
    import re

    seps = ["、", "。。", "。", "\u3000", "＄"]
    files.separators("\n".join(seps) + "\n")
    pattern = "|".join(re.escape(s) for s in seps + ["\n", "\r\n"])
    m = files.engine()
    for text in ["a。。。b", "＄か、＄？？。\r\nい", "\u3000\u3000x\r\n\ry", "。", "ab"]:
        expected = [w.strip() for w in re.split(pattern, text) if w.strip()]
        assert m.split_and_clean_text(text) == expected, text


@pytest.mark.parametrize(
    "word, initial, vowel, last_vowel",
    [
        ("ねこ", "ね", "e", "o"),
        ("ヴァイオリン", "う", "u", "n"),        # ゔ becomes う
        ("ゔぁ", "う", "u", "a"),
        ("「ねこ」", None, None, ""),            # no reading at the start, last character a symbol
        ("ーねこ", None, None, "o"),             # last vowel still worked out
        ("やったっ", "や", "a", "tsu"),
        ("ヤッタッ", "や", "a", "tsu"),
        ("らーめんー", "ら", "a", ""),
        ("っす", "っ", None, "u"),
    ],
)
def test_create_word_entry(files, word, initial, vowel, last_vowel):
    e = files.engine().create_word_entry(word)
    assert list(e) == ["text", "initial", "vowel", "last_vowel", "star"]
    assert e == {"text": word, "initial": initial, "vowel": vowel, "last_vowel": last_vowel, "star": 3}
    assert e["text"] is word


def test_create_word_entry_refuses_non_text(files):
    with pytest.raises(TypeError, match="Argument 'text' has incorrect type"):
        files.engine().create_word_entry(None)


@pytest.mark.parametrize(
    "text, vowel",
    [("", ""), (None, ""), ("ねこ", "o"), ("ほん", "n"), ("まつ", "tsu"), ("マツ", "tsu"), ("あっ", "tsu"),
     ("アッ", "tsu"), ("らー", ""), ("ねこ！", ""), ("ねこ ", ""), ("ねこＡ", "")],
)
def test_get_last_vowel(files, text, vowel):
    assert files.engine().get_last_vowel(text) == vowel


def test_get_last_vowel_reads_the_last_character_alone(files, monkeypatch):
    import phrase_mill

    seen = []
    real = phrase_mill.get_initial_info_final
    monkeypatch.setattr(phrase_mill, "get_initial_info_final", lambda t: seen.append(t) or real(t))
    m = files.engine()
    m.get_last_vowel("こんにちは")
    m.get_last_vowel("ねこっ")
    assert seen == ["は"]


class Unjudgeable:
    def __bool__(self):
        raise ZeroDivisionError("no truth value")


def test_a_vowel_without_truth_value_passes_its_error_on(files, monkeypatch):
    import phrase_mill

    record = {"initial_yomi_hira": "x", "initial_yomi_kana": "x", "initial_vowel": Unjudgeable()}
    monkeypatch.setattr(phrase_mill, "get_initial_info_final", lambda t: record)
    m = files.engine()
    with pytest.raises(ZeroDivisionError):
        m.get_last_vowel("ねこ")
    with pytest.raises(ZeroDivisionError):
        m.process_placeholder("＄＄あ", ["かさ"])


@pytest.mark.parametrize(
    "word, limit, result",
    [("あいうえお", 0, "あいうえお"), ("あいうえお", 3, "あいう"), ("あい", 3, "あい"), ("あいう", 3, "あいう"),
     ("𠮷野家です", 2, "𠮷野"), ("", 4, ""), ("あいう", -1, "あいう")],
)
def test_truncate_word(files, word, limit, result):
    assert files.engine().truncate_word(word, max_length=limit) == result


def test_word_methods_take_keywords_and_count_arguments(files):
    m = files.engine()
    assert m.split_and_clean_text(text="a\nb") == ["a", "b"]
    assert m.get_last_vowel(text="ねこ") == "o"
    assert m.create_word_entry(word="ねこ")["star"] == 3
    with pytest.raises(TypeError):
        m.truncate_word("abc")
    with pytest.raises(TypeError):
        m.get_last_vowel("a", "b")
