"""The preset window: save the current settings under a name, load one back
into the main window and the randomiser, delete one. A preset saved or
deleted leaves the stored settings and randomiser configuration as another
running copy saved them, also when this copy never saved its own; a settings
save still writes this copy's."""
import gc
import json
import os
import sys
import tkinter
import tkinter.messagebox

import pytest

import babblory
from file_rights import run_child
from tk_support import widgets


@pytest.fixture
def app(workdir, tk_root):
    return babblory.BabbloryApp(tk_root)


class PresetWindow:
    def __init__(self, app):
        app.prefs_ledger.open_settings_window()
        self.win = app.prefs_ledger._settings_win
        self.win.update()
        self.entry = self.win.nametowidget("body.name_row.name")
        self.listbox = self.win.nametowidget("body.list.presets")
        self.buttons = {b.cget("text"): b for b in widgets(self.win, tkinter.Button)}
        self.status = self.win.nametowidget("body.status")

    def names(self):
        return list(self.listbox.get(0, "end"))

    def type_name(self, name):
        self.entry.delete(0, "end")
        self.entry.insert(0, name)

    def select(self, name):
        self.listbox.selection_clear(0, "end")
        self.listbox.selection_set(self.names().index(name))
        self.listbox.event_generate("<<ListboxSelect>>")
        self.win.update()

    def save(self, name):
        self.type_name(name)
        self.buttons["現在の設定を保存"].invoke()

    def load(self, name=None):
        if name is not None:
            self.select(name)
        self.buttons["読み込み"].invoke()

    def delete(self, name=None):
        if name is not None:
            self.select(name)
        self.buttons["削除"].invoke()


def stored_presets(workdir):
    with open(workdir / "userfile" / "settings.json", encoding="utf-8") as f:
        return json.load(f)["presets"]


def set_words_upwards(app, lo, hi):
    for proxy, v in ((app.max_words, hi), (app.min_words, lo)):
        proxy.delete(0, "end")
        proxy.insert(0, str(v))


def test_save_change_and_load_back(app, workdir, boxes):
    app.dakuten_probability.set("40%")
    app.separator_text.insert(0, "♪")
    app.knob_shaker.config["repeat_probability"]["max"] = 30
    pw = PresetWindow(app)
    pw.save("静か")
    assert pw.names() == ["静か"]
    assert pw.status.cget("text") == "「静か」を保存しました"
    assert stored_presets(workdir)["静か"]["settings"]["dakuten_probability"] == "40%"

    # change everything, including a range moved past its old ends
    app.dakuten_probability.set("0%")
    app.separator_text.delete(0, "end")
    set_words_upwards(app, 18, 20)
    app.knob_shaker.config["repeat_probability"]["max"] = 100
    refreshed = []
    app.knob_shaker.refresh_window = lambda: refreshed.append(app.knob_shaker.config["repeat_probability"]["max"])

    pw.load("静か")
    assert app.dakuten_probability.get() == "40%"
    assert app._sl_dakuten_probability.get() == "40%"
    assert app.separator_text.get() == "♪"
    assert (app.min_words.get(), app.max_words.get()) == ("3", "7")
    assert refreshed == [30]                       # the randomiser window is shown the loaded config
    assert pw.status.cget("text") == "「静か」を読み込みました"
    # the loaded settings are the current ones for the next start
    with open(workdir / "userfile" / "settings.json", encoding="utf-8") as f:
        assert json.load(f)["settings"]["dakuten_probability"] == "40%"
    assert boxes == []


def test_presets_are_kept_across_starts(app, workdir, tk_root, boxes):
    PresetWindow(app).save("A")
    app.dakuten_probability.set("15%")
    PresetWindow(app).save("B")
    root2 = tkinter.Tk()
    root2.withdraw()
    try:
        app2 = babblory.BabbloryApp(root2)
        pw = PresetWindow(app2)
        assert pw.names() == ["A", "B"]
        pw.load("B")
        assert app2.dakuten_probability.get() == "15%"
    finally:
        root2.destroy()


@pytest.mark.parametrize("name", ["", "   ", "\u3000"])
def test_save_needs_a_name(app, workdir, boxes, name):
    pw = PresetWindow(app)
    pw.save(name)
    assert boxes == [("showwarning", "警告", "プリセット名を入力してください")]
    assert pw.names() == []
    assert not (workdir / "userfile" / "settings.json").exists()


def test_name_is_stripped_and_selecting_fills_the_field(app, boxes):
    pw = PresetWindow(app)
    pw.save("  夜  ")
    assert pw.names() == ["夜"]
    pw.type_name("")
    pw.select("夜")
    assert pw.entry.get() == "夜"


@pytest.mark.parametrize("answer, expected", [(False, "10%"), (True, "90%")])
def test_overwrite_asks_first(app, workdir, boxes, answer, expected):
    pw = PresetWindow(app)
    app.dakuten_probability.set("10%")
    pw.save("P")
    app.dakuten_probability.set("90%")
    boxes.answers.append(answer)
    pw.save("P")
    assert boxes[-1] == ("askyesno", "確認", "プリセット「P」を上書きしますか？") and boxes.defaults[-1] == "no"
    assert pw.names() == ["P"]
    assert stored_presets(workdir)["P"]["settings"]["dakuten_probability"] == expected


@pytest.mark.parametrize("answer", [False, True])
def test_delete_asks_first(app, workdir, boxes, answer):
    pw = PresetWindow(app)
    pw.save("A")
    pw.save("B")
    boxes.answers.append(answer)
    pw.delete("A")
    assert boxes[-1] == ("askyesno", "確認", "プリセット「A」を削除しますか？") and boxes.defaults[-1] == "no"
    expected = ["B"] if answer else ["A", "B"]
    assert pw.names() == expected
    assert list(stored_presets(workdir)) == expected


