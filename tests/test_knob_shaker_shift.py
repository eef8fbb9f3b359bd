"""The two variation buttons of the randomiser window: "ランダマイザー設定変更"
(the window's own switches, drawing ranges and choices, inside each row's
limit handles) and "メイン設定変更" (the main window's current settings,
inside the limit handles of the main window's own sliders, symbols kept with
"記号は固定"), with their draws and the order of the draws, snapping, ordering
of range ends, a word length outside its list, status text and save; a
varied whole-number range always holding a step of its main control, so
that "ランダム実行" applies every setting after any variation."""
import random

import pytest

import knob_shaker
from knob_shaker import SETTINGS_META
from knob_support import META, SYMBOL_KEYS, RandWindow, main_window, read, snapshot

VARY = "ランダマイザー設定変更"
SHIFT = "メイン設定変更"
STEP = {"int_pair": 1, "str_pair": 1, "percent": 5, "boost": 100}
# Whole-number ranges whose main-window control moves by more than 1.
MAIN_STEP = {"nakawari_limit_range": 5}


@pytest.fixture
def app(workdir, tk_root, boxes):
    return main_window(tk_root)


@pytest.fixture
def rw(app):
    return RandWindow(app)


def slider_rows(rw):
    return [(d, rw.rec[d["key"]]["slider"]) for d in SETTINGS_META if d["type"] in STEP]


def ticked(rw, key):
    return [v for v, var in rw.rec[key]["choice_vars"].items() if var.get()]


# ---- "ランダマイザー設定変更" ------------------------------------------------------------


def test_both_sliders_at_zero_change_nothing(rw, draws):
    before = rw.state()
    rw.shake(VARY, 0, 0)
    assert rw.state() == before
    assert draws.calls == []


def test_full_enable_chance_turns_every_switch_on_and_moves_nothing(rw):
    for key in ("separator", "words_range", "dakuten_mode", "replacement_full_enabled"):
        rw.rec[key]["enabled"].set(False)
    ranges = {d["key"]: (s.get_min(), s.get_max()) for d, s in slider_rows(rw)}
    rw.shake(VARY, 100, 0)
    assert all(r["enabled"].get() for r in rw.rec.values())
    assert rw.rec["separator"]["_main_cb"].cget("fg") == "black"        # ungreyed
    assert {d["key"]: (s.get_min(), s.get_max()) for d, s in slider_rows(rw)} == ranges
    assert rw.app.prefs_ledger.saves == 0 and rw.status.cget("text") == ""


def test_full_variation_draws_each_end_from_the_grid_between_the_limits(rw, draws):
    rw.rec["dakuten_probability"]["slider"].set_limits(20, 80)
    rw.rec["vowel_tsu_add_probability"]["slider"].set_limits(40, 40)   # nothing to move within
    for key in SYMBOL_KEYS:
        rw.rec[key]["enabled"].set(False)
        rw.rec[key]["choice_vars"]["♡"].set(False)
    symbols = {key: ticked(rw, key) for key in SYMBOL_KEYS}
    draws.always("randint", lambda a, b: b).always("random", 0.3)
    rw.shake(VARY, 100, 100)
    for d, slider in slider_rows(rw):
        lo, hi = slider.get_lo_limit(), slider.get_hi_limit()
        # A range narrower than its main control's step widens to one step.
        assert (slider.get_min(), slider.get_max()) == (hi - MAIN_STEP.get(d["key"], 1) + 1, hi), d["key"]
    assert (0, 12) in draws.of("randint")                # 20..80 in steps of 5
    assert (0, 9) in draws.of("randint")                 # the boost: 100..1000 in steps of 100
    assert (0, 0) not in draws.of("randint")
    # Switches are redrawn, symbols stay; every other choice box: random() < 0.5.
    assert all(rw.rec[key]["enabled"].get() for key in SYMBOL_KEYS)
    assert {key: ticked(rw, key) for key in SYMBOL_KEYS} == symbols
    for key in ("predakuten_removal_type", "vowel_char_type"):
        assert ticked(rw, key) == META[key]["choices"]


def test_full_variation_without_fixed_symbols_redraws_their_boxes(rw, draws):
    rw.symbol_fixed.invoke()
    draws.always("randint", lambda a, b: a).always("random", 0.7)
    rw.shake(VARY, 0, 100)
    assert all(ticked(rw, key) == [] for key in SYMBOL_KEYS)
    for d, slider in slider_rows(rw):
        lo = slider.get_lo_limit()
        assert (slider.get_min(), slider.get_max()) == (lo, lo + MAIN_STEP.get(d["key"], 1) - 1), d["key"]


