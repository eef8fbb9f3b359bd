"""The change marking of a step panel: what a step added or replaced is
tagged "changed", what it removed is put back struck through at its place
and tagged "deleted", the rest is plain; the two tags' looks; texts of the
wrong type."""
import tkinter

import pytest

from step_chart import _apply_after_diff


@pytest.fixture
def panel(tk_root):
    text = tkinter.Text(tk_root)
    yield text
    text.destroy()


def runs(text):
    """The widget's text as (characters, tag or None) runs."""
    out = []
    content = text.get("1.0", "end-1c")
    for i, ch in enumerate(content):
        tags = [t for t in text.tag_names(f"1.0 + {i} chars") if t in ("changed", "deleted")]
        tag = tags[0] if tags else None
        if out and out[-1][1] == tag:
            out[-1] = (out[-1][0] + ch, tag)
        else:
            out.append((ch, tag))
    return out


@pytest.mark.parametrize(
    "before, after, expected",
    [
        pytest.param("あいう", "あいう", [("あいう", None)], id="equal"),
        pytest.param("abc", "ac", [("a", None), ("b", "deleted"), ("c", None)], id="removed"),
        pytest.param("abc", "abXc", [("ab", None), ("X", "changed"), ("c", None)], id="inserted"),
        pytest.param("abc", "xyz", [("xyz", "changed")], id="nothing-in-common"),
        pytest.param("abcd", "aXd", [("a", None), ("X", "changed"), ("d", None)], id="replaced-shows-only-the-new"),
        pytest.param("あいう  かき", "あいうかき", [("あいう", None), ("  ", "deleted"), ("かき", None)],
                     id="separator-removed"),
        pytest.param("かき", "が゛き", [("が゛", "changed"), ("き", None)], id="voiced-mark-added"),
        pytest.param("abcdef", "abef", [("ab", None), ("cd", "deleted"), ("ef", None)], id="removed-in-the-middle"),
        pytest.param("xab", "abY", [("x", "deleted"), ("ab", None), ("Y", "changed")], id="both-ends"),
    ],
)
def test_marking(panel, before, after, expected):
    _apply_after_diff(panel, before, after)
    assert runs(panel) == expected


def test_a_repeated_character_is_not_treated_as_junk(panel):
    # with the automatic junk heuristic a character making up more than 1%
    # of a text of 200 or more would no longer be matched at all
    _apply_after_diff(panel, "い" + "あ" * 300, "あ" * 300)
    assert runs(panel) == [("い", "deleted"), ("あ" * 300, None)]


def test_marked_text_is_appended_without_taking_neighbouring_tags(panel):
    panel.insert("1.0", "old", "deleted")
    _apply_after_diff(panel, "ab", "ab")
    assert runs(panel) == [("old", "deleted"), ("ab", None)]


def test_tag_looks(panel):
    _apply_after_diff(panel, "a", "b")
    assert panel.tag_cget("changed", "background") == "#c8ffc8"
    assert panel.tag_cget("deleted", "background") == "#ffc8c8"
    assert str(panel.tag_cget("deleted", "overstrike")) == "1"


@pytest.mark.parametrize("before, after", [(None, "a"), ("a", 3), (b"a", "a")], ids=["none", "number", "bytes"])
def test_texts_of_another_type_are_refused(panel, before, after):
    with pytest.raises(TypeError):
        _apply_after_diff(panel, before, after)
    assert panel.get("1.0", "end-1c") == ""
