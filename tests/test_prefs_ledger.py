"""The settings store: settings.json round trips through the main window's
widgets, ranges restored past their old ends, unreadable files (kept aside
when read, the user told once at start where the copy is, and never
replaced while no copy can be kept) and bad values (named on the console),
the randomiser configuration, window geometries, and the main window's close
writing its own geometry alone."""
import json
import os
import shutil
import tkinter

import pytest

import babblory
import knob_shaker
import prefs_ledger
import span_rail
from _babblory_common_hooks import settings as registry
from file_rights import run_without_file_rights

PERCENTS = [f"{p}%" for p in range(0, 101, 5)]


def settings_path(workdir):
    return workdir / "userfile" / "settings.json"


def write_settings(workdir, data):
    text = data if isinstance(data, (str, bytes)) else json.dumps(data, ensure_ascii=False)
    mode = "wb" if isinstance(text, bytes) else "w"
    with open(settings_path(workdir), mode, **({} if mode == "wb" else {"encoding": "utf-8"})) as f:
        f.write(text)


def read_settings(workdir):
    with open(settings_path(workdir), encoding="utf-8") as f:
        return json.load(f)


@pytest.fixture
def fresh_app(workdir, tk_root):
    """Builds a new main window (on a new root) in the same working folder."""
    roots = []

    def make():
        root = tk_root if not roots else tkinter.Tk()
        if roots:
            root.withdraw()
        roots.append(root)
        return babblory.BabbloryApp(root)

    yield make
    for root in roots[1:]:
        try:
            root.destroy()
        except tkinter.TclError:
            pass


# How each kind of setting is read and written on the main window.
def _var(attr):
    return (lambda app: getattr(app, attr).get(), lambda app, v: getattr(app, attr).set(v))


def _entry(attr):
    def put(app, v):
        getattr(app, attr).delete(0, "end")
        getattr(app, attr).insert(0, v)

    return (lambda app: getattr(app, attr).get(), put)


def _proxy(attr):
    return (lambda app: int(getattr(app, attr).get()), lambda app, v: _entry(attr)[1](app, str(v)))


# Every setting the store keeps, with a value that differs from its default.
CHANGED = [
    ("max_words", _proxy("max_words"), 18),
    ("min_words", _proxy("min_words"), 15),
    ("word_length_limit", _var("word_length_limit"), "4"),
    ("nakawari_vowel_probability", _var("nakawari_vowel_probability"), "5%"),
    ("nakawari_douon_probability", _var("nakawari_douon_probability"), "10%"),
    ("nakawari_tsu_probability", _var("nakawari_tsu_probability"), "15%"),
    ("nakawari_kigou_probability", _var("nakawari_kigou_probability"), "20%"),
    ("nakawari_small_probability", _var("nakawari_small_probability"), "25%"),
    ("nakawari_katakana_probability", _var("nakawari_katakana_probability"), "30%"),
    ("nakawari_kigou_char", _var("nakawari_kigou_char"), "♡"),
    ("nakawari_limit_max", _proxy("nakawari_limit_max"), 60),
    ("nakawari_limit_min", _proxy("nakawari_limit_min"), 40),
    ("separator_probability", _var("separator_probability"), "35%"),
    ("separator_space_on_zero", _var("separator_space_on_zero_var"), True),
    ("separator_add_space", _var("separator_add_space_var"), True),
    ("separator", _entry("separator_text"), "、 "),
    ("separator_max", _proxy("separator_max"), 9),
    ("separator_min", _proxy("separator_min"), 4),
    ("repeat_probability", _var("repeat_probability"), "40%"),
    ("repeat_separator", _entry("repeat_separator"), "…"),
    ("char_type", _var("char_type_var"), "katakana"),
    ("char_random_probability", _var("char_random_probability"), "45%"),
    ("predakuten_removal_probability", _var("predakuten_removal_probability"), "55%"),
    ("predakuten_removal_mode", _var("predakuten_removal_mode_var"), "1文字ずつ判定"),
    ("predakuten_removal_type", _var("predakuten_removal_type_var"), "偽濁点"),
    ("dakuten_probability", _var("dakuten_probability"), "60%"),
    ("dakuten_mode", _var("dakuten_mode_var"), "全体"),
    ("dakuten_type", _var("dakuten_type_var"), "正濁点"),
    ("replacement_enabled", _var("replacement_enabled_var"), True),
    ("replacement_pre_enabled", _var("replacement_pre_enabled_var"), False),
    ("replacement_full_enabled", _var("replacement_full_enabled_var"), True),
    ("vowel_max", _proxy("vowel_max"), 8),
    ("vowel_min", _proxy("vowel_min"), 6),
    ("vowel_small_probability", _var("vowel_small_probability"), "65%"),
    ("vowel_last_boost", _var("vowel_last_boost"), "700%"),
    ("vowel_skip_non_kana", _var("vowel_skip_non_kana_var"), True),
    ("vowel_skip_tsu", _var("vowel_skip_tsu_var"), True),
    ("vowel_replace_char", _entry("vowel_replace_char"), "～"),
    ("vowel_replace_probability", _var("vowel_replace_probability"), "70%"),
    ("vowel_tsu_add_probability", _var("vowel_tsu_add_probability"), "75%"),
    ("vowel_char_type", _var("vowel_char_type_var"), "hiragana"),
    ("vowel_random_probability", _var("vowel_random_probability"), "80%"),
    ("input_mode", _var("input_mode_var"), "sequential"),
    ("insert_trailing_space", _var("insert_trailing_space_var"), False),
]


