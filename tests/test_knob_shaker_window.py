"""The randomiser window opened from the main window: its sections and rows,
every slider and box whole at the default width, the start values from the
configuration, greyed rows, collect and refresh_window, "ランダム実行" with its
saves and status text (also over a range holding no step of its main
control), failed saves, one window at a time, closing (collected and saved;
always closed; the main window's close neither collects nor saves), the
status timer, the wheel (incl. X11 buttons 4/5), a closed window leaving
nothing behind, and a configuration replaced from outside with numbers beyond
a row's scale."""
import gc
import sys
import tkinter
import weakref

import pytest

from knob_shaker import SETTINGS_META
from knob_support import RandWindow, main_window, only, read, snapshot
from tk_support import toplevels, widgets

GREY = "#aaaaaa"
META = {d["key"]: d for d in SETTINGS_META}
SCALES = {"int_pair": None, "str_pair": (0, 9), "percent": (0, 100), "boost": (100, 1000)}

# The rows of each section, top to bottom ("|" pairs share a line).
LAYOUT = {
    "単語数": ["words_range|word_length_limit"],
    "単語中割": ["nakawari_vowel_probability|nakawari_douon_probability",
             "nakawari_tsu_probability|nakawari_kigou_probability",
             "nakawari_small_probability|nakawari_katakana_probability", "nakawari_kigou_char",
             "nakawari_limit_range"],
    "区切り文字": ["separator_probability", "separator", "separator_range"],
    "頭文字復唱": ["repeat_probability", "repeat_separator"],
    "末尾母音": ["vowel_range|vowel_small_probability", "vowel_last_boost", "vowel_replace_char",
             "vowel_replace_probability|vowel_tsu_add_probability", "vowel_char_type|vowel_random_probability"],
    "文字種": ["char_type|char_random_probability"],
    "濁点": ["predakuten_removal_probability", "predakuten_removal_type|dakuten_type", "dakuten_probability"],
    "置換": ["replacement_enabled"],
}
# Switches drawn inside another row: (row, label).
INLINE = {
    "separator_space_on_zero": ("separator_probability", "なし時半SP"),
    "separator_add_space": ("separator_probability", "区切り後半SP"),
    "vowel_skip_non_kana": ("vowel_last_boost", "仮名以外スキップ"),
    "predakuten_removal_mode": ("predakuten_removal_probability", "除去判定"),
    "dakuten_mode": ("dakuten_probability", "濁点追加モード"),
    "replacement_pre_enabled": ("replacement_enabled", "事前置換"),
    "replacement_full_enabled": ("replacement_enabled", "全体置換"),
}


@pytest.fixture
def app(workdir, tk_root, boxes):
    return main_window(tk_root)


@pytest.fixture
def timers(monkeypatch):
    """Records the window's timers (ms, callback, id) instead of letting them come due."""
    recorded = []
    real = tkinter.Misc.after

    def after(self, ms, func=None, *args):
        if ms != 2000:
            return real(self, ms, func, *args)
        ident = real(self, 10**7, func)
        recorded.append((ms, func, ident))
        return ident

    monkeypatch.setattr(tkinter.Misc, "after", after)
    return recorded


def row_keys(rw, row):
    """The settings drawn with their own switch in one row frame, left to right."""
    keys = [k for k, r in rw.rec.items() if "_main_cb" in r and str(r["_main_cb"]).startswith(str(row) + ".")]
    return sorted(keys, key=lambda k: str(rw.rec[k]["_main_cb"]))


def texts(widget_list):
    return [w.cget("text") for w in widget_list]


# ---- opening --------------------------------------------------------------------------


