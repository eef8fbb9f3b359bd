"""The randomiser's settings table, its default configuration, the
KnobShaker object, its link to the settings store and refresh_window."""
import tkinter

import pytest

import knob_shaker
import span_rail
from _babblory_common_hooks import settings as registry
from knob_shaker import CHOICE_LABELS, SETTINGS_META, KnobShaker, get_default_config

META = {d["key"]: d for d in SETTINGS_META}
SYMBOLS = ["", "、", " ", "　", "♡", "♪", "～", "ー", "…", "！", "!!"]


# ---- settings table ---------------------------------------------------------------


# The table's rows in their fixed order; a setting added later has a row of
# its own among them, in its group.
ROW_KEYS = [
    "words_range", "word_length_limit",
    "nakawari_vowel_probability", "nakawari_douon_probability", "nakawari_tsu_probability",
    "nakawari_kigou_probability", "nakawari_small_probability", "nakawari_katakana_probability",
    "nakawari_kigou_char", "nakawari_limit_range",
    "separator_probability", "separator_space_on_zero", "separator_add_space", "separator", "separator_range",
    "repeat_probability", "repeat_separator",
    "vowel_range", "vowel_small_probability", "vowel_last_boost", "vowel_skip_non_kana", "vowel_replace_char",
    "vowel_replace_probability", "vowel_tsu_add_probability", "vowel_char_type", "vowel_random_probability",
    "char_type", "char_random_probability",
    "predakuten_removal_probability", "predakuten_removal_mode", "predakuten_removal_type", "dakuten_type",
    "dakuten_probability", "dakuten_mode",
    "replacement_enabled", "replacement_pre_enabled", "replacement_full_enabled",
]


def test_table_order_groups_and_types():
    keys = [d["key"] for d in SETTINGS_META]
    assert keys == registry.window_rows()
    assert [key for key in keys if key in ROW_KEYS] == ROW_KEYS
    groups = list(dict.fromkeys(d["group"] for d in SETTINGS_META))
    assert groups == ["単語数", "単語中割", "区切り文字", "頭文字復唱", "末尾母音", "文字種", "濁点", "置換"]
    types = [META[key]["type"] for key in ROW_KEYS]
    assert {t: types.count(t) for t in set(types)} == {
        "int_pair": 4, "str_pair": 1, "percent": 15, "boost": 1, "choice": 10, "bool": 6}
    for d in SETTINGS_META:
        assert list(d)[:4] == ["group", "key", "label", "type"]


@pytest.mark.parametrize("key, fields", [
    ("words_range", {"label": "単語数", "pair_next": True, "key_min": "min_words", "key_max": "max_words",
                     "range": (1, 20)}),
    ("word_length_limit", {"values": ["1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"]}),
    ("nakawari_limit_range", {"key_min": "nakawari_limit_min", "key_max": "nakawari_limit_max", "range": (0, 100)}),
    ("separator_range", {"label": "区切り 連続数", "range": (1, 10)}),
    ("vowel_range", {"label": "末尾母音 連続数", "pair_next": True, "range": (0, 10)}),
    ("separator_probability", {"inline_bools": [{"key": "separator_space_on_zero", "label": "なし時半SP"},
                                                {"key": "separator_add_space", "label": "区切り後半SP"}]}),
    ("vowel_last_boost", {"type": "boost", "label": "最終単語強化係数", "inline_item": "vowel_skip_non_kana"}),
    ("vowel_char_type", {"pair_next": True, "choices": ["hiragana", "katakana", "random"]}),
    ("char_type", {"pair_next": True, "binary": True,
                   "choices": ["original", "hiragana", "katakana", "complete_random", "word_random"]}),
    ("predakuten_removal_mode", {"skip_row": True, "binary": True, "choices": ["単語判定", "1文字ずつ判定"]}),
    ("dakuten_type", {"binary": True, "choices": ["正濁点", "偽濁点を含む"]}),
    ("dakuten_probability", {"label": "濁点追加確率", "inline_item": "dakuten_mode"}),
    ("replacement_enabled", {"label": "置換ON/OFF", "inline_bools": [
        {"key": "replacement_pre_enabled", "label": "事前置換"},
        {"key": "replacement_full_enabled", "label": "全体置換"}]}),
    ("vowel_random_probability", {"label": "ランダム時カタカナ確率(末尾母音)"}),
])
def test_descriptor_fields(key, fields):
    for name, value in fields.items():
        assert META[key][name] == value