def test_every_setting_survives_a_save_and_a_fresh_start(fresh_app, workdir):
    app = fresh_app()
    for key, (get, put), value in CHANGED:
        put(app, value)
    app.knob_shaker.config["dakuten_probability"].update(enabled=False, min=10, max=40, lo_limit=5, hi_limit=50)
    app.knob_shaker.config["separator"]["choices"] = ["、", "♡"]
    app.prefs_ledger.save_settings()

    stored = read_settings(workdir)["settings"]
    assert set(stored) == {row["key"] for row in registry.rows()}       # every setting, none other
    assert {key: stored[key] for key, _, _ in CHANGED} == {key: value for key, _, value in CHANGED}

    again = fresh_app()
    assert {key: get(again) for key, (get, _), _ in CHANGED} == {key: value for key, _, value in CHANGED}
    # the sliders follow their restored variables
    assert again._sl_vowel_last_boost.get() == "700%"
    assert again._sl_word_length_limit.get() == "4"
    assert again.knob_shaker.config["dakuten_probability"] == {
        "enabled": False, "min": 10, "max": 40, "lo_limit": 5, "hi_limit": 50}
    assert again.knob_shaker.config["separator"] == {"enabled": True, "choices": ["、", "♡"]}
    assert set(again.knob_shaker.config) == set(registry.draw_order())


@pytest.mark.parametrize(
    "lo_key, hi_key, saved, restored",
    [
        ("min_words", "max_words", (15, 18), (15, 18)),      # both above the old 3..7
        ("min_words", "max_words", (1, 2), (1, 2)),          # both below
        ("min_words", "max_words", (1, 20), (1, 20)),
        ("min_words", "max_words", (10, 10), (10, 10)),
        ("min_words", "max_words", (18, 15), (15, 18)),      # hand-edited, wrong order
        ("min_words", "max_words", (0, 25), (1, 20)),        # outside the scale: clamped
        ("nakawari_limit_min", "nakawari_limit_max", (50, 100), (50, 100)),
        ("separator_min", "separator_max", (9, 10), (9, 10)),
        ("vowel_min", "vowel_max", (10, 10), (10, 10)),
    ],
)
def test_range_restored_past_its_old_ends(fresh_app, workdir, lo_key, hi_key, saved, restored):
    write_settings(workdir, {"settings": {lo_key: saved[0], hi_key: saved[1]}})
    app = fresh_app()
    assert (int(getattr(app, lo_key).get()), int(getattr(app, hi_key).get())) == restored


