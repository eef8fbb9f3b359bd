"""The generate action of the main window: the 46 engine arguments (also each
setting's widget reaching the engine's step that uses it, through the probes
of phrase_mill_support.py), the coloured output, the flow diagram refresh (a
failed one shown in one box after the text is shown and the settings saved),
saving, the two kinds of error box, the step switch states and the buttons
below the output box."""
import json
import tkinter
from types import SimpleNamespace

import pytest

import babblory
from fakes import FakePrefs
from _babblory_common_hooks import settings as registry
from phrase_mill_support import PROBE_RULES, PROBES, engine_parameters, probe_outcome, script_probe

STEPS = [{"output": "in"}] + [{"before": "b", "after": "a"}] * 12 + [{"output": "out"}]


class Recorder:
    """Stands in for the engine's generate_babblory: records each call and
    answers with `result`, or raises `error`."""

    def __init__(self, result=None, error=None, on_call=None):
        self.calls = []
        self.result = result if result is not None else ("あいう", [{"start": 0, "length": 3, "index": 0}], STEPS)
        self.error = error
        self.on_call = on_call

    def generate_babblory(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if self.on_call:
            self.on_call()
        if self.error:
            raise self.error
        return self.result


@pytest.fixture
def app(workdir, tk_root, boxes):
    app = babblory.BabbloryApp(tk_root)
    tk_root.update_idletasks()
    app.text_gen_real = app.text_gen
    app.text_gen = Recorder()
    app.prefs_ledger = FakePrefs(real=app.prefs_ledger)
    return app


def set_proxy(proxy, value):
    proxy.delete(0, "end")
    proxy.insert(0, value)


def set_entry(entry, value):
    entry.delete(0, "end")
    entry.insert(0, value)


def output(app):
    return app.babblory.get("1.0", "end-1c")


def ranges(box, tag):
    r = [str(i) for i in box.tag_ranges(tag)]
    return list(zip(r[::2], r[1::2]))


# ---- the 46 arguments -------------------------------------------------------------
# The engine's first 46 arguments, in their fixed order; a setting added later
# comes after them (its own tests check its value).

DEFAULT_ARGS = (
    3, 7, "", 1, 1, 0, 0, "original", "original", 0, "、", 0, False, False, False, False, "", "random", 0, 100,
    False, True, False, 0, "単語のみ", "偽濁点を含む", "", 0, 0, 100, False, 0, "単語判定", "両方", 50, 50,
    0, 0, 0, 0, 0, 0, "", 0, 0, False,
)


def test_defaults_reach_the_engine_positionally(app):
    app.show_babblory()
    [(args, kwargs)] = app.text_gen.calls
    assert (args[:46], kwargs) == (DEFAULT_ARGS, {}) and len(args) == len(engine_parameters())
    assert [type(a) for a in args[:2]] == [int, int] and type(args[12]) is bool


def test_every_setting_reaches_its_own_position(app):
    """Each setting gets a value of its own, so a swap of two arguments shows."""
    set_proxy(app.min_words, 2)
    set_proxy(app.max_words, 9)
    set_entry(app.separator_text, "／")
    set_proxy(app.separator_max, 4)
    set_proxy(app.separator_min, 3)
    set_proxy(app.vowel_max, 6)
    set_proxy(app.vowel_min, 5)
    app.char_type_var.set("word_random")
    app.vowel_char_type_var.set("random")
    app.repeat_probability.set("10%")
    set_entry(app.repeat_separator, "…")
    app.vowel_small_probability.set("15%")
    app.vowel_skip_non_kana_var.set(True)
    app.separator_space_on_zero_var.set(True)
    app._input_hide_placeholder()
    app.input_text.insert("1.0", "＄あ ＄い")
    app.input_mode_var.set("sequential")
    app.word_length_limit.set("4")
    app.vowel_last_boost.set("300%")
    app.replacement_enabled_var.set(True)
    app.replacement_pre_enabled_var.set(False)
    app.replacement_full_enabled_var.set(True)
    app.dakuten_probability.set("20%")
    app.dakuten_mode_var.set("全体")
    app.dakuten_type_var.set("正濁点")
    set_entry(app.vowel_replace_char, "～")
    app.vowel_replace_probability.set("25%")
    app.vowel_tsu_add_probability.set("30%")
    app.separator_probability.set("35%")
    app.separator_add_space_var.set(True)
    app.predakuten_removal_probability.set("40%")
    app.predakuten_removal_mode_var.set("1文字ずつ判定")
    app.predakuten_removal_type_var.set("偽濁点")
    app.char_random_probability.set("45%")
    app.vowel_random_probability.set("55%")
    app.nakawari_vowel_probability.set("60%")
    app.nakawari_douon_probability.set("65%")
    app.nakawari_small_probability.set("70%")
    app.nakawari_katakana_probability.set("75%")
    app.nakawari_tsu_probability.set("80%")
    app.nakawari_kigou_probability.set("85%")
    app.nakawari_kigou_char.set("・")
    set_proxy(app.nakawari_limit_max, 50)
    set_proxy(app.nakawari_limit_min, 15)
    app.vowel_skip_tsu_var.set(True)
    app.show_babblory()
    (args, kwargs), = app.text_gen.calls
    assert kwargs == {}
    assert args[:46] == (
        2, 9, "／", 3, 4, 5, 6, "word_random", "random", 10, "…", 15, False, True, True, True, "＄あ ＄い",
        "sequential", 4, 300, True, False, True, 20, "全体", "正濁点", "～", 25, 30, 35, True, 40,
        "1文字ずつ判定", "偽濁点", 45, 55, 60, 65, 70, 75, 80, 85, "・", 15, 50, True,
    )


@pytest.mark.parametrize(
    "char_type, flags",
    [("complete_random", (True, False)), ("word_random", (False, True)), ("hiragana", (False, False))],
)
def test_character_type_flags(app, char_type, flags):
    app.char_type_var.set(char_type)
    app.show_babblory()
    args = app.text_gen.calls[0][0]
    assert args[7] == char_type and (args[12], args[13]) == flags


@pytest.mark.parametrize(
    "attr, text, index, value",
    [
        ("word_length_limit", "無制限", 18, 0),
        ("word_length_limit", "3", 18, 3),
        ("repeat_probability", "100%", 9, 100),
        ("repeat_probability", "50%%", 9, 50),
        ("repeat_probability", "37%", 9, 37),
    ],
)
def test_conversions(app, attr, text, index, value):
    getattr(app, attr).set(text)
    app.show_babblory()
    assert app.text_gen.calls[0][0][index] == value


@pytest.mark.parametrize(
    "typed, passed",
    [(" \n　＄あ　＄い \t\n", "＄あ　＄い"), ("  \n　\t", ""), ("あ  い", "あ  い")],
)
def test_input_text_is_stripped(app, typed, passed):
    app._input_hide_placeholder()
    app.input_text.insert("1.0", typed)
    app.show_babblory()
    assert app.text_gen.calls[0][0][16] == passed


def test_placeholder_counts_as_empty_input(app):
    assert app._input_placeholder_active
    app.show_babblory()
    assert app.text_gen.calls[0][0][16] == ""


# ---- result ---------------------------------------------------------------------


def test_words_are_coloured_by_their_index(app):
    positions = [
        {"start": 0, "length": 3, "index": 0},
        {"start": 4, "length": 2, "index": 13},
        {"start": 7, "length": 1, "index": 9},
    ]
    app.text_gen = Recorder(("あいう、えお、か", positions, STEPS))
    app.show_babblory()
    box = app.babblory
    assert output(app) == "あいう、えお、か"
    assert ranges(box, "word_0") == [("1.0", "1.3")]
    assert ranges(box, "word_3") == [("1.4", "1.6")]
    assert ranges(box, "word_9") == [("1.7", "1.8")]
    assert (box.tag_cget("word_9", "background"), box.tag_cget("word_9", "foreground")) == ("#FFE6E6", "#990000")
    assert (box.tag_cget("word_3", "background"), box.tag_cget("word_3", "foreground")) == ("#FFF0E6", "#CC6600")
    assert box.tag_names()[-1] == "sel"
    assert app.last_step_texts is STEPS
    assert app.prefs_ledger.saves == 1


# The ten word colours as (background, foreground); the tenth background
# repeats the first.
WORD_COLOURS = [
    ("#FFE6E6", "#CC0000"), ("#E6F7F7", "#008B8B"), ("#E6F2FF", "#0066CC"), ("#FFF0E6", "#CC6600"),
    ("#E6F7E6", "#006600"), ("#FFF9E6", "#CC9900"), ("#F3E6FF", "#6600CC"), ("#E6F5FF", "#0080C0"),
    ("#FFE6F0", "#CC0066"), ("#FFE6E6", "#990000"),
]


def test_the_ten_word_colours(app):
    # Words 0 to 11, one character each: the index wraps round after 9.
    positions = [{"start": i, "length": 1, "index": i} for i in range(12)]
    app.text_gen = Recorder(("あいうえおかきくけこさし", positions, STEPS))
    app.show_babblory()
    box = app.babblory
    assert [(box.tag_cget(f"word_{i}", "background"), box.tag_cget(f"word_{i}", "foreground"))
            for i in range(10)] == WORD_COLOURS
    assert [[box.get(a, b) for a, b in ranges(box, f"word_{i}")] for i in range(10)] == [
        ["あ", "さ"], ["い", "し"], ["う"], ["え"], ["お"], ["か"], ["き"], ["く"], ["け"], ["こ"]]


def test_offsets_count_characters_and_stop_at_the_end(app):
    positions = [
        {"start": 0, "length": 1, "index": 0},
        {"start": 1, "length": 2, "index": 1},
        {"start": 3, "length": 5, "index": 2},
        {"start": 20, "length": 2, "index": 3},
    ]
    app.text_gen = Recorder(("😊あいう", positions, STEPS))
    app.show_babblory()
    box = app.babblory
    assert box.get(*ranges(box, "word_0")[0]) == "😊"
    assert box.get(*ranges(box, "word_1")[0]) == "あい"
    assert box.get(*ranges(box, "word_2")[0]).rstrip("\n") == "う"     # up to the end
    assert ranges(box, "word_3") == []


def test_a_new_generation_replaces_the_old_text(app):
    app.show_babblory()
    app.text_gen = Recorder(("えお", [], STEPS))
    app.show_babblory()
    assert output(app) == "えお"
    assert ranges(app.babblory, "word_0") == []


class Chart:
    def __init__(self, exists=True, fail=False):
        self.exists = exists
        self.fail = fail
        self.texts = []
        self.states = []

    def winfo_exists(self):
        return self.exists

    def update_step_texts(self, texts):
        if self.fail in (True, "texts"):
            raise RuntimeError("chart broke")
        self.texts.append(texts)

    def update_step_states(self, states):
        if self.fail == "states":
            raise RuntimeError("chart broke")
        self.states.append(states)

    def lift(self):
        self.states.append("lifted")


def test_open_flow_diagram_gets_texts_and_states(app):
    chart = Chart()
    app.step_chart_win = chart
    app.show_babblory()
    assert chart.texts == [STEPS]
    assert chart.states == [{2: False, 4: False, 5: False, 11: False, 12: False}]


def test_closed_flow_diagram_is_passed_over(app):
    app.step_chart_win = chart = Chart(exists=False)
    app.show_babblory()
    assert chart.texts == [] and output(app) == "あいう"


def test_replacement_rules_are_saved_before_the_settings_are_read(app):
    order = []
    app._replacement_save_func = lambda: order.append("rules")
    app.text_gen = Recorder(on_call=lambda: order.append("engine"))
    app.show_babblory()
    assert order == ["rules", "engine"]


# ---- errors -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "message", ["有効な単語が見つかりませんでした", "保存されたテキストがありません", "有効な単語がありません（全て☆0です）"]
)
def test_value_error_is_shown_unchanged(app, boxes, message):
    app.show_babblory()
    app.text_gen = Recorder(error=ValueError(message))
    app.show_babblory()
    assert boxes.errors == [("エラー", message)]
    assert output(app) == "あいう" and app.prefs_ledger.saves == 1


