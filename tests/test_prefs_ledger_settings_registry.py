"""The main window's settings registry (common/settings.hpp, reached through
_babblory_common_hooks.settings): every row has its widget on a built main
window, every row survives a save and a fresh start, a missing widget is an
error naming its row (on lookup, and on the console when the settings are saved),
and the rows' engine keywords and positions are those of the engine's
generate_babblory, each position taken once."""
import json
import tkinter

import pytest

import babblory
from _babblory_common_hooks import settings as registry
from phrase_mill_support import engine_parameters

ROWS = registry.rows()


@pytest.fixture
def app(workdir, tk_root):
    return babblory.BabbloryApp(tk_root)


def fresh_app():
    root = tkinter.Tk()
    root.withdraw()
    return root, babblory.BabbloryApp(root)


def read(app, row):
    value = registry.widget(app, row["key"]).get()
    return int(value) if row["kind"] in ("range_min", "range_max") else value


def change(app, row, upper=None):
    """Puts a value into the row's widget that differs from the one it holds."""
    widget = registry.widget(app, row["key"])
    kind = row["kind"]
    if kind == "range_min":
        slider = widget.slider
        step = getattr(slider, "_step", 1)
        slider.set_range(slider._from + step, slider._to - step)
    elif kind == "slider":
        values = list(getattr(app, "_sl_" + row["key"])._values)
        widget.set(values[1] if widget.get() != values[1] else values[-2])
    elif kind == "text":
        widget.set("♪x")
    elif kind == "entry":
        widget.delete(0, "end")
        widget.insert(0, "♪x")
    elif kind == "choice":
        widget.set(next(c for c in row["choices"] if c != widget.get()))
    elif kind == "flag":
        widget.set(not widget.get())


def test_every_row_has_its_widget(app):
    for row in ROWS:
        widget = registry.widget(app, row["key"])
        assert widget is getattr(app, row["attribute"]), row["key"]
        widget.get()


def test_every_row_survives_a_save_and_a_fresh_start(app, workdir):
    before = {row["key"]: read(app, row) for row in ROWS}
    for row in ROWS:
        change(app, row)
    changed = {row["key"]: read(app, row) for row in ROWS}
    assert [key for key in changed if changed[key] == before[key]] == []
    app.prefs_ledger.save_settings()

    with open(workdir / "userfile" / "settings.json", encoding="utf-8") as f:
        assert json.load(f)["settings"] == changed
    root, again = fresh_app()
    try:
        assert {row["key"]: read(again, row) for row in ROWS} == changed
    finally:
        root.destroy()


@pytest.mark.parametrize("key", ["separator", "min_words", "dakuten_mode", "vowel_skip_tsu"])
def test_a_missing_widget_is_an_error_naming_its_row(app, capsys, key):
    attribute = next(row["attribute"] for row in ROWS if row["key"] == key)
    delattr(app, attribute)
    with pytest.raises(AttributeError, match=f"setting '{key}': the main window has no widget '{attribute}'"):
        registry.widget(app, key)
    app.prefs_ledger.save_settings()
    assert f"設定「{key}」を読み込めませんでした: setting '{key}'" in capsys.readouterr().out


def test_engine_keywords_and_positions_match_the_engine():
    passed = [(row["engine"], row["engine_pos"]) for row in ROWS if row["engine"]]
    passed += registry.extra_engine_args()
    names = engine_parameters()
    assert sorted(pos for _, pos in passed) == list(range(1, len(names) + 1))
    assert {pos: keyword for keyword, pos in passed} == dict(enumerate(names, start=1))
