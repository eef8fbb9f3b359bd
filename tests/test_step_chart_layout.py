"""The flow diagram without a display: the step table's texts and colours,
the box height of a step, the stacking of the rows down to the scroll
region, and the shortening of a panel text at its limit."""
import pytest

from step_chart import FLOW_STEPS, _layout

PART_HEIGHTS = [65, 65, 82, 65, 116, 99, 82, 99, 65, 65, 82, 82, 99, 65]


def test_every_row_has_its_box_height():
    assert [_layout.box_height(row) for row in FLOW_STEPS] == PART_HEIGHTS


@pytest.mark.parametrize(
    "descriptor, height",
    [
        pytest.param({"details": ["a"]}, 65, id="one-detail"),
        pytest.param({"details": ["a"], "note": "n"}, 82, id="one-detail-and-a-note"),
        pytest.param({"details": ["a"] * 4}, 116, id="four-details"),
        pytest.param({"details": ["a"], "note": ""}, 65, id="empty-note-takes-no-line"),
        pytest.param({"details": []}, 60, id="no-details-raised-to-60"),
        pytest.param({}, 60, id="details-missing"),
    ],
)
def test_box_height_rule(descriptor, height):
    assert _layout.box_height(descriptor) == height


def test_rows_stack_down_to_the_scroll_region():
    tops, bottom = _layout.stack_rows(PART_HEIGHTS)
    assert tops[0] == 8
    assert all(tops[i + 1] == tops[i] + PART_HEIGHTS[i] + 4 for i in range(13))
    assert bottom == 1191
    assert _layout.scroll_region(bottom) == (0, 0, 1070, 1211)
    assert _layout.stack_rows([]) == ([], 8)


def test_layout_constants():
    assert (_layout.X_LEFT, _layout.BOX_W, _layout.COL_GAP, _layout.X_RIGHT) == (20, 390, 10, 420)
    assert (_layout.RIGHT_W, _layout.COL_LABEL_W, _layout.LINE_H) == (630, 22, 17)


@pytest.mark.parametrize(
    "text, args, expected",
    [
        pytest.param("", (), "", id="empty"),
        pytest.param("あ" * 150, (), "あ" * 150, id="at-the-limit"),
        pytest.param("あ" * 151, (), "あ" * 149 + "…", id="one-over"),
        pytest.param("a" * 400, (), "a" * 149 + "…", id="far-over"),
        # code points, not bytes nor UTF-16 units
        pytest.param("😀" * 151, (), "😀" * 149 + "…", id="outside-the-bmp"),
        pytest.param("abcdef", (1, 5), "abcd…", id="own-limit"),
        pytest.param("abcde", (1, 5), "abcde", id="own-limit-exact"),
        pytest.param("ab", (1, 1), "…", id="limit-one"),
    ],
)
def test_trunc(text, args, expected):
    assert _layout.trunc(text, *args) == expected


@pytest.mark.parametrize("args", [(0, 50), (3, 0), (-1, 50)], ids=["no-lines", "no-chars", "negative"])
def test_trunc_refuses_an_empty_limit(args):
    with pytest.raises(ValueError):
        _layout.trunc("abc", *args)


def test_characters_that_are_easy_to_get_wrong():
    titles = [row["title"] for row in FLOW_STEPS]
    assert [t for t in titles if "─" in t] == [
        "置換  ─  事前置換", "濁点追加  ─  単語のみモード", "置換  ─  全体置換", "濁点追加  ─  全体モード"]
    assert "\u2500" in titles[2]
    details = [d for row in FLOW_STEPS for d in row["details"]]
    assert FLOW_STEPS[0]["details"] == ["単語数（最小\u301c最大）/ 入力モード（ランダム順 / 入力順に準拠）"]
    assert FLOW_STEPS[6]["details"][-1] == "ランダム時カタカナ確率(文字種)  ※0%=ひらがな / 100%=カタカナ"
    assert FLOW_STEPS[7]["details"][-1] == "ランダム時カタカナ確率(末尾母音)  ※0%=ひらがな / 100%=カタカナ"
    assert FLOW_STEPS[4]["details"][-1] == "判定順: 同音 \u2192 母音 \u2192 っ\uff08独立判定\uff09"
    assert FLOW_STEPS[5]["details"][-1] == "濁点追加モード\uff1d\u300c単語のみ\u300dのとき適用"
    assert "全体の文字種\uff1aオリジナル / 完全ランダム / 単語毎ランダム" in details
    assert [row["step"] for row in FLOW_STEPS] == list("①②③④⑤⑥⑦⑧⑧⑨⑩⑪⑫⑬")


def test_notes_sections_and_shared_colours():
    assert {i: row["note"] for i, row in enumerate(FLOW_STEPS) if "note" in row} == {
        2: "全体置換は ⑪ で適用", 5: "モード「全体」は ⑫ で適用",
        11: "事前置換は ③ で適用", 12: "モード「単語のみ」は ⑥ で適用"}
    assert FLOW_STEPS[13]["section"] == ""
    colours = {}
    for row in FLOW_STEPS:
        colours.setdefault(row["section"], set()).add((row["color"], row["outline"]))
    assert all(len(c) == 1 for c in colours.values())
    assert colours["濁点"] == {("#ffd8d8", "#cc3333")} and colours["置換"] == {("#ffe4c0", "#cc7700")}