def test_the_main_windows_button_opens_every_section_and_row(app):
    rw = RandWindow(app)
    assert rw.win.title() == "ランダマイザー設定"
    assert rw.win.master is app.root
    assert set(rw.rec) == {d["key"] for d in SETTINGS_META}
    content = rw.win.nametowidget("!frame.canvas.content")
    sections = [w for w in content.winfo_children() if isinstance(w, tkinter.LabelFrame)]
    assert texts(sections) == list(LAYOUT) + ["ランダマイザー"]
    laid_out = {key for rows in LAYOUT.values() for row in rows for key in row.split("|")}
    for section in sections[:-1]:
        rows = ["|".join(row_keys(rw, row)) for row in section.winfo_children()]
        assert [row for row in rows if set(row.split("|")) & laid_out] == LAYOUT[section.cget("text")]
        # A setting added later: a row of its own in its group.
        assert {row: META[row]["group"] for row in rows if not set(row.split("|")) & laid_out} == {
            row: section.cget("text") for row in rows if not set(row.split("|")) & laid_out}
    for key, (row, label) in INLINE.items():
        assert "_main_cb" not in rw.rec[key]
        row_frame = rw.rec[row]["_main_cb"].master
        assert label in texts(widgets(row_frame, tkinter.Checkbutton))
    assert rw.enable_prob.get() == rw.variation.get() == "0%"
    assert rw.symbol_fixed.cget("text") == "記号は固定"


def test_choice_boxes_and_their_labels(app):
    rw = RandWindow(app)
    assert texts(rw.rec["separator"]["_secondary_cbs"]) == [
        "（空）", "、", "半SP", "全SP", "♡", "♪", "～", "ー", "…", "！", "!!"]
    assert texts(rw.rec["vowel_char_type"]["_secondary_cbs"]) == ["ひらがな", "カタカナ", "ランダム"]
    for key in ("char_type", "dakuten_type"):          # offered all together: no boxes of their own
        assert rw.rec[key]["_secondary_cbs"] == [] and "choice_vars" not in rw.rec[key]


def test_at_the_default_width_every_slider_and_box_is_whole(app):
    rw = RandWindow(app)
    rw.win.geometry("750x750")
    rw.win.update()
    assert rw.win.winfo_width() == 750
    for key, r in rw.rec.items():
        shown = r.get("_sliders", []) + r.get("_secondary_cbs", [])
        for w in shown + ([r["_main_cb"]] if "_main_cb" in r else []):
            assert (key, w.winfo_width()) == (key, w.winfo_reqwidth())
    # The choices of a half row stand in a column beside its switch.
    boxes = rw.rec["vowel_char_type"]["_secondary_cbs"]
    assert len({b.winfo_x() for b in boxes}) == 1 and len({b.winfo_y() for b in boxes}) == 3


def test_an_empty_configuration_opens_everything_on_and_at_full_scale(app):
    app.knob_shaker.config = {}
    rw = RandWindow(app)
    for d in SETTINGS_META:
        r = rw.rec[d["key"]]
        assert r["enabled"].get() is True
        if "slider" in r:
            lo, hi = SCALES[d["type"]] or d["range"]
            sl = r["slider"]
            assert (sl.get_min(), sl.get_max(), sl.get_lo_limit(), sl.get_hi_limit()) == (lo, hi, lo, hi)
            assert sl._disabled is False
        if "choice_vars" in r:
            assert all(v.get() for v in r["choice_vars"].values())


def test_the_window_opens_with_the_stored_configuration(app):
    config = app.knob_shaker.config
    config["min_words"].update(enabled=False, min=4, lo_limit=2)
    config["max_words"].update(max=9, hi_limit=12)
    config["dakuten_probability"].update(min=20, max=60, lo_limit=10, hi_limit=90)
    config["separator"].update(enabled=False, choices=["、"])
    config["separator_probability"]["enabled"] = False
    rw = RandWindow(app)
    words = rw.rec["words_range"]
    assert words["enabled"].get() is False and words["_main_cb"].cget("fg") == GREY
    assert (words["slider"].get_min(), words["slider"].get_max()) == (4, 9)
    assert (words["slider"].get_lo_limit(), words["slider"].get_hi_limit()) == (2, 12)
    assert words["slider"]._disabled is True
    dak = rw.rec["dakuten_probability"]["slider"]
    assert (dak.get_min(), dak.get_max(), dak.get_lo_limit(), dak.get_hi_limit()) == (20, 60, 10, 90)
    sep = rw.rec["separator"]
    assert [v for v, var in sep["choice_vars"].items() if var.get()] == ["、"]
    assert {cb.cget("state") for cb in sep["_secondary_cbs"]} == {"disabled"}
    # The switches inside a greyed row keep their look.
    inline = [cb for cb in widgets(rw.rec["separator_probability"]["_main_cb"].master, tkinter.Checkbutton)
              if cb.cget("text") == "なし時半SP"][0]
    assert inline.cget("fg") != GREY and inline.cget("state") == "normal"