def test_error_text_with_a_lone_surrogate_is_still_shown(app, boxes):
    # e.g. a word typed from a file name with undecodable bytes
    app.text_gen = Recorder(error=ValueError("繰り返し回数が多すぎます: ＄\udc80"))
    app.show_babblory()
    assert boxes.errors == [("エラー", "繰り返し回数が多すぎます: ＄\\udc80")]


def test_unreadable_setting_ends_before_the_engine(app, boxes):
    app.dakuten_probability.set("abc")
    app.show_babblory()
    assert boxes.errors == [("エラー", "invalid literal for int() with base 10: 'abc'")]
    assert app.text_gen.calls == [] and app.last_step_texts is None and app.prefs_ledger.saves == 0


@pytest.mark.parametrize(
    "engine, message",
    [
        pytest.param(lambda: Recorder(result=("x", [{"start": 0, "length": 1}], STEPS)),
                     "テキスト生成中にエラーが発生しました: 'index'", id="position-without-index"),
        pytest.param(lambda: SimpleNamespace(generate_babblory=lambda *a: None),
                     "テキスト生成中にエラーが発生しました: cannot unpack non-iterable NoneType object", id="no-result"),
        pytest.param(lambda: Recorder(error=RuntimeError("boom")),
                     "テキスト生成中にエラーが発生しました: boom", id="engine-runtime-error"),
        # too many result items is a value error: shown without the prefix
        pytest.param(lambda: Recorder(result=("a", [], STEPS, "extra")),
                     "too many values to unpack (expected 3)", id="too-many-result-items"),
    ],
)
def test_other_errors_reach_the_error_box(app, boxes, engine, message):
    app.text_gen = engine()
    app.show_babblory()
    assert boxes.errors == [("エラー", message)]
    assert app.prefs_ledger.saves == 0