def test_range_change_past_old_ends_round_trips(fresh_app):
    app = fresh_app()
    app.max_words.delete(0, "end")
    app.max_words.insert(0, "20")
    app.min_words.delete(0, "end")
    app.min_words.insert(0, "19")
    app.prefs_ledger.save_settings()
    again = fresh_app()
    assert (again.min_words.get(), again.max_words.get()) == ("19", "20")


def test_one_end_alone_is_restored_against_the_other(fresh_app, workdir):
    write_settings(workdir, {"settings": {"max_words": 12, "vowel_min": 4}})
    app = fresh_app()
    assert (app.min_words.get(), app.max_words.get()) == ("3", "12")
    assert (app.vowel_min.get(), app.vowel_max.get()) == ("0", "0")   # min held below max 0


@pytest.mark.parametrize(
    "content",
    ["{", "", "[1, 2]", "null", '"text"', b"\xff\xfe{}", "\ufeff{}",
     '{"settings": {"char_type": "\\ud800"}, "window_geometry": {"main": "\\udc80"}}'],
    ids=["truncated", "empty", "array", "null", "string", "not-utf8", "bom", "lone-surrogate"],
)
def test_unreadable_file_starts_with_defaults_and_is_kept(fresh_app, workdir, capsys, boxes, content):
    write_settings(workdir, content)
    before = settings_path(workdir).read_bytes()
    app = fresh_app()
    out = capsys.readouterr().out
    assert "設定ファイル" in out
    assert (app.min_words.get(), app.max_words.get()) == ("3", "7")
    assert app.dakuten_probability.get() == "0%"
    assert app.prefs_ledger.get_window_geometry("main", "800x900") == "800x900"
    assert settings_path(workdir).read_bytes() == before      # untouched until the next save
    # the unreadable file is kept aside at once, and the user told so
    broken = workdir / "userfile" / "settings.json.broken"
    assert broken.read_bytes() == before
    assert "settings.json.broken" in out
    assert [kind for kind, _, _ in boxes] == ["showwarning"]
    app.prefs_ledger.save_settings()
    assert read_settings(workdir)["settings"]["min_words"] == 3
    app.prefs_ledger.save_settings()
    assert broken.read_bytes() == before
    assert [p.name for p in broken.parent.glob("settings.json.broken*")] == ["settings.json.broken"]


def test_the_user_is_told_once_at_start_where_an_unreadable_file_was_kept(fresh_app, workdir, boxes):
    write_settings(workdir, "\ufeff" + json.dumps({"presets": {"mine": {"settings": {"min_words": 9}}}}))
    before = settings_path(workdir).read_bytes()
    copy = str(workdir / "userfile" / "settings.json.broken")
    app = fresh_app()
    [(kind, title, message)] = boxes
    assert (kind, title) == ("showwarning", "警告") and boxes.parents == [app.root]
    assert message.count(os.path.join("userfile", "settings.json")) == 2      # the file, then its copy
    assert message.endswith("\n" + copy) and "プリセット" in message
    app.prefs_ledger.warn_if_set_aside(app.root)                # told once
    assert len(boxes) == 1
    # Closed before any save, the next start says the same of the same copy.
    again = fresh_app()
    assert [(kind, text) for kind, _, text in boxes] == [("showwarning", message)] * 2
    assert boxes.parents == [app.root, again.root]
    assert [p.name for p in settings_path(workdir).parent.glob("settings.json.broken*")] == ["settings.json.broken"]
    assert open(copy, "rb").read() == before
    # Once the settings were saved, the file reads again: nothing to tell.
    again.prefs_ledger.save_settings()
    fresh_app()
    assert len(boxes) == 2


