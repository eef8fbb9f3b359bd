"""The library's plain JSON in C++: the writer gives exactly the text of
json.dumps(obj, ensure_ascii=False, indent=2) for generated libraries (odd
entries, control characters, characters outside the BMP, big integers,
floats, nesting, values it hands to the interpreter), lone surrogates as the
escapes ensure_ascii gives them, also in a rewrite of any file, and the
characters around them (U+D000..U+D7FF, U+E000..) as themselves; the
parser gives exactly what json.loads gives or leaves the text to it, never a
different value and never one json.loads refuses (also a key the library
reader takes as the one the element before had there, or one spelled with
an escape); the library writer on it writes and hands back what reading the
file again gives."""
import json
import os
import tempfile

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from fakes import library_form
from _babblory_common_hooks import json as plain_json, library as writer


def dumps(obj):
    return json.dumps(obj, ensure_ascii=False, indent=2)


# Characters a library meets: kana and kanji, every control character, the
# quote and backslash, characters outside the BMP, lone surrogates.
chars = st.one_of(
    st.characters(min_codepoint=0x3040, max_codepoint=0x30FF),
    st.characters(min_codepoint=0x4E00, max_codepoint=0x4FFF),
    st.characters(max_codepoint=0x7F),
    st.characters(min_codepoint=0x10000),
    st.sampled_from(['"', "\\", "\u2028", "\x7f", "\u3000", "\ufeff"]),
)
texts = st.text(chars, max_size=12)
surrogate_texts = st.text(st.one_of(chars, st.integers(0xD800, 0xDFFF).map(chr)), max_size=12)

scalars = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(-(2**63), 2**63 - 1),
    st.integers(),
    st.integers(-(2**80), 2**80),
    st.floats(),
    texts,
)
values = st.recursive(
    scalars,
    lambda inner: st.one_of(
        st.lists(inner, max_size=4),
        st.dictionaries(texts, inner, max_size=4),
        st.tuples(inner, inner),
        st.dictionaries(st.one_of(st.integers(-5, 5), st.booleans(), st.none(), st.floats(-2, 2)), inner, max_size=3),
    ),
    max_leaves=12,
)
entries = st.one_of(
    st.fixed_dictionaries(
        {
            "text": texts,
            "initial": st.one_of(st.none(), texts),
            "vowel": st.one_of(st.none(), texts),
            "last_vowel": st.one_of(st.none(), texts),
            "star": st.one_of(st.integers(0, 5), st.none(), st.integers(), st.floats(), texts),
        },
        optional={"extra": values},
    ),
    texts,
    values,
)
libraries = st.lists(entries, max_size=8)


@settings(max_examples=400, deadline=None)
@given(libraries)
def test_the_writer_writes_what_json_dumps_writes(library):
    assert plain_json.dumps(library) == dumps(library)


@settings(max_examples=200, deadline=None)
@given(st.lists(st.one_of(surrogate_texts, st.fixed_dictionaries({"text": surrogate_texts, "star": st.integers(0, 5)}))))
def test_lone_surrogates_are_written_as_their_escapes(library):
    assert plain_json.dumps(library) == library_form(library)


# Around the lone surrogates, whose UTF-8 lead byte (ED) other characters
# share (U+D000..U+D7FF): only U+D800..U+DFFF are escaped.
NEAR_SURROGATES = [0xCFFF, 0xD000, 0xD001, 0xD03F, 0xD040, 0xD7A3, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000,
                   0xE03F, 0xEFFF]


@pytest.mark.parametrize("text", [
    *(pytest.param(chr(cp), id=f"U+{cp:04X}") for cp in NEAR_SURROGATES),
    pytest.param("".join(map(chr, range(0xCF00, 0xE100))), id="every point U+CF00..U+E0FF"),
])
def test_characters_beside_the_surrogates_are_written_as_themselves(tmp_path, text):
    library = [text, "かな" + text + "カナ", {"text": text, "star": 3}, {text: 1}]
    assert plain_json.dumps(library) == library_form(library)
    # The library writer, appending them to a file.
    path = tmp_path / "texts.json"
    path.write_text("[]", encoding="utf-8")
    status, written = writer.apply(str(path), [("append", library)])
    assert status == "written"
    assert path.read_text(encoding="utf-8") == library_form(library)
    # (a high surrogate's escape before a low one's reads back as their pair)
    assert written == json.loads(library_form(library))