@pytest.mark.parametrize("action, message", [
    ("load", "読み込むプリセットを選択してください"),
    ("delete", "削除するプリセットを選択してください"),
])
def test_load_and_delete_need_a_preset(app, boxes, action, message):
    pw = PresetWindow(app)
    pw.save("A")
    pw.listbox.selection_clear(0, "end")
    pw.type_name("no such preset")
    getattr(pw, action)()
    assert boxes == [("showwarning", "警告", message)]
    assert pw.names() == ["A"]


def test_typed_name_of_an_existing_preset_is_enough(app, boxes):
    pw = PresetWindow(app)
    app.dakuten_probability.set("45%")
    pw.save("A")
    app.dakuten_probability.set("0%")
    pw.listbox.selection_clear(0, "end")
    pw.type_name("A")
    pw.load()
    assert app.dakuten_probability.get() == "45%"


def test_failed_write_keeps_nothing_and_tells_the_user(app, workdir, boxes):
    pw = PresetWindow(app)
    pw.save("A")
    app.prefs_ledger.settings_file = os.path.join("missing", "settings.json")
    pw.save("B")
    boxes.answers.append(True)
    pw.delete("A")
    assert [b[:2] for b in boxes[-3:]] == [("showerror", "エラー"), ("askyesno", "確認"), ("showerror", "エラー")]
    assert boxes[-1][2].startswith("保存に失敗しました: ")
    assert pw.names() == ["A"]
    app.prefs_ledger.settings_file = os.path.join("userfile", "settings.json")
    pw.save("C")
    assert list(stored_presets(workdir)) == ["A", "C"]


def test_preset_of_the_wrong_kind_loads_what_it_can(app, workdir, tk_root, boxes):
    with open(workdir / "userfile" / "settings.json", "w", encoding="utf-8") as f:
        json.dump({"presets": {"old": {"settings": {"dakuten_probability": "20%", "max_words": "x"},
                                       "randomizer_config": [1]},
                               "broken": {"settings": 5}}}, f)
    root2 = tkinter.Tk()
    root2.withdraw()
    try:
        app2 = babblory.BabbloryApp(root2)
        pw = PresetWindow(app2)
        pw.load("old")
        assert app2.dakuten_probability.get() == "20%"
        assert app2.max_words.get() == "7"
        pw.load("broken")
        assert boxes == []
    finally:
        root2.destroy()


def test_one_window_at_a_time_and_none_left_behind(app, tk_root, boxes):
    ledger = app.prefs_ledger
    ledger.open_settings_window()
    first = ledger._settings_win
    ledger.open_settings_window()
    assert ledger._settings_win is first
    assert len([w for w in tk_root.winfo_children() if isinstance(w, tkinter.Toplevel)]) == 1
    first.destroy()
    assert ledger._settings_win is None

    gc.collect()
    baseline = sys.getrefcount(ledger)
    for _ in range(20):
        pw = PresetWindow(app)
        pw.win.destroy()
    del pw
    gc.collect()
    assert sys.getrefcount(ledger) == baseline


def test_close_button_closes(app, boxes):
    pw = PresetWindow(app)
    pw.buttons["閉じる"].invoke()
    assert app.prefs_ledger._settings_win is None


# Another running copy, without windows, saves its settings: "80%" and its
# randomiser's dakuten range 10..20.
OTHER_COPY_SAVES = """
import tkinter
import knob_shaker
import prefs_ledger

class App:
    knob_shaker = knob_shaker.KnobShaker()
    dakuten_probability = tkinter.StringVar(tkinter.Tcl())

ledger = prefs_ledger.PrefsLedger(App(), "userfile/settings.json")
ledger.load_settings()
App.dakuten_probability.set("80%")
App.knob_shaker.config["dakuten_probability"].update(min=10, max=20)
ledger.save_settings()
"""


def stored(workdir):
    with open(workdir / "userfile" / "settings.json", encoding="utf-8") as f:
        return json.load(f)


@pytest.mark.parametrize("saved_first", [
    pytest.param(True, id="this-copy-saved-its-settings"),
    pytest.param(False, id="this-copy-never-saved-its-settings"),
])
@pytest.mark.parametrize("act, left", [
    pytest.param(lambda pw: pw.save("B"), ["A", "B"], id="save"),
    pytest.param(lambda pw: pw.delete("A"), [], id="delete"),
])
def test_a_preset_action_keeps_the_settings_another_copy_saved(app, workdir, boxes, saved_first, act, left):
    app.dakuten_probability.set("40%")
    if saved_first:
        app.prefs_ledger.save_settings()
    pw = PresetWindow(app)
    pw.save("A")
    run_child(OTHER_COPY_SAVES, workdir)
    other = stored(workdir)
    assert other["settings"]["dakuten_probability"] == "80%"
    boxes.answers.append(True)
    act(pw)
    saved = stored(workdir)
    assert (saved["settings"], saved["randomizer_config"]) == (other["settings"], other["randomizer_config"])
    assert list(saved["presets"]) == left
    app.prefs_ledger.save_settings()              # a save the user asked for writes this copy's own
    saved = stored(workdir)
    assert saved["settings"]["dakuten_probability"] == "40%"
    assert saved["randomizer_config"]["dakuten_probability"]["max"] == 100
    assert list(saved["presets"]) == left
