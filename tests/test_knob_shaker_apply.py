"""The random application `apply_random` on the real main window: a property
test over seeds and random configurations (only enabled settings written,
every range end inside its range and on its control's step, or on the step
nearest to a range that holds none, every percentage and boost on the grid
of its bounds cut down to multiples of 10 or 100, lower end at most the
upper end); percentages and boosts drawn evenly over that grid; a
range without a step of its control landing on the nearest one while the
other settings are applied; a configuration that cannot be applied changing
nothing;
the draw grids of ranges, percentages, boosts and the word length; writing
ranges so that the new range holds; values that cannot be converted;
choices written as stored; and the draw arithmetic itself."""
import random
import tkinter

import pytest
from hypothesis import given, settings, strategies as st

import babblory
from knob_shaker import SETTINGS_META, _draws
from knob_support import CONFIG_KEYS, META, RANGES, only, read, snapshot
from tk_support import Boxes

PAIRS = [d for d in SETTINGS_META if d["type"] == "int_pair"]
# The main window's range slider for the insertion limit moves in steps of 5.
STEPS = {"nakawari_limit_min": 5, "nakawari_limit_max": 5}


@pytest.fixture(scope="module")
def app(tmp_path_factory):
    """One real main window for the whole module (every test sets what it needs)."""
    with pytest.MonkeyPatch.context() as mp:
        folder = tmp_path_factory.mktemp("apply")
        (folder / "userfile").mkdir()
        mp.chdir(folder)
        root = tkinter.Tk()
        root.withdraw()
        yield babblory.BabbloryApp(root)
        root.destroy()


@pytest.fixture
def boxes(monkeypatch):
    return Boxes(monkeypatch)


def apply(app, config):
    app.knob_shaker.config = config
    app.knob_shaker.apply_random(app)


def set_range(app, lower, lo, hi):
    upper = RANGES[lower]["key_max"]
    getattr(app, lower).slider.set_range(lo, hi)
    assert (read(app, lower), read(app, upper)) == (lo, hi)


# ---- property: seeds and random configurations -------------------------------------