# Plain libraries: what the parser must read itself, without the interpreter.
plain_scalars = st.one_of(st.none(), st.booleans(), st.integers(-(10**18) + 1, 10**18 - 1), surrogate_texts)
plain_values = st.recursive(
    plain_scalars,
    lambda inner: st.one_of(st.lists(inner, max_size=4), st.dictionaries(surrogate_texts, inner, max_size=4)),
    max_leaves=12,
)


@settings(max_examples=300, deadline=None)
@given(st.lists(plain_values, max_size=8), st.sampled_from([None, 2]), st.booleans())
def test_the_parser_reads_plain_libraries_as_json_loads(library, indent, ascii_only):
    text = json.dumps(library, ensure_ascii=ascii_only, indent=indent)
    if not ascii_only and any("\ud800" <= c <= "\udfff" for c in text):
        text = json.dumps(library, ensure_ascii=True, indent=indent)   # a file cannot hold raw ones
    parsed = plain_json.loads(text)
    assert parsed is not None
    assert repr(parsed) == repr(json.loads(text))


@settings(max_examples=300, deadline=None)
@given(libraries, st.sampled_from([None, 2]))
def test_the_parser_never_reads_a_value_other_than_json_loads(library, indent):
    text = json.dumps(library, ensure_ascii=True, indent=indent)
    parsed = plain_json.loads(text)
    if parsed is not None:
        assert repr(parsed) == repr(json.loads(text))


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("-0", id="minus-zero"),
        pytest.param('["\\ud800\\udc00", "\\udc00\\ud800", "\\ud800\\u0041", "\\ud800"]', id="surrogate-pairing"),
        pytest.param('{"a": 1, "b": 2, "a": 3}', id="repeated-key"),
        pytest.param('["\\/\\b\\f\\n\\r\\t\\"\\\\\\u00e9\\u00E9"]', id="escapes"),
        pytest.param(" \r\n\t[ 1 ,\r\n2 ] \n", id="whitespace"),
        pytest.param("[999999999999999999, -999999999999999999]", id="eighteen-digits"),
        pytest.param("[9999999999999999999]", id="long-integer"),
        pytest.param("[1.0, 1e5, 1E-2]", id="floats"),
        pytest.param("[NaN, Infinity, -Infinity]", id="constants"),
        pytest.param("[]", id="empty"),
        pytest.param('[{}, [], ""]', id="empty-values"),
    ],
)
def test_the_parser_agrees_with_json_loads_on_what_it_reads(text):
    parsed = plain_json.loads(text)
    if parsed is not None:
        assert repr(parsed) == repr(json.loads(text))


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("[01]", id="leading-zero"),
        pytest.param('["a\nb"]', id="raw-newline-in-string"),
        pytest.param('["\\x"]', id="bad-escape"),
        pytest.param('["\\u12g4"]', id="bad-hex"),
        pytest.param("[1,]", id="trailing-comma"),
        pytest.param("[1] x", id="extra-data"),
        pytest.param("\ufeff[]", id="byte-order-mark"),
        pytest.param("[\u3000]", id="ideographic-space"),
        pytest.param("[tru]", id="bad-literal"),
        pytest.param('{"a" 1}', id="missing-colon"),
        pytest.param("[-]", id="bare-minus"),
        pytest.param("[1.]", id="bare-point"),
    ],
)
def test_the_parser_refuses_what_json_loads_refuses(text):
    with pytest.raises(ValueError):
        json.loads(text)
    assert plain_json.loads(text) is None


