"""The engine object and its two rule files."""
import pytest

import phrase_mill
from phrase_mill_support import files, script  # noqa: F401  (fixtures)

METHODS = [
    "__init__", "load_split_chars", "load_replacements", "load_all_replacements", "apply_replacements",
    "remove_predakuten", "add_dakuten", "split_and_clean_text", "create_word_entry",
    "_resolve_placeholder_once", "process_placeholder", "truncate_word", "convert_char_type", "get_last_vowel",
    "_extract_vowel_target", "_build_vowel_chars", "_append_tsu_if_needed", "add_vowel_suffix",
    "apply_first_char_repeat", "apply_nakawari", "generate_babblory",
]


def test_class_defines_its_methods_in_order():
    names = [n for n, v in vars(phrase_mill.PhraseMill).items() if n in METHODS]
    assert names == METHODS


def test_module_tables_and_imports():
    import json, random, re  # noqa: E401

    assert phrase_mill.json is json and phrase_mill.random is random and phrase_mill.re is re
    assert callable(phrase_mill.get_initial_info_final)
    assert "ぁ".translate(phrase_mill._SMALL_KANA_TABLE) == "あ"
    assert phrase_mill._SYMBOL_STRIP_RE.sub("", "ね、こ！") == "ねこ"


def test_constructor_stores_paths_and_opens_nothing(tmp_path):
    m = phrase_mill.PhraseMill(str(tmp_path / "a.json"), split_chars_file="s.txt", replacements_file=tmp_path)
    assert (m.json_file, m.split_chars_file, m.replacements_file) == (str(tmp_path / "a.json"), "s.txt", tmp_path)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("args", [(), ("a", "b"), ("a", "b", "c", "d")])
def test_constructor_takes_exactly_three_paths(args):
    with pytest.raises(TypeError):
        phrase_mill.PhraseMill(*args)


# ---- split characters --------------------------------------------------------------

@pytest.mark.parametrize(
    "content, expected",
    [
        ("# comment\n\n、\n \n  #x\n", ["、", " ", "  #x"]),
        ("# comment\r\n\r\n、\r\n \r\n  #x\r\n", ["、", " ", "  #x"]),
        ("、 \n\t。\n#、\n", ["、 ", "\t。"]),
        ("\ufeff、\n。", ["、", "。"]),              # a byte-order mark is not text
        ("\ufeff# c\n、\n\ufeff。", ["、", "\ufeff。"]),  # ... only at the start of the file
        ("a\rb\n", ["a", "b"]),                     # a lone CR ends a line too
        ("、\n、\n", ["、", "、"]),                  # duplicates kept
    ],
)
def test_split_chars_file(files, content, expected):
    assert files.separators(content).engine().load_split_chars() == expected


@pytest.mark.parametrize("broken", [None, b"\xff\xfe\x00bad"])
def test_unreadable_split_chars_give_empty_list_and_a_console_line(files, capsys, broken):
    if broken is not None:
        files.split.write_bytes(broken)
    assert files.engine().load_split_chars() == []
    out = capsys.readouterr().out.splitlines()
    assert len(out) == 1 and out[0].startswith("分割文字の読み込みに失敗しました: ")


def test_split_chars_are_read_afresh(files):
    m = files.separators("、\n").engine()
    assert m.load_split_chars() == ["、"]
    files.separators("。\n")
    assert m.load_split_chars() == ["。"]


# ---- replacement rules ---------------------------------------------------------------

@pytest.mark.parametrize(
    "line, rule",
    [
        ("ねこ", ("ねこ", "", True, 100)),                    # no comma: deletes the text
        ("a,b", ("a", "b", True, 100)),
        ("a,b,0,50", ("a", "b", False, 50)),
        ("a,b, 1 ,x", ("a", "b", True, 100)),                 # bad probability counts as 100
        ("a,b,1,50,60", ("a", "b", True, 100)),               # fourth field keeps the comma
        ("a,b,1, 40 ", ("a", "b", True, 40)),
        ("a,b,1,-5", ("a", "b", True, -5)),
        ("a,b,1,150", ("a", "b", True, 150)),
        ("a,b,1,99999999999999999999999", ("a", "b", True, 99999999999999999999999)),
        ("a,b,yes,20", ("a", "b", False, 20)),
        ("a,b,,20", ("a", "b", False, 20)),
        (" a , b ", ("a ", " b", True, 100)),                 # line ends stripped, inner blanks kept
        ("a, b ,1", ("a", " b ", True, 100)),
        (",x", ("", "x", True, 100)),                         # empty from_text is loaded
        ("\u3000a,b\u3000", ("a", "b", True, 100)),           # ideographic space stripped at the ends
        ("a,b,1,１２", ("a", "b", True, 12)),                 # int() reads full-width digits
    ],
)
def test_rule_lines(files, line, rule):
    m = files.replacements(f"# comment\n\n   \n{line}\n").engine()
    assert m.load_all_replacements() == [rule]
    expected = [(rule[0], rule[1], rule[3])] if rule[2] else []
    assert m.load_replacements() == expected