def test_unreadable_file_is_not_replaced_while_no_copy_can_be_kept(fresh_app, workdir, monkeypatch, boxes):
    write_settings(workdir, '{"presets": {"mine": {"settings": {"min_words": 9}}}')
    before = settings_path(workdir).read_bytes()

    def disk_full(src, dst):
        raise OSError(28, "No space left on device", dst)

    real_copyfile = shutil.copyfile
    monkeypatch.setattr(shutil, "copyfile", disk_full)
    app = fresh_app()
    # No copy at start: the warning says why the file could not be read and that it stays as it is.
    [(kind, _, message)] = boxes
    assert kind == "showwarning" and "（settings.json: Expecting ',' delimiter" in message
    assert "元のファイルはそのまま残してあり" in message
    for _ in range(2):                                           # refused each time, not just once
        with pytest.raises(OSError, match="^読み込めなかった設定ファイルの控えを残せないため、上書きしません: "
                                          "settings.json.broken はディスクの空きが足りないため保存できません$"):
            app.prefs_ledger.save_settings()
        assert settings_path(workdir).read_bytes() == before
    monkeypatch.setattr(shutil, "copyfile", real_copyfile)      # room again
    app.prefs_ledger.save_settings()
    assert (workdir / "userfile" / "settings.json.broken").read_bytes() == before
    assert read_settings(workdir)["settings"]["min_words"] == 3


def test_settings_file_without_read_permission_keeps_its_presets(workdir):
    """The file exists but cannot be opened: the save is refused (the copy
    aside cannot read it either) and the file keeps its content and mode."""
    content = '{"presets": {"mine": {"settings": {"min_words": 9}}}}'
    settings_path(workdir).write_text(content, encoding="utf-8")
    settings_path(workdir).chmod(0)
    code = (
        "import prefs_ledger\n"
        "class App: pass\n"
        "ledger = prefs_ledger.PrefsLedger(App(), 'userfile/settings.json')\n"
        "ledger.load_settings()\n"
        "try:\n"
        "    ledger.save_settings()\n"
        "except OSError as e:\n"
        "    print('refused:', e)\n"
    )
    lines = run_without_file_rights(code, workdir)
    assert lines[0] == "設定ファイルの読み込みに失敗しました: settings.json は読む権限がないため読み込めません"
    # A bare App has none of the main window's widgets: each setting says so
    # on the console before the refusal.
    assert lines[1:-1] and all(line.startswith("設定「") for line in lines[1:-1])
    assert lines[-1].startswith("refused: 読み込めなかった設定ファイルの控えを残せないため、上書きしません: settings.json は読む権限がないため読み込めません")
    assert settings_path(workdir).read_text(encoding="utf-8") == content
    assert settings_path(workdir).stat().st_mode & 0o777 == 0
    assert not (workdir / "userfile" / "settings.json.broken").exists()


def test_missing_file_starts_with_defaults_silently(fresh_app, workdir, capsys):
    app = fresh_app()
    assert capsys.readouterr().out == ""
    assert not settings_path(workdir).exists()
    assert app.separator_probability.get() == "100%"


def test_values_of_the_wrong_kind_are_skipped(fresh_app, workdir, capsys):
    write_settings(workdir, {"settings": {
        "min_words": "5", "max_words": 9.5,              # not whole numbers
        "separator_min": True,                            # a flag is no count
        "dakuten_probability": 35, "repeat_probability": "37%",   # not on the slider
        "word_length_limit": "12",
        "separator": None, "repeat_separator": 3,
        "char_type": "bogus", "dakuten_mode": "全体",
        "replacement_enabled": "yes", "replacement_full_enabled": 1,
        "vowel_skip_tsu": True,
        "unknown_setting": 1,
    }})
    app = fresh_app()
    assert (app.min_words.get(), app.max_words.get(), app.separator_min.get()) == ("3", "7", "1")
    assert app.dakuten_probability.get() == "0%"
    assert app.repeat_probability.get() == "0%"
    assert app._sl_repeat_probability.get() == "0%"
    assert app.word_length_limit.get() == "無制限"
    assert (app.separator_text.get(), app.repeat_separator.get()) == ("", "、")
    assert app.char_type_var.get() == "original"
    assert app.replacement_enabled_var.get() is False
    assert app.replacement_full_enabled_var.get() is False
    # the good values among them are taken
    assert app.dakuten_mode_var.get() == "全体"
    assert app.vowel_skip_tsu_var.get() is True
    # each value of the wrong kind is named on the console, with the setting
    said = capsys.readouterr().out.splitlines()
    assert sorted(said) == sorted(f"設定「{key}」の保存値 {shown} は使えない値のため、読み込みませんでした" for key, shown in [
        ("min_words", "'5'"), ("max_words", "9.5"), ("separator_min", "True"), ("dakuten_probability", "35"),
        ("separator", "None"), ("repeat_separator", "3"), ("char_type", "'bogus'"),
        ("replacement_enabled", "'yes'"), ("replacement_full_enabled", "1")])