# The library reader takes a key spelled as the element before spelled it at
# that place without reading it as a string again (the entries of a library
# share their keys): the key must still end where that one did.
@pytest.mark.parametrize(
    "text",
    [
        pytest.param('[{"text": "a"}, {"text :"b"}]', id="quote-missing-after-a-known-key"),
        pytest.param('[{"text": "a", "star": 3}, {"text": "b", "star :3}]', id="second-known-key-unterminated"),
        pytest.param('[{"text": "a"}, {"tex"t": "b"}]', id="quote-inside-a-known-key"),
        pytest.param('[{"text": "a"}, {"text', id="cut-inside-a-known-key"),
    ],
)
def test_the_library_reader_refuses_a_garbled_known_key_as_json_loads_does(tmp_path, text):
    with pytest.raises(ValueError) as refused:
        json.loads(text)
    path = tmp_path / "texts.json"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(ValueError) as err:
        writer.apply(str(path), [])
    assert str(err.value) == f"texts.json: {refused.value}"
    assert path.read_text(encoding="utf-8") == text


# A key with an escape after an element whose key at that place was the
# same characters (r'"\\x"' is the text \x, which r'"\x"' spells with an
# escape): the reader refuses exactly what json.loads refuses and reads
# exactly what it reads.
@pytest.mark.parametrize(
    "text",
    [
        pytest.param(r'[{"text": "a"}, {"\u0074ext": "b"}]', id="escaped letter in a known key"),
        pytest.param(r'[{"\\u0074ext": 1}, {"\u0074ext": 2}]', id="escaped letter after its spelling as text"),
        pytest.param(r'[{"\\b": 1}, {"\b": 2}]', id="backspace after its spelling as text"),
        pytest.param(r'[{"\\\"": 1}, {"\"": 2}]', id="escaped quote after its spelling as text"),
        pytest.param(r'[{"\\\\": 1}, {"\\": 2}]', id="escaped backslash after two as text"),
        pytest.param(r'[{"\\x": 1}, {"\x": 2}]', id="invalid escape"),
        pytest.param(r'[{"\\u12": 1}, {"\u12": 2}]', id="short unicode escape"),
        pytest.param(r'[{"\\": 1}, {"\": 2}]', id="lone backslash"),
        pytest.param(r'[{"a\\": 1}, {"a\": 2}]', id="backslash before the closing quote"),
    ],
)
def test_the_library_reader_reads_an_escaped_key_exactly_as_json_loads(tmp_path, text):
    try:
        expected, refused = json.loads(text), None
    except ValueError as error:
        expected, refused = None, f"texts.json: {error}"
    readers = {"read": writer.read, "lines": lambda p: writer.keep_lines(p)(), "write": lambda p: writer.apply(p, [])[1]}
    for name, read in readers.items():
        path = tmp_path / name / "texts.json"      # a file of its own: each reader parses it
        path.parent.mkdir()
        path.write_text(text, encoding="utf-8")
        if refused:
            with pytest.raises(ValueError) as err:
                read(str(path))
            assert (name, str(err.value)) == (name, refused)
            assert path.read_text(encoding="utf-8") == text
        else:
            assert (name, repr(read(str(path)))) == (name, repr(expected))


@settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(libraries, libraries)
def test_the_library_writer_writes_and_hands_back_what_a_new_read_gives(before, added):
    # Any library the interpreter can write: floats, long integers, tuples
    # and odd keys included; the writer then reads its own text back.
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(dumps(before))
        for result in ("python", "plain"):
            with open(path, encoding="utf-8") as f:
                start = json.load(f)
            status, written = writer.apply(path, [("append", added)], result)
            assert status == "written"
            with open(path, encoding="utf-8") as f:
                text = f.read()
            assert text == dumps(start + added)
            assert repr(written) == repr(json.loads(text))


@settings(max_examples=300, deadline=None)
@given(st.one_of(entries, st.fixed_dictionaries({"text": texts, "star": st.one_of(st.booleans(), st.text("0123456789 -+_", max_size=4), st.floats(-1e6, 1e6))})))
def test_plain_elements_read_as_their_python_objects(element):
    # A window rebuilding its rows from the writer's plain result counts an
    # element exactly as from the element json.load gives.
    text = json.dumps(element, ensure_ascii=True)
    try:
        plain = writer.plain_entry(text)
    except ValueError:
        return   # floats and long integers: the interpreter's objects are used
    loaded = json.loads(text)
    assert plain == (writer.entry_text(loaded), writer.entry_star(loaded))