def test_flags_are_present_only_where_set():
    assert [d["key"] for d in SETTINGS_META if d.get("skip_row")] == [
        "separator_space_on_zero", "separator_add_space", "vowel_skip_non_kana", "predakuten_removal_mode",
        "dakuten_mode", "replacement_pre_enabled", "replacement_full_enabled"]
    assert [d["key"] for d in SETTINGS_META if d.get("pair_next")] == [
        "words_range", "nakawari_vowel_probability", "nakawari_tsu_probability", "nakawari_small_probability",
        "vowel_range", "vowel_replace_probability", "vowel_char_type", "char_type", "predakuten_removal_type"]
    assert all(d.get(f) in (None, True) for d in SETTINGS_META for f in ("pair_next", "skip_row", "binary"))


def test_symbol_settings_share_one_list():
    assert knob_shaker._SYMBOL_CHOICES == SYMBOLS
    for key in ("nakawari_kigou_char", "separator", "repeat_separator", "vowel_replace_char"):
        assert META[key]["choices"] is knob_shaker._SYMBOL_CHOICES


def test_choice_labels():
    assert len(CHOICE_LABELS) == 33
    assert CHOICE_LABELS[""] == "（空）"
    assert CHOICE_LABELS[" "] == "半SP" and CHOICE_LABELS["　"] == "全SP"
    assert CHOICE_LABELS["complete_random"] == "完全ランダム"
    assert [CHOICE_LABELS[str(d)] for d in range(1, 10)] == [f"{d}字" for d in range(1, 10)]
    assert "!!" not in CHOICE_LABELS


# ---- default configuration ----------------------------------------------------------


def test_default_config():
    config = get_default_config()
    assert set(config) == set(registry.draw_order())
    assert not {"words_range", "nakawari_limit_range", "separator_range", "vowel_range"} & set(config)
    assert list(config)[:3] == ["min_words", "max_words", "word_length_limit"]
    assert config["min_words"] == config["max_words"] == {"enabled": True, "min": 1, "max": 20}
    assert config["min_words"] is not config["max_words"]
    assert config["nakawari_limit_max"] == {"enabled": True, "min": 0, "max": 100}
    assert config["vowel_min"] == {"enabled": True, "min": 0, "max": 10}
    assert config["word_length_limit"] == {"enabled": True, "min_idx": 0, "max_idx": 9}
    assert config["dakuten_probability"] == {"enabled": True, "min": 0, "max": 100}
    assert config["vowel_last_boost"] == {"enabled": True, "min": 100, "max": 1000}
    assert config["separator"] == {"enabled": True, "choices": SYMBOLS}
    assert config["char_type"]["choices"] == META["char_type"]["choices"]
    assert config["replacement_full_enabled"] == {"enabled": True}
    assert not any("lo_limit" in e or "hi_limit" in e for e in config.values())


def test_default_config_shares_nothing():
    first = get_default_config()
    first["separator"]["choices"].clear()
    first["char_type"]["choices"].append("x")
    first["min_words"]["min"] = 9
    second = get_default_config()
    assert second["separator"]["choices"] == SYMBOLS
    assert knob_shaker._SYMBOL_CHOICES == SYMBOLS
    assert META["char_type"]["choices"] == ["original", "hiragana", "katakana", "complete_random", "word_random"]
    assert second["min_words"]["min"] == 1
    assert first["max_words"]["min"] == 1


# ---- KnobShaker ---------------------------------------------------------------------


def test_new_randomiser_and_its_store_link():
    shaker = KnobShaker()
    assert shaker.config == get_default_config()
    assert (shaker._win, shaker._widget_vars, shaker._prefs_ledger) == (None, None, None)
    assert shaker.save() is None                       # no store yet: nothing happens

    class Ledger:
        calls = 0

        def save_settings(self):
            Ledger.calls += 1
            return "ignored"

    ledger = Ledger()
    assert shaker.set_prefs_ledger(ledger) is None
    assert shaker._prefs_ledger is ledger
    assert shaker.save() is None
    assert Ledger.calls == 1
    assert KnobShaker().config is not shaker.config


# ---- refresh_window -------------------------------------------------------------------


class Recorder:
    """A stand-in slider that records the calls made on it."""

    def __init__(self, lo=0, hi=100):
        self.calls = []
        self.lo, self.hi = lo, hi

    def set_limits(self, lo, hi):
        self.calls.append(("set_limits", lo, hi))
        self.lo, self.hi = lo, hi

    def set_range(self, lo, hi):
        self.calls.append(("set_range", lo, hi))

    def get_lo_limit(self):
        return self.lo

    def get_hi_limit(self):
        return self.hi