@pytest.mark.parametrize("data", [
    {"settings": [], "randomizer_config": "x", "window_geometry": 5, "presets": []},
    {"settings": {"min_words": 5}, "presets": {"a": "not a preset"}},
])
def test_sections_of_the_wrong_kind_count_as_empty(fresh_app, workdir, data):
    write_settings(workdir, data)
    app = fresh_app()
    assert app.max_words.get() == "7"
    assert set(app.knob_shaker.config) == set(registry.draw_order())
    app.prefs_ledger.save_settings()
    saved = read_settings(workdir)
    assert list(saved) == ["settings", "randomizer_config", "window_geometry", "presets"]
    assert saved["presets"] == {} and saved["window_geometry"] == {}


def test_randomiser_config_is_merged_field_by_field(fresh_app, workdir):
    write_settings(workdir, {"randomizer_config": {
        "dakuten_probability": {"enabled": False, "min": "x", "max": 40, "bogus": 1, "lo_limit": 10},
        "separator": {"choices": ["、", 5, "♡"]},
        "min_words": 5,
        "words_range": {"enabled": False},
        "vowel_range": {"min": 2},
        "unknown": {"enabled": False},
    }})
    config = fresh_app().knob_shaker.config
    assert list(config) == list(knob_shaker.get_default_config())
    assert config["dakuten_probability"] == {"enabled": False, "min": 0, "max": 40, "lo_limit": 10}
    assert config["separator"]["choices"] == ["、", "♡"]
    assert config["min_words"] == {"enabled": True, "min": 1, "max": 20}


def test_save_keeps_what_it_cannot_read_and_the_other_sections(workdir, tk_root):
    class App:
        root = tk_root
        dakuten_probability = tkinter.StringVar(tk_root, "0%")

    write_settings(workdir, {
        "settings": {"min_words": 12, "dakuten_probability": "10%", "future_key": [1]},
        "window_geometry": {"main": "700x600+5+5"},
        "presets": {"p": {"settings": {}}},
    })
    ledger = prefs_ledger.PrefsLedger(App(), os.path.join("userfile", "settings.json"))
    ledger.load_settings()
    assert App.dakuten_probability.get() == "10%"
    App.dakuten_probability.set("25%")
    ledger.save_settings()
    saved = read_settings(workdir)
    assert saved["settings"] == {"min_words": 12, "dakuten_probability": "25%", "future_key": [1]}
    assert saved["window_geometry"] == {"main": "700x600+5+5"}
    assert saved["presets"] == {"p": {"settings": {}}}


def test_slider_setting_without_its_slider_goes_to_the_variable(workdir, tk_root):
    class App:
        root = tk_root
        separator_probability = tkinter.StringVar(tk_root, "100%")

    write_settings(workdir, {"settings": {"separator_probability": "50%"}})
    prefs_ledger.PrefsLedger(App(), str(settings_path(workdir))).load_settings()
    assert App.separator_probability.get() == "50%"


def test_fake_app_with_real_proxies(workdir, tk_root):
    """The store needs nothing but the proxies' get/delete/insert."""
    rail = span_rail.SpanRail(tk_root, from_=1, to=20, min_val=3, max_val=7)

    class App:
        root = tk_root
        min_words = span_rail.SpinboxProxy(rail, "min")
        max_words = span_rail.SpinboxProxy(rail, "max")

    write_settings(workdir, {"settings": {"min_words": 11, "max_words": 16}})
    prefs_ledger.PrefsLedger(App(), str(settings_path(workdir))).load_settings()
    assert (rail.get_min(), rail.get_max()) == (11, 16)


def test_failed_save_raises(fresh_app, workdir):
    app = fresh_app()
    app.prefs_ledger.settings_file = os.path.join("missing", "settings.json")
    with pytest.raises(OSError):
        app.prefs_ledger.save_settings()
    assert not (workdir / "missing").exists()


# ---- window geometry ------------------------------------------------------------