@pytest.mark.parametrize("fail", ["texts", "states"])
def test_failing_flow_diagram_is_shown_once_and_the_text_still_shown(app, boxes, capsys, fail):
    shown = []
    app.prefs_ledger.save_settings = lambda: shown.append(output(app))
    app.step_chart_win = Chart(fail=fail)
    app.show_babblory()
    assert boxes.errors == [("エラー", "フロー図の更新に失敗しました: chart broke")]
    assert app.last_step_texts is STEPS and output(app) == "あいう"
    assert shown == ["あいう"]                    # saved, after the text was shown
    assert capsys.readouterr().out.count("フロー図の更新に失敗しました: chart broke") == 1


def test_failing_flow_diagram_and_save_are_both_shown(app, boxes):
    def fail():
        raise OSError("disk full")

    app.prefs_ledger.save_settings = fail
    app.step_chart_win = Chart(fail=True)
    app.show_babblory()
    assert boxes.errors == [("エラー", "フロー図の更新に失敗しました: chart broke"),
                            ("エラー", "テキスト生成中にエラーが発生しました: disk full")]
    assert output(app) == "あいう"


def test_failing_save_leaves_the_text_shown(app, boxes):
    def fail():
        raise OSError("disk full")

    app.prefs_ledger.save_settings = fail
    app.show_babblory()
    assert boxes.errors == [("エラー", "テキスト生成中にエラーが発生しました: disk full")]
    assert output(app) == "あいう"