@pytest.mark.parametrize(
    "content, rules",
    [
        pytest.param("\ufeff# 置換設定ファイル\n# 形式: 元文字,置換文字\na,b\n", [("a", "b", True, 100)],
                     id="before-the-header-comment"),
        pytest.param("\ufeffa,b\n", [("a", "b", True, 100)], id="before-a-rule"),
        pytest.param("a,b\n\ufeffc,d\n", [("a", "b", True, 100), ("\ufeffc", "d", True, 100)],
                     id="only-at-the-start-of-the-file"),
    ],
)
def test_byte_order_mark_at_the_start_is_ignored(files, content, rules):
    m = files.replacements(content).engine()
    assert m.load_all_replacements() == rules
    assert m.load_replacements() == [(r[0], r[1], r[3]) for r in rules]
    assert m.apply_replacements("\ufeff# 置換設定ファイル a") == "\ufeff# 置換設定ファイル b"


def test_rules_keep_order_and_duplicates(files):
    m = files.replacements("a,b\r\n  # c,d\r\na,b\r\nx,y,0\r\n").engine()
    assert m.load_replacements() == [("a", "b", 100), ("a", "b", 100)]
    assert [r[0] for r in m.load_all_replacements()] == ["a", "a", "x"]


def test_unreadable_rules_file(files, capsys, script):
    m = files.engine()
    assert m.load_replacements() == [] and m.load_all_replacements() == []
    assert m.apply_replacements("ねこ") == "ねこ"
    out = capsys.readouterr().out.splitlines()
    assert len(out) == 3 and all(o.startswith("置換ルールの読み込みに失敗しました: ") for o in out)
    assert script.calls == []


@pytest.mark.parametrize(
    "rules, text, expected",
    [
        ("a,b\nb,c\n", "a", "c"),
        ("b,c\na,b\n", "a", "b"),
        ("aa,a\n", "aaaa", "aa"),              # one pass: no rule sees its own output
        ("ねこ\n", "ねこがねこ", "が"),
        (",x\n", "abc", "abc"),                # empty from_text never applies
        ("a,b,0\n", "a", "a"),                 # disabled
        ("＃主人公A＃,太郎\n", "＃主人公A＃だ", "太郎だ"),
    ],
)
def test_apply_replacements(files, text, rules, expected):
    assert files.replacements(rules).engine().apply_replacements(text) == expected


def test_replacement_draws(files, script):
    m = files.replacements("a,A,1,150\nb,B,1,0\n,x,1,50\nc,C,1,50\nd,D,1,50\n").engine()
    script.randint(1, 50, 51)  # b: never fires though drawn; c: 50 <= 50 fires; d: 51 does not
    assert m.apply_replacements("abcd") == "AbCd"
    # 150 draws nothing, the empty rule draws nothing, the others draw even when absent
    assert [c[1] for c in script.calls] == [(1, 100)] * 3
    script.calls.clear()
    script.randint(1, 1, 1)
    assert m.apply_replacements("zzz") == "zzz"
    assert len(script.calls) == 3


def test_apply_replacements_reads_the_file_every_time(files):
    m = files.replacements("a,b\n").engine()
    assert m.apply_replacements("a") == "b"
    files.replacements("a,c\n")
    assert m.apply_replacements("a") == "c"


def test_apply_replacements_refuses_non_text(files):
    with pytest.raises(TypeError):
        files.engine().apply_replacements(None)


def test_console_line_for_a_path_of_any_characters(tmp_path, capsys):
    odd = str(tmp_path / "\udcff" / "x.txt")
    m = phrase_mill.PhraseMill(odd, odd, odd)
    assert m.load_split_chars() == [] and m.load_all_replacements() == []
    assert len(capsys.readouterr().out.splitlines()) == 2