def test_geometry_default_until_saved_then_kept_across_starts(workdir, tk_root):
    path = str(settings_path(workdir))
    ledger = prefs_ledger.PrefsLedger(object(), path)
    assert ledger.get_window_geometry("text_list", "960x620") == "960x620"
    win = tkinter.Toplevel(tk_root)
    win.geometry("500x300+20+30")
    win.update()
    ledger.save_window_size("text_list", win)
    assert prefs_ledger.PrefsLedger(object(), path).get_window_geometry("text_list", "960x620").startswith("500x300")
    assert ledger.get_window_geometry("randomizer", "750x750") == "750x750"


@pytest.mark.parametrize("stored", ["abc", 5, "0x", "", "600x400+", None, ["600x400"]])
def test_unusable_stored_geometry_gives_the_default(workdir, stored):
    write_settings(workdir, {"window_geometry": {"replace": stored}})
    ledger = prefs_ledger.PrefsLedger(object(), str(settings_path(workdir)))
    assert ledger.get_window_geometry("replace", "640x560") == "640x560"


def test_geometry_of_a_window_never_shown_or_gone_is_not_kept(workdir, tk_root):
    ledger = prefs_ledger.PrefsLedger(object(), str(settings_path(workdir)))
    win = tkinter.Toplevel(tk_root)
    win.withdraw()
    ledger.save_window_size("line_keys", win)          # 1x1: never laid out
    win.destroy()
    ledger.save_window_size("line_keys", win)          # gone: nothing raised
    assert ledger.get_window_geometry("line_keys", "560x520") == "560x520"
    assert not settings_path(workdir).exists()


def test_failed_geometry_write_is_reported_not_raised(tk_root, tmp_path, capsys):
    ledger = prefs_ledger.PrefsLedger(object(), str(tmp_path / "missing" / "settings.json"))
    win = tkinter.Toplevel(tk_root)
    win.geometry("300x200")
    win.update()
    ledger.save_window_size("step_chart", win)
    assert "ウィンドウサイズの保存に失敗しました" in capsys.readouterr().out


def test_closing_the_main_window_keeps_the_settings_as_last_saved(fresh_app, workdir, tk_root):
    app = fresh_app()
    app.dakuten_probability.set("50%")
    app.prefs_ledger.save_settings()
    app.dakuten_probability.set("95%")                 # changed, not saved
    tk_root.deiconify()
    tk_root.update()
    size = f"{tk_root.wm_minsize()[0] + 30}x500"   # the main window is never narrower than its minimum
    tk_root.geometry(size)
    tk_root.update()
    app._on_main_window_close()
    saved = read_settings(workdir)
    assert saved["settings"]["dakuten_probability"] == "50%"
    assert saved["window_geometry"]["main"].startswith(size)


@pytest.mark.parametrize("randomiser_open", [
    pytest.param(False, id="main window alone"),
    pytest.param(True, id="randomiser window open"),
])
def test_closing_the_main_window_writes_its_geometry_alone(fresh_app, workdir, tk_root, randomiser_open):
    app = fresh_app()
    tk_root.deiconify()
    tk_root.update()
    width = tk_root.wm_minsize()[0]                     # the main window is never narrower than its minimum
    tk_root.geometry(f"{width + 20}x450")
    tk_root.update()
    app.prefs_ledger.save_window_size("main", tk_root)
    app.dakuten_probability.set("50%")
    app.prefs_ledger.save_settings()
    before = settings_path(workdir).read_text(encoding="utf-8")
    app.dakuten_probability.set("45%")                 # changed, not saved
    if randomiser_open:                                # changed there, neither collected nor saved
        from knob_support import RandWindow

        RandWindow(app).rec["dakuten_probability"]["slider"].set_range(35, 45)
    tk_root.geometry(f"{width + 30}x500")
    tk_root.update()
    app._on_main_window_close()
    after = settings_path(workdir).read_text(encoding="utf-8")
    old, new = (json.loads(text)["window_geometry"]["main"] for text in (before, after))
    assert new.startswith(f"{width + 30}x500") and old != new
    assert after.replace(json.dumps(new), json.dumps(old)) == before    # byte for byte, but the main geometry
    assert fresh_app().dakuten_probability.get() == "50%"    # after a restart


