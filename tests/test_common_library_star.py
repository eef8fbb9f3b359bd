"""The rating of a library element as every window counts it, read without
int() for plain whole numbers: the same as int() of the element's "star" for
every kind of value (bools, reals, numeric texts with spaces, int
subclasses with their own __int__), a whole number beyond 64 bits held to
the nearest 64-bit one, 3 for what int() refuses and for a missing or null
star; and the line button window puts such a number in the section ☆5."""
import pytest

from _babblory_common_hooks import library as writer


def rating_by_int(element):
    """The rule the windows follow, written with Python's own int()."""
    if not isinstance(element, dict):
        return 3
    star = element.get("star")
    if star is None:
        return 3
    try:
        value = int(star)
    except (ValueError, TypeError, OverflowError):
        return 3
    return max(-2**63, min(value, 2**63 - 1))


class Rated(int):
    def __int__(self):
        return 1


class Counted:
    def __int__(self):
        return 4


@pytest.mark.parametrize(
    "star",
    [
        pytest.param(5, id="int"),
        pytest.param(0, id="zero"),
        pytest.param(-2, id="negative"),
        pytest.param(9, id="above-five"),
        pytest.param(True, id="true"),
        pytest.param(False, id="false"),
        pytest.param(2.9, id="real-truncated"),
        pytest.param(-2.9, id="negative-real-truncated-toward-zero"),
        pytest.param(float("inf"), id="infinity"),
        pytest.param(float("nan"), id="nan"),
        pytest.param(" 4 ", id="text-with-spaces"),
        pytest.param("\u30004\n", id="text-with-ideographic-space"),
        pytest.param("４", id="full-width-digit"),
        pytest.param("1_0", id="text-with-underscore"),
        pytest.param("2.5", id="text-fraction"),
        pytest.param("", id="empty-text"),
        pytest.param("よん", id="text-word"),
        pytest.param(2**63 - 1, id="largest-64-bit"),
        pytest.param(-2**63, id="smallest-64-bit"),
        pytest.param(2**63, id="beyond-64-bit"),
        pytest.param(-2**80, id="far-below-64-bit"),
        pytest.param(1e20, id="real-beyond-64-bit"),
        pytest.param(" 99999999999999999999 ", id="text-beyond-64-bit"),
        pytest.param(Rated(5), id="int-subclass-with-own-int"),
        pytest.param(Counted(), id="object-with-int"),
        pytest.param([5], id="list"),
        pytest.param({"v": 5}, id="object"),
        pytest.param(None, id="null"),
    ],
)
def test_star_reads_as_int_does(star):
    element = {"text": "あ", "star": star}
    assert writer.entry_star(element) == rating_by_int(element)


@pytest.mark.parametrize(
    "element",
    [
        pytest.param({"text": "あ"}, id="no-star"),
        pytest.param("あ", id="bare-string"),
        pytest.param(5, id="number-element"),
        pytest.param(None, id="null-element"),
    ],
)
def test_elements_without_a_star_count_three(element):
    assert writer.entry_star(element) == 3 == rating_by_int(element)