def test_unticking_greys_exactly_that_row_and_ticking_restores_it(app):
    rw = RandWindow(app)
    before = rw.state()
    rw.rec["separator"]["_main_cb"].invoke()
    after = rw.state()
    changed = {k for k in before if before[k] != after[k]}
    assert changed == {"separator"}
    assert {cb.cget("state") for cb in rw.rec["separator"]["_secondary_cbs"]} == {"disabled"}
    rw.rec["separator"]["_main_cb"].invoke()
    assert rw.state() == before


def test_second_press_brings_the_open_window_forward(app, tk_root):
    rw = RandWindow(app)
    RandWindow(app)
    assert toplevels(tk_root) == [rw.win]
    assert app.knob_shaker._win is rw.win


# ---- collect and refresh ------------------------------------------------------------


def vary_controls(rw):
    rw.rec["words_range"]["slider"].set_limits(3, 15)
    rw.rec["words_range"]["slider"].set_range(5, 9)
    rw.rec["words_range"]["enabled"].set(False)
    rw.rec["word_length_limit"]["slider"].set_range(2, 4)
    rw.rec["vowel_last_boost"]["slider"].set_limits(200, 700)
    for var in rw.rec["repeat_separator"]["choice_vars"].values():
        var.set(False)
    rw.rec["separator"]["choice_vars"]["!!"].set(False)
    rw.rec["dakuten_mode"]["enabled"].set(False)


def test_collect_then_refresh_changes_nothing(app):
    rw = RandWindow(app)
    vary_controls(rw)
    before = rw.state()
    rw.press("ランダム実行")                          # collects first
    config = app.knob_shaker.config
    assert config["min_words"] == config["max_words"] == {
        "enabled": False, "min": 5, "max": 9, "lo_limit": 3, "hi_limit": 15}
    assert config["min_words"] is not config["max_words"]
    assert "words_range" not in config
    assert config["word_length_limit"] == {"enabled": True, "min_idx": 2, "max_idx": 4, "lo_limit": 0, "hi_limit": 9}
    assert config["repeat_separator"] == {"enabled": True, "choices": []}
    assert config["dakuten_mode"] == {"enabled": False, "choices": ["単語のみ", "全体"]}
    assert config["char_type"]["choices"] == ["original", "hiragana", "katakana", "complete_random", "word_random"]
    app.knob_shaker.refresh_window()
    assert rw.state() == before


def test_refresh_shows_a_replaced_configuration(app):
    rw = RandWindow(app)
    app.knob_shaker.config = only(dakuten_probability={"min": 30, "max": 40})
    app.knob_shaker.refresh_window()
    assert rw.rec["dakuten_probability"]["enabled"].get() is True
    assert rw.rec["separator"]["enabled"].get() is False
    assert rw.rec["separator"]["_main_cb"].cget("fg") == GREY      # re-greyed through the switch
    sl = rw.rec["dakuten_probability"]["slider"]
    assert (sl.get_min(), sl.get_max()) == (30, 40)


# ---- "ランダム実行" -------------------------------------------------------------------


def test_apply_collects_saves_applies_and_shows_its_status(app, timers):
    rw = RandWindow(app)
    for key, r in rw.rec.items():
        r["enabled"].set(key == "words_range")
    rw.rec["words_range"]["slider"].set_range(12, 12)
    rw.press("ランダム実行")
    assert (read(app, "min_words"), read(app, "max_words")) == (12, 12)
    assert app.prefs_ledger.saves == 2                 # the configuration, then the applied settings
    assert (rw.status.cget("text"), rw.status.cget("fg")) == ("ランダム適用しました", "green")
    [(ms, clear, _)] = timers
    clear()
    assert rw.status.cget("text") == ""


def test_the_first_presss_timer_empties_a_later_status(app, timers):
    rw = RandWindow(app)
    rw.press("ランダム実行")
    rw.shake("メイン設定変更", 0, 0)
    assert (rw.status.cget("text"), rw.status.cget("fg")) == ("メイン設定を変動しました", "#2255aa")
    [(_, first, _), _] = timers
    first()
    assert (rw.status.cget("text"), rw.status.cget("fg")) == ("", "#2255aa")   # the colour stays