def test_methods_take_no_arguments(app):
    with pytest.raises(TypeError):
        app.show_babblory(1)
    with pytest.raises(TypeError):
        app._get_step_states(1)


# ---- step switch states -----------------------------------------------------------


@pytest.mark.parametrize(
    "settings, expected",
    [
        ({}, {2: False, 4: False, 5: False, 11: False, 12: False}),
        ({"replacement_enabled_var": True}, {2: True, 4: False, 5: False, 11: False, 12: False}),
        ({"replacement_enabled_var": True, "replacement_pre_enabled_var": False, "replacement_full_enabled_var": True},
         {2: False, 4: False, 5: False, 11: True, 12: False}),
        ({"replacement_pre_enabled_var": True, "replacement_full_enabled_var": True},
         {2: False, 4: False, 5: False, 11: False, 12: False}),
        ({"nakawari_kigou_probability": "50%"}, {2: False, 4: False, 5: False, 11: False, 12: False}),
        ({"nakawari_kigou_probability": "50%", "nakawari_kigou_char": "・"}, {2: False, 4: True, 5: False, 11: False, 12: False}),
        ({"nakawari_kigou_probability": "50%", "nakawari_kigou_char": " "}, {2: False, 4: True, 5: False, 11: False, 12: False}),
        ({"nakawari_small_probability": "50%", "nakawari_katakana_probability": "50%"},
         {2: False, 4: False, 5: False, 11: False, 12: False}),
        ({"nakawari_tsu_probability": "5%"}, {2: False, 4: True, 5: False, 11: False, 12: False}),
        ({"dakuten_probability": "5%"}, {2: False, 4: False, 5: True, 11: False, 12: False}),
        ({"dakuten_probability": "5%", "dakuten_mode_var": "全体"}, {2: False, 4: False, 5: False, 11: False, 12: True}),
        ({"dakuten_probability": "0%", "dakuten_mode_var": "全体"}, {2: False, 4: False, 5: False, 11: False, 12: False}),
    ],
)
def test_step_states(app, settings, expected):
    for attr, value in settings.items():
        getattr(app, attr).set(value)
    states = app._get_step_states()
    assert states == expected and list(states) == [2, 4, 5, 11, 12]
    assert all(type(v) is bool for v in states.values())