@pytest.fixture
def window(tk_root):
    """A KnobShaker with an 'open window' holding widget records for a few rows."""
    shaker = KnobShaker()
    win = tkinter.Toplevel(tk_root)
    bool_var = lambda v=False: tkinter.BooleanVar(tk_root, v)  # noqa: E731
    records = {
        "words_range": {"enabled": bool_var(), "slider": Recorder(), "key_min": "min_words", "key_max": "max_words"},
        "word_length_limit": {"enabled": bool_var(), "slider": Recorder()},
        "dakuten_probability": {"enabled": bool_var(), "slider": Recorder(lo=10, hi=80)},
        "vowel_last_boost": {"enabled": bool_var(), "slider": Recorder(lo=200, hi=900)},
        "separator": {"enabled": bool_var(), "choice_vars": {v: bool_var() for v in SYMBOLS}},
        "char_type": {"enabled": bool_var()},
        "replacement_enabled": {"enabled": bool_var(True)},
    }
    shaker._win, shaker._widget_vars = win, records
    return shaker, win, records


def test_refresh_puts_config_into_the_widgets_limits_first(window):
    shaker, _, rec = window
    shaker.config["min_words"].update(enabled=False, min=4, lo_limit=2)
    shaker.config["max_words"].update(max=9, hi_limit=12)
    shaker.config["word_length_limit"].update(min_idx=1, max_idx=5, lo_limit=1, hi_limit=8)
    shaker.config["dakuten_probability"].update(min=20, max=60, lo_limit=5, hi_limit=95)
    shaker.config["separator"]["choices"] = ["、", "!!"]
    shaker.config["replacement_enabled"]["enabled"] = False
    assert shaker.refresh_window() is None
    assert rec["words_range"]["enabled"].get() is False
    assert rec["words_range"]["slider"].calls == [("set_limits", 2, 12), ("set_range", 4, 9)]
    assert rec["word_length_limit"]["slider"].calls == [("set_limits", 1, 8), ("set_range", 1, 5)]
    assert rec["dakuten_probability"]["slider"].calls == [("set_limits", 5, 95), ("set_range", 20, 60)]
    assert {v for v, var in rec["separator"]["choice_vars"].items() if var.get()} == {"、", "!!"}
    assert rec["replacement_enabled"]["enabled"].get() is False
    assert rec["char_type"]["enabled"].get() is True


def test_refresh_fills_gaps_with_defaults(window):
    shaker, _, rec = window
    shaker.config = {"dakuten_probability": {"min": "x", "max": 50.7}, "vowel_last_boost": "junk",
                     "separator": {"choices": "、"}}
    shaker.refresh_window()
    # missing entries: enabled and the full range; missing limits of a percent row: the slider's own,
    # with the range held between them
    assert rec["words_range"]["slider"].calls == [("set_limits", 1, 20), ("set_range", 1, 20)]
    assert rec["word_length_limit"]["slider"].calls == [("set_limits", 0, 9), ("set_range", 0, 9)]
    assert rec["dakuten_probability"]["slider"].calls == [("set_limits", 10, 80), ("set_range", 10, 50)]
    assert rec["vowel_last_boost"]["slider"].calls == [("set_limits", 200, 900), ("set_range", 200, 900)]
    assert all(var.get() for var in rec["separator"]["choice_vars"].values())
    assert all(r["enabled"].get() for r in rec.values())


def test_refresh_on_a_real_range_slider_clamps_into_new_limits(tk_root, window):
    shaker, _, rec = window
    rail = span_rail.SpanRail(tk_root, from_=0, to=100, min_val=0, max_val=100, step=5)
    rec["dakuten_probability"]["slider"] = rail
    shaker.config["dakuten_probability"].update(min=0, max=100, lo_limit=20, hi_limit=60)
    shaker.refresh_window()
    assert (rail.get_lo_limit(), rail.get_hi_limit(), rail.get_min(), rail.get_max()) == (20, 60, 20, 60)


def test_refresh_without_an_open_window_does_nothing():
    shaker = KnobShaker()
    assert shaker.refresh_window() is None
    shaker._widget_vars = {"words_range": {}}           # a window never set
    shaker.refresh_window()
    assert shaker._widget_vars == {"words_range": {}}


@pytest.mark.parametrize("how", ["destroyed", "raises"])
def test_refresh_forgets_a_window_that_is_gone(window, how):
    shaker, win, rec = window
    if how == "destroyed":
        win.destroy()
    else:
        class Broken:
            def winfo_exists(self):
                raise RuntimeError("gone")

        shaker._win = Broken()
    shaker.refresh_window()
    assert (shaker._win, shaker._widget_vars) == (None, None)
    assert rec["words_range"]["slider"].calls == []