def test_a_range_without_a_step_of_its_control_is_applied(app, boxes):
    rw = RandWindow(app)
    rw.rec["nakawari_limit_range"]["slider"].set_range(31, 34)
    rw.rec["dakuten_probability"]["slider"].set_range(40, 40)
    rw.rec["words_range"]["slider"].set_range(12, 12)
    rw.press("ランダム実行")
    assert boxes.errors == []
    # 30 and 35 lie as near to 31..34: the lower one.
    assert (read(app, "nakawari_limit_min"), read(app, "nakawari_limit_max")) == (30, 30)
    assert (read(app, "dakuten_probability"), read(app, "min_words"), read(app, "max_words")) == ("40%", 12, 12)
    assert rw.status.cget("text") == "ランダム適用しました"
    assert app.prefs_ledger.saves == 2


def test_a_configuration_that_cannot_be_applied_shows_no_status(app, boxes):
    rw = RandWindow(app)
    # An entry no control of the window stands for keeps what it holds.
    del rw.rec["dakuten_probability"]
    rw.shaker.config["dakuten_probability"] = {"enabled": True, "max": None}
    before = snapshot(app)
    rw.press("ランダム実行")
    assert snapshot(app) == before
    assert [t for t, _ in boxes.errors] == ["エラー"]
    assert rw.status.cget("text") == ""
    assert app.prefs_ledger.saves == 1                 # the configuration was saved, the settings not


def test_a_failed_save_is_reported_and_stops_the_apply(app, boxes):
    rw = RandWindow(app)
    app.prefs_ledger.fail_save = True
    before = snapshot(app)
    rw.press("ランダム実行")
    assert boxes.errors == [("エラー", "保存に失敗しました: disk full")]
    assert snapshot(app) == before
    assert rw.status.cget("text") == ""


def test_a_failed_save_after_the_main_settings_shift_is_reported(app, boxes):
    rw = RandWindow(app)
    app.prefs_ledger.fail_save = True
    rw.shake("メイン設定変更", 100, 100)
    assert boxes.errors == [("エラー", "保存に失敗しました: disk full")]
    assert rw.status.cget("text") == ""


# ---- closing --------------------------------------------------------------------------


def test_closing_collects_saves_and_forgets_the_window(app):
    rw = RandWindow(app)
    vary_controls(rw)
    rw.close()
    assert not rw.win.winfo_exists()
    assert app.knob_shaker.config["min_words"]["enabled"] is False
    assert app.knob_shaker.config["repeat_separator"]["choices"] == []
    assert (app.prefs_ledger.saves, app.prefs_ledger.sizes) == (1, ["randomizer"])
    shaker = app.knob_shaker
    assert (shaker._win, shaker._widget_vars, shaker._close_func) == (None, None, None)
    assert shaker.refresh_window() is None


@pytest.mark.parametrize("failing, errors", [
    pytest.param("fail_size", [], id="size"),
    pytest.param("fail_save", [("エラー", "保存に失敗しました: disk full")], id="settings"),
])
def test_the_window_closes_when_saving_fails(app, boxes, failing, errors):
    rw = RandWindow(app)
    setattr(app.prefs_ledger, failing, True)
    rw.close()
    assert not rw.win.winfo_exists()
    assert boxes.errors == errors
    assert app.knob_shaker._win is None


def test_close_window_keeps_what_was_set(app):
    rw = RandWindow(app)
    rw.rec["dakuten_probability"]["slider"].set_range(35, 45)
    app.knob_shaker.close_window()
    assert not rw.win.winfo_exists()
    assert app.knob_shaker.config["dakuten_probability"]["min"] == 35
    assert app.prefs_ledger.saves == 1
    app.knob_shaker.close_window()                     # none open: nothing happens
    assert app.prefs_ledger.saves == 1


def test_closing_the_main_window_neither_collects_nor_saves_the_randomiser(app, tk_root):
    rw = RandWindow(app)
    before = app.knob_shaker.config["dakuten_probability"]["min"]
    rw.rec["dakuten_probability"]["slider"].set_range(35, 45)
    tk_root.tk.call(tk_root.protocol("WM_DELETE_WINDOW"))
    assert app.knob_shaker.config["dakuten_probability"]["min"] == before != 35
    assert app.prefs_ledger.saves == 0
    assert app.prefs_ledger.sizes == ["main"]