def sorted_pair(lo, hi, step=1):
    return st.tuples(st.integers(lo // step, hi // step), st.integers(lo // step, hi // step)).map(
        lambda p: (min(p) * step, max(p) * step))


@st.composite
def configs(draw):
    """Configurations as the window stores them: each range a pair of ends on
    the row's slider (the two ends of a range sharing one), each end switched
    on or off on its own."""
    config = {}
    for d in SETTINGS_META:
        kind, key = d["type"], d["key"]
        if kind == "int_pair":
            mn, mx = draw(sorted_pair(*d["range"]))
            for end in (d["key_min"], d["key_max"]):
                config[end] = {"enabled": draw(st.booleans()), "min": mn, "max": mx}
            continue
        entry = {"enabled": draw(st.booleans())}
        if kind == "str_pair":
            entry["min_idx"], entry["max_idx"] = draw(sorted_pair(0, 9))
        elif kind == "percent":
            entry["min"], entry["max"] = draw(sorted_pair(0, 100, 5))
        elif kind == "boost":
            entry["min"], entry["max"] = draw(sorted_pair(100, 1000, 100))
        elif kind == "choice":
            entry["choices"] = [c for c in d["choices"] if draw(st.booleans())]
        config[key] = entry
    return config


def landing(entry, key):
    """The values a range end may take: its control's steps inside the range,
    else the step nearest to it (the lower one on a tie)."""
    step = STEPS.get(key, 1)
    inside = [v for v in range(entry["min"], entry["max"] + 1) if v % step == 0]
    if inside:
        return inside
    below, above = entry["min"] // step * step, -(-entry["max"] // step) * step
    return [below if entry["min"] - below <= above - entry["max"] else above]


def pct(text):
    assert text.endswith("%")
    return int(text[:-1])


@settings(max_examples=120, deadline=None)
@given(config=configs(), seed=st.integers(0, 2**32 - 1))
def test_seeded_application_writes_enabled_settings_inside_their_ranges(app, config, seed):
    before = snapshot(app)
    random.seed(seed)
    with pytest.MonkeyPatch.context() as mp:
        shown = Boxes(mp)
        apply(app, {k: dict(v) for k, v in config.items()})
    after = snapshot(app)

    assert shown.errors == []                    # every range lands somewhere on its control
    for name in ("vowel_skip_tsu_var", "insert_trailing_space_var", "input_mode_var"):
        assert after[name] == before[name]
    for key in CONFIG_KEYS:
        entry = config[key]
        if not entry["enabled"]:
            assert after[key] == before[key], key
            continue
        kind = META[key]["type"] if key in META else "int_pair"
        value = after[key]
        if kind == "int_pair":
            d = RANGES[key]
            other = d["key_max"] if key == d["key_min"] else d["key_min"]
            assert value % STEPS.get(key, 1) == 0
            # An end whose partner stays put is held by it.
            assert value in landing(entry, key) or (
                not config[other]["enabled"] and value == before[other]), key
        elif kind == "str_pair":
            values = META[key]["values"]
            assert entry["min_idx"] <= values.index(value) <= entry["max_idx"]
        elif kind in ("percent", "boost"):
            # Each bound cut down to its multiple of 10 (of 100 for the boost).
            unit = 10 if kind == "percent" else 100
            assert pct(value) in range(entry["min"] // unit * unit, entry["max"] // unit * unit + 1, unit), key
        elif kind == "choice":
            if entry["choices"]:
                assert value in entry["choices"]
            else:
                assert value == before[key]
    for d in PAIRS:
        assert after[d["key_min"]] <= after[d["key_max"]]


# ---- the draws on the main window --------------------------------------------------


@pytest.mark.parametrize("key, fields, shown", [
    pytest.param("dakuten_probability", {"min": 5, "max": 5}, "0%", id="5..5 cut down to 0"),
    pytest.param("dakuten_probability", {"min": 0, "max": 0}, "0%", id="bottom"),
    pytest.param("dakuten_probability", {"min": 100, "max": 100}, "100%", id="top"),
    pytest.param("dakuten_probability", {"min": 35, "max": 39}, "30%", id="both bounds cut to 30"),
    pytest.param("repeat_probability", {"min": 60, "max": 20}, "60%", id="crossed: the lower end"),
    pytest.param("vowel_last_boost", {"min": 150, "max": 199}, "100%", id="boost cut down to 100"),
    pytest.param("vowel_last_boost", {"min": 300, "max": 300}, "300%", id="boost single"),
    pytest.param("word_length_limit", {"min_idx": 9, "max_idx": 9}, "無制限", id="last word length"),
    pytest.param("word_length_limit", {"min_idx": 12, "max_idx": 15}, "無制限", id="positions beyond the list"),
    pytest.param("word_length_limit", {"min_idx": 2, "max_idx": 2}, "3", id="one word length"),
])
def test_draw_with_a_single_candidate_draws_nothing(app, draws, key, fields, shown):
    apply(app, only(**{key: fields}))
    assert read(app, key) == shown
    assert draws.calls == []                     # no scripted answer was needed


@pytest.mark.parametrize("key, fields, drawn", [
    pytest.param("dakuten_probability", {"min": 25, "max": 35}, ["20%", "30%"], id="pct 25..35"),
    pytest.param("dakuten_probability", {"min": 95, "max": 100}, ["90%", "100%"], id="pct 95..100"),
    pytest.param("separator_probability", {"min": 0, "max": 100}, [f"{v}%" for v in range(0, 101, 10)],
                 id="pct 0..100: multiples of 10 only"),
    pytest.param("vowel_last_boost", {"min": 100, "max": 1000}, [f"{v}%" for v in range(100, 1001, 100)],
                 id="boost 100..1000"),
    pytest.param("vowel_last_boost", {"min": 250, "max": 420}, ["200%", "300%", "400%"], id="boost cut down"),
])
def test_percentages_and_boosts_draw_on_their_own_grid(app, draws, key, fields, drawn):
    """Each bound is cut down to its multiple of 10 (100 for the boost) and
    every multiple between is drawn evenly, whatever step the main window's
    slider moves in."""
    for k, expected in enumerate(drawn):
        draws.randint(k)
        apply(app, only(**{key: fields}))
        assert read(app, key) == expected
    assert draws.of("randint") == [(0, len(drawn) - 1)] * len(drawn)


def test_draws_pick_among_the_candidates(app, draws):
    draws.randint(3, 4, 2)
    apply(app, only(vowel_last_boost={}, separator_probability={"min": 20, "max": 75},
                    word_length_limit={"min_idx": 1, "max_idx": 5}))
    # In the order of the writes: word length (indexes 1..5), 20..70 by 10, 100..1000 by 100.
    assert draws.of("randint") == [(0, 4), (0, 5), (0, 9)]
    assert read(app, "word_length_limit") == "5"
    assert (read(app, "separator_probability"), read(app, "vowel_last_boost")) == ("60%", "300%")


def test_a_missing_entry_draws_from_zero_to_ten_on_the_control(app, draws):
    config = only(min_words={"min": 2, "max": 2})
    del config["max_words"]                      # drawn from 0..10; the slider starts at 1
    set_range(app, "min_words", 1, 1)
    draws.randint(lambda a, b: b)
    apply(app, config)
    assert draws.of("randint") == [(0, 9)]
    assert (read(app, "min_words"), read(app, "max_words")) == (2, 10)


@pytest.mark.parametrize("start, lower, upper, result", [
    pytest.param((3, 7), (15, 15), (18, 18), (15, 18), id="both above"),
    pytest.param((12, 15), (2, 2), (4, 4), (2, 4), id="both below"),
    pytest.param((3, 7), (9, 9), (4, 4), (9, 9), id="crossed draws: the upper end at least the lower"),
    pytest.param((3, 7), (15, 15), None, (7, 7), id="lower alone: held by the upper end"),
    pytest.param((3, 7), None, (1, 1), (3, 3), id="upper alone: held by the lower end"),
])
def test_ranges_are_written_to_hold(app, start, lower, upper, result):
    set_range(app, "min_words", *start)
    entries = {}
    if lower:
        entries["min_words"] = {"min": lower[0], "max": lower[1]}
    if upper:
        entries["max_words"] = {"min": upper[0], "max": upper[1]}
    apply(app, only(**entries))
    assert (read(app, "min_words"), read(app, "max_words")) == result


def test_a_range_end_lands_on_its_controls_step(app, boxes):
    for _ in range(20):
        apply(app, only(nakawari_limit_min={"min": 31, "max": 36}, nakawari_limit_max={"min": 31, "max": 36}))
        assert (read(app, "nakawari_limit_min"), read(app, "nakawari_limit_max")) == (35, 35)
    assert boxes == []


@pytest.mark.parametrize("lo, hi, landed", [
    pytest.param(31, 34, 30, id="31..34: 30 and 35 as near, the lower"),
    pytest.param(33, 34, 35, id="33..34: 35 nearer"),
    pytest.param(150, 160, 100, id="beyond the scale: its top"),
])
def test_a_range_without_a_step_lands_on_the_nearest_and_the_rest_is_applied(app, boxes, lo, hi, landed):
    set_range(app, "min_words", 3, 7)
    app.dakuten_probability.set("0%")
    apply(app, only(nakawari_limit_min={"min": lo, "max": hi}, nakawari_limit_max={"min": lo, "max": hi},
                    min_words={"min": 15, "max": 15}, max_words={"min": 18, "max": 18},
                    dakuten_probability={"min": 40, "max": 40}, separator={"choices": ["／"]}))
    assert boxes == []
    assert (read(app, "nakawari_limit_min"), read(app, "nakawari_limit_max")) == (landed, landed)
    assert (read(app, "min_words"), read(app, "max_words")) == (15, 18)
    assert (read(app, "dakuten_probability"), read(app, "separator")) == ("40%", "／")


@pytest.mark.parametrize("entries, message", [
    pytest.param({"vowel_min": {"min": "abc"}}, "「末尾母音 連続数（下限）」の min が整数ではありません: 'abc'", id="text"),
    pytest.param({"dakuten_probability": {"max": None}}, "「濁点追加確率」の max が整数ではありません: None", id="null"),
    pytest.param({"word_length_limit": {"min_idx": [1]}}, "「単語文字数制限」の min_idx が整数ではありません: [1]", id="list"),
    pytest.param({"separator": {"choices": "、"}}, "「区切り文字」の choices が一覧ではありません: '、'", id="choices text"),
    pytest.param({"dakuten_mode": {"choices": ["全体", 2]}}, "「濁点追加モード」の choices に文字列でない値があります: 2",
                 id="choice not text"),
])
def test_a_value_that_cannot_be_used_changes_nothing(app, boxes, entries, message):
    set_range(app, "min_words", 3, 7)
    before = snapshot(app)
    # The word count is drawn first: it would change if anything were written.
    apply(app, only(min_words={"min": 15, "max": 15}, max_words={"min": 18, "max": 18}, **entries))
    assert snapshot(app) == before
    assert boxes.errors == [("エラー", "ランダム適用できませんでした: " + message)]


def test_numbers_given_as_text_or_real_are_converted(app, boxes):
    set_range(app, "min_words", 3, 20)
    apply(app, only(min_words={"min": "12", "max": 12.9}, dakuten_probability={"min": " 40 ", "max": 49.9}))
    assert boxes == []
    assert read(app, "min_words") == 12
    assert read(app, "dakuten_probability") == "40%"


def test_disabled_entries_and_an_empty_choice_list_write_nothing(app):
    app.separator_text.delete(0, "end")
    app.separator_text.insert(0, "、")
    before = snapshot(app)
    config = only(separator={"choices": []})
    config["min_words"].update(min="junk")       # disabled: never read
    apply(app, config)
    assert snapshot(app) == before


@pytest.mark.parametrize("key, value", [
    pytest.param("char_type", "katakana", id="char type no radio shows"),
    pytest.param("vowel_char_type", "hiragana", id="vowel char type no radio shows"),
    pytest.param("separator", "", id="empty symbol into an entry"),
    pytest.param("repeat_separator", "!!", id="symbol into an entry"),
    pytest.param("nakawari_kigou_char", "", id="empty symbol into a variable"),
    pytest.param("predakuten_removal_type", "両方", id="option menu"),
])
def test_choices_are_written_as_stored(app, key, value):
    apply(app, only(**{key: {"choices": [value]}}))
    assert read(app, key) == value


def test_a_percentage_beyond_the_main_sliders_limits_stops_at_the_limit(app):
    slider = app._sl_dakuten_probability
    slider.set_limits(4, 16)                     # 20% .. 80%
    try:
        apply(app, only(dakuten_probability={"min": 90, "max": 100}))
        assert app.dakuten_probability.get() == slider.get() == "80%"
    finally:
        slider.set_limits(0, 20)


# ---- the arithmetic -------------------------------------------------------------------


@pytest.mark.parametrize("args, expected", [
    pytest.param((25, 35, 10, 0, 100), [20, 30], id="pct 25..35"),
    pytest.param((95, 100, 10, 0, 100), [90, 100], id="pct 95..100"),
    pytest.param((0, 0, 10, 0, 100), [0], id="pct 0..0"),
    pytest.param((100, 100, 10, 0, 100), [100], id="pct 100..100"),
    pytest.param((0, 100, 10, 0, 100), list(range(0, 101, 10)), id="pct full"),
    pytest.param((5, 5, 10, 0, 100), [0], id="pct 5..5 cut down"),
    pytest.param((31, 34, 10, 0, 100), [30], id="pct within one ten"),
    pytest.param((-20, 500, 10, 0, 100), list(range(0, 101, 10)), id="pct beyond the scale"),
    pytest.param((-5, -1, 10, 0, 100), [0], id="pct below the scale"),
    pytest.param((60, 20, 10, 0, 100), [60], id="pct crossed"),
    pytest.param((100, 1000, 100, 100, 1000), list(range(100, 1001, 100)), id="boost full"),
    pytest.param((150, 180, 100, 100, 1000), [100], id="boost cut down"),
    pytest.param((250, 420, 100, 100, 1000), [200, 300, 400], id="boost cut bounds"),
    pytest.param((0, 50, 100, 100, 1000), [100], id="boost below its scale"),
    pytest.param((990, 5000, 100, 100, 1000), [900, 1000], id="boost beyond its scale"),
])
def test_grid_candidates(args, expected):
    assert _draws.grid_candidates(*args) == expected


@pytest.mark.parametrize("args, expected", [
    pytest.param((0, 10, 1, (1, 20)), list(range(1, 11)), id="inside the scale"),
    pytest.param((-5, 2, 1, None), [0, 1, 2], id="negative lower end counts as 0"),
    pytest.param((9, 4, 1, None), [9], id="crossed: the lower end"),
    pytest.param((31, 34, 5, (0, 100)), [30], id="no step value: the nearest, lower on a tie"),
    pytest.param((33, 34, 5, (0, 100)), [35], id="no step value: the nearest"),
    pytest.param((150, 160, 5, (0, 100)), [100], id="beyond the scale: its top step"),
    pytest.param((31, 34, 5, None), [30], id="no scale"),
    pytest.param((33, 34, 5, None), [35], id="no scale: the step above, nearer"),
    pytest.param((3, 4, 5, None), [5], id="no scale: the step above the only one near"),
    pytest.param((1, 4, 5, (1, 4)), [], id="a scale without a step"),
    pytest.param((31, 47, 5, (0, 100)), [35, 40, 45], id="step values"),
    pytest.param((90, 200, 5, (0, 100)), [90, 95, 100], id="cut at the scale"),
])
def test_int_candidates(args, expected):
    assert _draws.int_candidates(*args) == expected


@pytest.mark.parametrize("val, lo, hi, step, expected", [
    (2.5, 0, 10, 1, 2), (3.5, 0, 10, 1, 4), (62.5, 0, 100, 5, 60), (12.5, 0, 100, 5, 10),
    (17.5, 0, 100, 5, 20), (-3.2, 0, 10, 1, 0), (140.0, 0, 100, 5, 100), (349.0, 100, 1000, 100, 300),
])
def test_snap_rounds_halves_to_even_and_limits(val, lo, hi, step, expected):
    assert _draws.snap(val, lo, hi, step) == expected