# ---- files of another shape, and other copies ------------------------------------


@pytest.mark.parametrize(
    "data, kept, said",
    [
        pytest.param({"a": 1}, {"a": 1}, None, id="unknown-key-only"),
        pytest.param({"presets": [{"name": "p"}], "extra": [1]}, {"extra": [1]}, "「presets」", id="presets-as-a-list"),
        pytest.param({"presets": {"bad": "x", "good": {"settings": {}}}}, {}, "プリセット「bad」", id="one-odd-preset"),
        pytest.param({"window_geometry": ["a"], "presets": {"p": {}}}, {}, "「window_geometry」", id="odd-section"),
    ],
)
def test_a_file_of_another_shape_is_copied_aside_and_its_unknown_keys_kept(workdir, capsys, data, kept, said):
    write_settings(workdir, data)
    before = settings_path(workdir).read_bytes()
    ledger = prefs_ledger.PrefsLedger(object(), str(settings_path(workdir)))
    ledger.get_window_geometry("main", "1x1")                  # reads the file
    out = capsys.readouterr().out
    ledger.save_settings()
    saved = read_settings(workdir)
    assert {k: v for k, v in saved.items() if k not in ("settings", "randomizer_config", "window_geometry", "presets")} == kept
    broken = workdir / "userfile" / "settings.json.broken"
    if said is None:
        assert out == "" and not broken.exists()
    else:
        assert said in out and out.startswith("設定ファイルの読み込めない項目を無視します")
        assert broken.read_bytes() == before
        if "good" in data.get("presets", {}):
            assert saved["presets"] == {"good": {"settings": {}}}


def test_a_save_keeps_what_another_copy_saved_meanwhile(workdir):
    """Two stores on one file (two running copies): each save re-reads the
    presets and window sizes and applies only its own changes."""
    write_settings(workdir, {"presets": {"old": {"settings": {}}, "both": {"settings": {}}},
                             "window_geometry": {"main": "500x400"}, "future": 1})
    path = str(settings_path(workdir))
    one, two = (prefs_ledger.PrefsLedger(type("App", (), {})(), path) for _ in range(2))
    one.load_settings()
    two.load_settings()
    one._data["presets"]["mine"] = {"settings": {"min_words": 4}}
    one._data["presets"].pop("old")
    one.save_settings()
    two._data["presets"]["yours"] = {"settings": {}}
    two._data["window_geometry"]["list"] = "600x500"
    two.save_settings()
    saved = read_settings(workdir)
    assert saved["presets"] == {"both": {"settings": {}}, "mine": {"settings": {"min_words": 4}}, "yours": {"settings": {}}}
    assert saved["window_geometry"] == {"main": "500x400", "list": "600x500"}
    assert saved["future"] == 1
    # each copy now knows the file as written
    assert set(two._data["presets"]) == {"both", "mine", "yours"}


def test_a_window_size_saved_keeps_the_settings_another_copy_saved(fresh_app, workdir, tk_root):
    """A window's size is no save of the settings: it leaves the settings and
    the randomiser's configuration as another copy saved them meanwhile."""
    app = fresh_app()
    app.dakuten_probability.set("50%")
    app.prefs_ledger.save_settings()
    other = read_settings(workdir)                      # another copy saves its own
    other["settings"]["dakuten_probability"] = "80%"
    other["randomizer_config"] = {"dakuten_probability": {"enabled": True, "min": 10, "max": 20}}
    write_settings(workdir, other)
    win = tkinter.Toplevel(tk_root)
    win.geometry("400x300")
    win.update()
    app.prefs_ledger.save_window_size("text_list", win)
    saved = read_settings(workdir)
    assert saved["settings"] == other["settings"] and saved["randomizer_config"] == other["randomizer_config"]
    assert saved["window_geometry"]["text_list"].startswith("400x300")
    app.prefs_ledger.save_settings()                    # a save the user asked for writes this copy's own
    assert read_settings(workdir)["settings"]["dakuten_probability"] == "50%"