def test_step_states_raise_on_unreadable_settings(app):
    app.nakawari_vowel_probability.set("x%")
    with pytest.raises(ValueError):
        app._get_step_states()


# ---- generate button, output box and window buttons ----------------------------


def all_buttons(widget):
    found, stack = [], [widget]
    while stack:
        w = stack.pop()
        if isinstance(w, tkinter.Button):
            found.append(w)
        stack.extend(w.winfo_children())
    return {b.cget("text"): b for b in found}


def test_generate_button_runs_the_action_and_changes_colour_under_the_pointer(app, tk_root):
    button = app.random_button
    assert button.cget("text") == "文章生成" and button.cget("bg") == "#1a7fd4"
    button.event_generate("<Enter>")
    assert button.cget("bg") == "#0f5fa8"
    button.event_generate("<Leave>")
    assert button.cget("bg") == "#1a7fd4"
    button.invoke()
    assert len(app.text_gen.calls) == 1 and output(app) == "あいう"


def test_window_buttons_reach_the_managers_at_click_time(app, tk_root, monkeypatch):
    calls = []
    app.knob_shaker = SimpleNamespace(open_window=lambda a: calls.append(("randomizer", a)))
    app.lore_shelf = SimpleNamespace(show_text_list_window=lambda: calls.append(("library",)))
    app.prefs_ledger = SimpleNamespace(open_settings_window=lambda: calls.append(("presets",)))
    monkeypatch.setattr(babblory, "show_line_keys_window", lambda a: calls.append(("line_keys", a)))
    app.open_split_chars_file = lambda: calls.append(("split",))
    buttons = all_buttons(tk_root)
    for text in ["ランダマイザー", "セリフライブラリを開く", "セリフボタンを開く", "分割文字設定を開く", "プリセット"]:
        buttons[text].invoke()
    assert calls == [("randomizer", app), ("library",), ("line_keys", app), ("split",), ("presets",)]


def test_flow_button_opens_once_and_raises_after(app, tk_root, monkeypatch):
    opened = []

    def open_chart(a):
        chart = Chart()
        opened.append(chart)
        a.step_chart_win = chart

    monkeypatch.setattr(babblory, "open_step_chart_window", open_chart)
    flow = all_buttons(tk_root)["フロー図確認"]
    app.dakuten_probability.set("50%")
    flow.invoke()
    assert len(opened) == 1
    assert opened[0].states == [{2: False, 4: False, 5: True, 11: False, 12: False}]
    flow.invoke()
    assert len(opened) == 1 and opened[0].states[-1] == "lifted"
    opened[0].exists = False           # closed
    flow.invoke()
    assert len(opened) == 2


def test_output_box_options(app):
    box = app.babblory
    assert box.cget("wrap") == "word" and int(box.cget("height")) == 4
    assert box.tag_cget("sel", "background") == "#1f6feb" and box.tag_cget("sel", "foreground") == "white"


# ---- with the real engine --------------------------------------------------------------

LIBRARY = [
    {"text": "あいさつ", "initial": "あ", "vowel": "a", "last_vowel": "u", "star": 3},
    {"text": "いいね", "initial": "い", "vowel": "i", "last_vowel": "e", "star": 3},
    {"text": "おはよう", "initial": "お", "vowel": "o", "last_vowel": "u", "star": 5},
    {"text": "かえる", "initial": "か", "vowel": "a", "last_vowel": "u", "star": 1},
]


class Spy:
    """Passes the call on to the real engine and keeps what it returned."""

    def __init__(self, engine):
        self.engine = engine
        self.results = []

    def generate_babblory(self, *args):
        result = self.engine.generate_babblory(*args)
        self.results.append(result)
        return result