# Layouts another program may have written the file in: the writer copies an
# unchanged element's text only when it is exactly what it would write.
layouts = st.fixed_dictionaries(
    {"indent": st.sampled_from([None, 0, 1, 2, 4, "\t"]), "ensure_ascii": st.booleans(),
     "separators": st.sampled_from([None, (",", ": "), (", ", ": "), (",", ":"), (" ,", " : ")])}
)


def rewritten(path, text, changes):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    status, _ = writer.apply(path, changes, "size")
    assert status == "written"
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(plain_values, min_size=1, max_size=6), layouts)
def test_a_rewrite_of_a_file_in_any_layout_is_exactly_json_dumps(library, layout):
    text = json.dumps(library, **layout)
    if any("\ud800" <= c <= "\udfff" for c in text):
        text = json.dumps(library, **{**layout, "ensure_ascii": True})
    added = [{"text": "あたらしい/セリフ\n", "star": 3}]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        got = rewritten(path, text, [("append", added)])
        assert got == library_form(json.loads(text) + added)


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(st.lists(plain_values, min_size=1, max_size=8), layouts, st.data())
def test_deletions_and_replacements_anywhere_are_written_as_json_dumps(library, layout, data):
    # Unchanged neighbours are copied from the old text in runs; a run must
    # end at every deleted or replaced element.
    text = json.dumps(library, **layout)
    if any("\ud800" <= c <= "\udfff" for c in text):
        text = json.dumps(library, **{**layout, "ensure_ascii": True})
    loaded = json.loads(text)
    picks = data.draw(st.lists(st.tuples(st.sampled_from(["delete", "replace"]), st.integers(0, len(loaded) - 1)),
                               unique_by=lambda pick: pick[1], max_size=len(loaded)))
    replaced = {i: {"text": f"新しい{i}", "star": i % 6} for kind, i in picks if kind == "replace"}
    deleted = {i for kind, i in picks if kind == "delete"}
    changes = [("replace", i, loaded[i], new) for i, new in replaced.items()]
    changes += [("delete", i, loaded[i]) for i in deleted]
    expected = [replaced.get(i, e) for i, e in enumerate(loaded) if i not in deleted]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        got = rewritten(path, text, changes)
        assert got == library_form(expected)


@pytest.mark.parametrize(
    "element",
    [
        pytest.param('"a\\/b"', id="escaped-slash"),
        pytest.param('"\\u00e9\\u3042"', id="escaped-letters"),
        pytest.param('"\\u001F\\u001f\\u000a\\u0009"', id="control-escapes"),
        pytest.param('"\\ud83d\\ude00"', id="escaped-pair"),
        pytest.param('"\\uD800"', id="upper-case-lone-surrogate"),
        pytest.param("-0", id="minus-zero"),
        pytest.param('{\n    "text": "a",\n    "star": 1\n  }', id="deeper-indent"),
        pytest.param('{\n    "text": "a"\n}', id="short-closing-indent"),
        pytest.param('{\n    "text" : "a"\n  }', id="space-before-colon"),
        pytest.param('{\n    "text":  "a"\n  }', id="two-spaces-after-colon"),
        pytest.param('{\n    "text": "a", \n    "star": 1\n  }', id="space-after-comma"),
        pytest.param('{\r\n    "text": "a"\r\n  }', id="crlf"),
        pytest.param('{\n\t"text": "a"\n  }', id="tab-indent"),
        pytest.param('{\n    "text": "a",\n    "text": "b"\n  }', id="repeated-key"),
        pytest.param('{ }', id="blank-object"),
        pytest.param('[\n  ]', id="blank-array"),
        pytest.param('[\n    1\n    ,\n    2\n  ]', id="comma-on-its-own-line"),
    ],
)
def test_an_element_not_in_the_writers_layout_is_written_again(tmp_path, element):
    path = str(tmp_path / "texts.json")
    text = '[\n  {\n    "text": "前",\n    "star": 2\n  },\n  ' + element + "\n]"
    expected = json.loads(text)
    expected[0]["star"] = 4
    assert rewritten(path, text, [("set", 0, {"text": "前", "star": 2}, "star", 4)]) == library_form(expected)