def test_varied_ranges_always_hold_a_step_and_apply_in_full(rw, boxes):
    """150 presses at 100 % variation, each followed by "ランダム実行": every
    whole-number range holds a step of its main control, and every setting
    is applied."""
    rng = random.Random(26)
    meta = [d for d in SETTINGS_META if d["type"] in ("int_pair", "str_pair", "percent", "boost")]
    with pytest.MonkeyPatch.context() as mp:
        for name in ("randint", "random", "uniform", "choice"):
            mp.setattr(random, name, getattr(rng, name))
        for press in range(150):
            rw.shake(VARY, 100, 100)
            for d in meta:
                slider = rw.rec[d["key"]]["slider"]
                if d["type"] == "int_pair":
                    step = MAIN_STEP.get(d["key"], 1)
                    assert any(v % step == 0 for v in range(slider.get_min(), slider.get_max() + 1)), (press, d["key"])
            ranges = {d["key"]: (rw.rec[d["key"]]["slider"].get_min(), rw.rec[d["key"]]["slider"].get_max())
                      for d in meta}
            rw.press("ランダム実行")
            assert boxes.errors == [], press
            assert rw.status.cget("text") == "ランダム適用しました"
            for d in meta:
                lo, hi = ranges[d["key"]]
                if d["type"] == "int_pair":
                    for end in (d["key_min"], d["key_max"]):
                        assert lo <= read(rw.app, end) <= hi and read(rw.app, end) % MAIN_STEP.get(d["key"], 1) == 0
                elif d["type"] == "str_pair":
                    assert lo <= d["values"].index(read(rw.app, d["key"])) <= hi, (press, d["key"])
                else:                                    # bounds cut down to multiples of 10 (100)
                    unit = 10 if d["type"] == "percent" else 100
                    drawn = int(read(rw.app, d["key"]).rstrip("%"))
                    assert drawn in range(lo // unit * unit, hi // unit * unit + 1, unit), (press, d["key"])


def test_partial_variation_moves_by_a_share_of_the_limits_and_snaps(rw, draws):
    rw.rec["dakuten_probability"]["slider"].set_range(20, 60)
    draws.always("uniform", lambda a, b: b).always("random", 0.99)
    before = {key: ticked(rw, key) for key, r in rw.rec.items() if "choice_vars" in r}
    rw.shake(VARY, 0, 50)
    spans = {key: (rw.rec[key]["slider"].get_min(), rw.rec[key]["slider"].get_max())
             for key in ("dakuten_probability", "vowel_last_boost", "words_range")}
    # 20 + 50 = 70, 60 + 50 lands on the limit; 100 + 450 = 550 -> 600 and 1 + 9.5 = 10.5 -> 10 (halves to even).
    assert spans == {"dakuten_probability": (70, 100), "vowel_last_boost": (600, 1000), "words_range": (10, 20)}
    assert {key: ticked(rw, key) for key in before} == before      # 99 is not below 50


def test_a_choice_row_may_end_with_nothing_ticked(rw, draws):
    draws.always("random", 0.0).always("uniform", 0.0).always("randint", lambda a, b: a)
    draws.always("choice", lambda seq: seq[0])
    rw.shake(VARY, 0, 50)                                 # every box flips
    assert ticked(rw, "predakuten_removal_type") == []
    rw.press("ランダム実行")
    assert rw.shaker.config["predakuten_removal_type"]["choices"] == []


def test_range_variation_draws_row_by_row_switch_then_lower_then_upper(rw, draws):
    rw.rec["vowel_tsu_add_probability"]["slider"].set_limits(40, 40)   # nothing to move within
    draws.always("random", 0.9).always("uniform", 0.0)
    rw.shake(VARY, 50, 50)
    expected = []
    for d in SETTINGS_META:
        expected.append("random")                                       # the switch
        if d["type"] in STEP and d["key"] != "vowel_tsu_add_probability":
            expected += ["uniform", "uniform"]
        elif d["type"] == "choice" and not d.get("binary") and d["key"] not in SYMBOL_KEYS:
            expected += ["random"] * len(d["choices"])
    assert [call[0] for call in draws.calls] == expected


# ---- "メイン設定変更" ---------------------------------------------------------------------


def test_main_shift_picks_each_setting_before_drawing_its_move(rw, draws):
    # Every setting is picked (90 < 100); no choice or flag changes (90 is not below 50).
    draws.always("random", 0.9).always("uniform", 0.0)
    before = snapshot(rw.app)
    rw.shake(SHIFT, 100, 50)
    expected = []
    for d in SETTINGS_META:
        expected.append("random")                                       # picked
        kind = d["type"]
        if kind == "int_pair":
            expected += ["uniform", "uniform"]
        elif kind in STEP:
            expected.append("uniform")
        elif kind == "bool" or (kind == "choice" and d["key"] not in SYMBOL_KEYS and len(d["choices"]) > 1):
            expected.append("random")                                   # the chance to change
    assert [call[0] for call in draws.calls] == expected
    after = snapshot(rw.app)
    assert {k: after[k] for k in after if META.get(k, {}).get("type") in ("bool", "choice")} == {
        k: before[k] for k in before if META.get(k, {}).get("type") in ("bool", "choice")}


@pytest.mark.parametrize("enable, variation", [(0, 50), (50, 0), (0, 0)])
def test_a_zero_slider_leaves_the_main_window_alone(rw, draws, enable, variation):
    before = snapshot(rw.app)
    rw.shake(SHIFT, enable, variation)
    assert snapshot(rw.app) == before
    assert draws.calls == []
    assert rw.status.cget("text") == "メイン設定を変動しました"


def put_symbols(app, text):
    for key in SYMBOL_KEYS:
        if key == "nakawari_kigou_char":
            app.nakawari_kigou_char.set(text)
        else:
            entry = app.separator_text if key == "separator" else getattr(app, key)
            entry.delete(0, "end")
            entry.insert(0, text)


def test_full_shift_stays_within_the_main_sliders_limits(rw):
    app = rw.app
    app.min_words.slider.set_limits(5, 12)
    app.nakawari_limit_min.slider.set_limits(20, 60)
    app._sl_dakuten_probability.set_limits(4, 16)         # 20% .. 80%
    app._sl_vowel_last_boost.set_limits(1, 4)             # 200% .. 500%
    app._sl_word_length_limit.set_limits(2, 5)            # "3" .. "6"
    put_symbols(app, "X")
    random.seed(7)
    for _ in range(25):
        rw.shake(SHIFT, 100, 100)
        s = snapshot(app)
        assert 5 <= s["min_words"] <= s["max_words"] <= 12
        assert 20 <= s["nakawari_limit_min"] <= s["nakawari_limit_max"] <= 60
        assert s["nakawari_limit_min"] % 5 == 0 == s["nakawari_limit_max"] % 5
        for d in SETTINGS_META:
            key = d["type"] == "int_pair" and d["key_min"] or d["key"]
            if d["type"] == "percent":
                assert s[key].endswith("%") and int(s[key][:-1]) % 5 == 0
            elif d["type"] == "choice" and key not in SYMBOL_KEYS:
                assert s[key] in d["choices"]
        assert 20 <= int(s["dakuten_probability"][:-1]) <= 80
        assert s["vowel_last_boost"] in ("200%", "300%", "400%", "500%")
        assert s["word_length_limit"] in ("3", "4", "5", "6")
        assert all(s[key] == "X" for key in SYMBOL_KEYS)
    assert app.prefs_ledger.saves == 25
    assert (rw.status.cget("text"), rw.status.cget("fg")) == ("メイン設定を変動しました", "#2255aa")


def test_without_fixed_symbols_the_symbols_are_drawn_too(rw):
    put_symbols(rw.app, "X")
    rw.symbol_fixed.invoke()
    rw.shake(SHIFT, 100, 100)
    for key in SYMBOL_KEYS:
        assert read(rw.app, key) in knob_shaker._SYMBOL_CHOICES


def test_a_value_outside_close_limits_is_pulled_inside(rw):
    app = rw.app
    app._sl_word_length_limit.set_limits(2, 5)
    for variation in (5, 50, 95):
        app.word_length_limit.set("無制限")
        rw.shake(SHIFT, 100, variation)
        assert app.word_length_limit.get() == "6"


@pytest.mark.parametrize("limits, shown", [
    pytest.param((9, 9), "無制限", id="limits on the last value"),
    pytest.param((2, 5), "6", id="pulled inside"),
])
def test_a_word_length_not_in_the_list_counts_as_the_last_value(rw, limits, shown):
    app = rw.app
    app._sl_word_length_limit.set_limits(*limits)
    app.word_length_limit.set("abc")
    rw.shake(SHIFT, 100, 50)
    assert app.word_length_limit.get() == shown


def test_limit_handles_on_one_value_keep_the_setting_as_it_is(rw):
    app = rw.app
    app.dakuten_probability.set("90%")
    app._sl_dakuten_probability.set_limits(8, 8)          # 40% .. 40%
    app.min_words.slider.set_limits(4, 4)
    before = read(app, "min_words"), read(app, "max_words")
    rw.shake(SHIFT, 100, 100)
    assert app.dakuten_probability.get() == "90%"
    assert (read(app, "min_words"), read(app, "max_words")) == before


def test_shifted_range_ends_are_written_in_order_and_hold(rw, draws):
    rw.app.min_words.slider.set_range(3, 7)
    # Words 1..20, variation 50: a spread of 9.5; 3 + 9 = 12 and 7 + 2 = 9 cross.
    draws.script("uniform", 9, 2).always("uniform", 0.0)
    draws.always("random", 0.0).always("choice", lambda seq: seq[0])
    rw.shake(SHIFT, 100, 50)
    assert (read(rw.app, "min_words"), read(rw.app, "max_words")) == (9, 12)


def test_a_picked_flag_flips_and_a_picked_choice_changes(rw, draws):
    app = rw.app
    before = snapshot(app)
    draws.always("random", 0.2).always("uniform", 0.0).always("choice", lambda seq: seq[-1])
    rw.shake(SHIFT, 100, 30)                              # 20 < 30: every setting changes
    after = snapshot(app)
    for d in SETTINGS_META:
        key = d["key"]
        if d["type"] == "bool":
            assert after[key] is (not before[key]), key
        elif d["type"] == "choice" and key not in SYMBOL_KEYS:
            assert after[key] != before[key] and after[key] in d["choices"], key