@pytest.fixture
def engine_app(workdir, tk_root, boxes):
    (workdir / "userfile" / "texts.json").write_text(json.dumps(LIBRARY, ensure_ascii=False), encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    app.text_gen = Spy(app.text_gen)
    set_entry(app.separator_text, "、")
    return app


@pytest.mark.parametrize("typed", ["", "＄あ、＄い｛２｝、＄お◇５、＄？？"])
def test_a_click_colours_the_returned_word_positions(engine_app, boxes, typed):
    app = engine_app
    if typed:
        app._input_hide_placeholder()
        app.input_text.insert("1.0", typed)
        app.input_mode_var.set("sequential")
    for _ in range(5):
        app.random_button.invoke()
        assert boxes.errors == []
        text, positions, steps = app.text_gen.results[-1]
        assert output(app) == text and len(steps) == 14 and app.last_step_texts == steps
        assert positions
        box = app.babblory
        for p in positions:
            tag = f"word_{p['index'] % 10}"
            assert (f"1.{p['start']}", f"1.{p['start'] + p['length']}") in ranges(box, tag)
            assert box.get(f"1.{p['start']}", f"1.{p['start'] + p['length']}") in {e["text"] for e in LIBRARY}
        if typed:
            words = [box.get(f"1.{p['start']}", f"1.{p['start'] + p['length']}") for p in positions]
            assert words[:4] == ["あいさつ", "いいね", "いいね", "おはよう"] and len(words) == 5


def test_real_engine_errors_reach_the_error_box_unchanged(engine_app, workdir, boxes):
    (workdir / "userfile" / "texts.json").write_text("[]", encoding="utf-8")
    engine_app.random_button.invoke()
    assert boxes.errors == [("エラー", "保存されたテキストがありません")]


# ---- each widget reaches the engine's step that uses it ------------------------------


def set_range(lower, upper, lo, hi):
    """Both ends of a range, in the order its widgets accept them."""
    if lo > int(upper.get()):
        set_proxy(upper, hi)
        set_proxy(lower, lo)
    else:
        set_proxy(lower, lo)
        set_proxy(upper, hi)
    assert (int(lower.get()), int(upper.get())) == (lo, hi)


def percent(var, value):
    var.set(f"{value}%")


def word_length(var, value):
    var.set(str(value) if value else "無制限")


def input_text(app, text):
    app._input_hide_placeholder()
    app.input_text.delete("1.0", "end")
    app.input_text.insert("1.0", text)


def assign(var, value):
    var.set(value)


# The widget of each engine keyword that is a setting of its own, and how a
# value is put into it (ranges, the character type's flags and the input box
# apart), from the settings registry.
ROWS = registry.rows()


def put_of(row):
    if row["kind"] == "entry":
        return set_entry
    return {"percent": percent, "word_length": word_length}.get(row["arg"], assign)


WIDGETS = {row["engine"]: (row["attribute"], put_of(row)) for row in ROWS
           if row["engine"] and row["kind"] not in ("range_min", "range_max")}
RANGES = [(lower["engine"], upper["engine"], lower["attribute"], upper["attribute"])
          for lower, upper in zip(ROWS, ROWS[1:]) if lower["kind"] == "range_min"]
FLAGS_OF_CHAR_TYPE = {"complete_random": "complete_random", "word_random": "word_random"}


def set_every_widget(app, settings):
    """Every setting widget of the main window at the probe's value of its keyword."""
    ranged = [k for lo, hi, _, _ in RANGES for k in (lo, hi)]
    assert sorted([*WIDGETS, *ranged, *FLAGS_OF_CHAR_TYPE, "input_text"]) == sorted(settings)
    for lo, hi, lower, upper in RANGES:
        set_range(getattr(app, lower), getattr(app, upper), settings[lo], settings[hi])
    for keyword, (attr, put) in WIDGETS.items():
        put(getattr(app, attr), settings[keyword])
    for flag, choice in FLAGS_OF_CHAR_TYPE.items():   # they follow the choice of character type
        assert settings[flag] == (settings["char_type"] == choice)
    input_text(app, settings["input_text"])


@pytest.fixture
def probe_app(workdir, tk_root, boxes):
    (workdir / "userfile" / "texts.json").write_text("[]", encoding="utf-8")
    (workdir / "userfile" / "replacements.txt").write_text(PROBE_RULES, encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    app.text_gen = Spy(app.text_gen)
    app.prefs_ledger = FakePrefs(real=app.prefs_ledger)
    return app


@pytest.mark.parametrize("probe", PROBES)
def test_each_setting_reaches_the_engine_step_that_uses_it(probe_app, draws, boxes, probe):
    """The engine's probes, their keywords set through the widgets: a setting
    read into another keyword's place shows in the text or its steps."""
    set_every_widget(probe_app, probe.all_settings())
    script_probe(draws, probe)
    probe_app.random_button.invoke()
    assert boxes == []
    (result,) = probe_app.text_gen.results
    assert probe_outcome(result, draws) == (probe.text, probe.changed, probe.bounds)
    assert output(probe_app) == probe.text and probe_app.last_step_texts == result[2]