def test_status_timer_is_cancelled_when_the_window_closes(app, timers, tk_root):
    rw = RandWindow(app)
    rw.press("ランダム実行")
    [(_, _, ident)] = timers
    assert ident in tk_root.tk.call("after", "info")
    rw.close()
    assert ident not in tk_root.tk.call("after", "info")


def test_the_variation_sliders_start_at_zero_on_every_opening(app):
    rw = RandWindow(app)
    rw.enable_prob.set("35%")
    rw.variation.set("100%")
    rw.close()
    again = RandWindow(app)
    assert again.enable_prob.get() == again.variation.get() == "0%"


def test_handlers_of_a_destroyed_window_do_nothing(app):
    rw = RandWindow(app)
    close = app.knob_shaker._close_func
    rw.win.destroy()                                   # gone with the main window, say
    assert app.knob_shaker._win is None
    assert close() is None
    assert app.prefs_ledger.saves == 0
    assert RandWindow(app).win.winfo_exists()          # a new one opens


def test_opening_and_closing_releases_the_window(app):
    for _ in range(2):
        RandWindow(app).close()
    gc.collect()
    refs = (sys.getrefcount(app), sys.getrefcount(app.knob_shaker))
    gone = []
    for _ in range(4):
        rw = RandWindow(app)
        rw.press("ランダム実行")
        gone.append(weakref.ref(rw.win))
        rw.close()
        del rw
    gc.collect()
    assert (sys.getrefcount(app), sys.getrefcount(app.knob_shaker)) == refs
    assert [w() for w in gone] == [None] * 4


# ---- wheel ------------------------------------------------------------------------------


@pytest.mark.parametrize("event, options, units", [
    pytest.param("<MouseWheel>", {"delta": 120}, [-1], id="one up"),
    pytest.param("<MouseWheel>", {"delta": 60}, [], id="less than a unit"),
    pytest.param("<MouseWheel>", {"delta": -360}, [3], id="three down"),
    pytest.param("<Button-4>", {}, [-1], id="x11 up"),
    pytest.param("<Button-5>", {}, [1], id="x11 down"),
])
def test_the_wheel_scrolls_wherever_the_pointer_is(app, event, options, units):
    rw = RandWindow(app)
    canvas = rw.win.nametowidget("!frame.canvas")
    scrolled = []
    canvas.yview_scroll = lambda n, what: scrolled.append((n, what))
    for widget in (rw.rec["dakuten_probability"]["slider"], rw.status):
        widget.event_generate(event, **options)
    assert scrolled == [(n, "units") for n in units] * 2


# ---- a configuration replaced from outside ------------------------------------------------


@pytest.mark.parametrize("key, entries, shown", [
    pytest.param("words_range", {"min_words": {"min": 500, "lo_limit": 300}, "max_words": {"max": 700, "hi_limit": 900}},
                 (20, 20, 20, 20), id="range above its scale"),
    pytest.param("words_range", {"min_words": {"min": -50, "lo_limit": -30}, "max_words": {"max": -10, "hi_limit": -5}},
                 (1, 1, 1, 1), id="range below its scale"),
    pytest.param("dakuten_probability", {"dakuten_probability": {"min": 150, "max": 400, "lo_limit": 120, "hi_limit": 250}},
                 (100, 100, 100, 100), id="percentage above"),
    pytest.param("vowel_last_boost", {"vowel_last_boost": {"min": -900, "max": 50, "lo_limit": -500, "hi_limit": 20}},
                 (100, 100, 100, 100), id="boost below"),
    pytest.param("word_length_limit", {"word_length_limit": {"min_idx": 20, "max_idx": 30, "lo_limit": 12, "hi_limit": 15}},
                 (9, 9, 9, 9), id="word length beyond the list"),
])
def test_refresh_keeps_stored_numbers_beyond_a_scale_on_it(app, boxes, key, entries, shown):
    rw = RandWindow(app)
    for name, fields in entries.items():
        app.knob_shaker.config[name].update(fields)
    app.knob_shaker.refresh_window()
    sl = rw.rec[key]["slider"]
    assert (sl.get_min(), sl.get_max(), sl.get_lo_limit(), sl.get_hi_limit()) == shown
    rw.close()
    assert RandWindow(app).state()[key][1:5] == list(shown)    # as an opening shows them
    assert boxes == []
