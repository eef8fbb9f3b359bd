"""The flow diagram opened from the real main window: after a real
generation its panels show that generation's step texts, the steps the
settings switch off are greyed and come back when switched on, later
generations refresh it, the flow button raises it instead of opening a
second one, closing clears the main window's reference, a failed
generation leaves the diagram as it was, and a failing diagram update is
shown in one error box and never keeps the generated text from the output
box."""
import json

import pytest

import babblory
from fakes import FakePrefs
from step_chart import _layout
from tk_support import button, toplevels

LIBRARY = [
    {"text": "あいさつ", "initial": "あ", "vowel": "a", "last_vowel": "u", "star": 3},
    {"text": "いいね", "initial": "い", "vowel": "i", "last_vowel": "e", "star": 3},
    {"text": "おはようございます", "initial": "お", "vowel": "o", "last_vowel": "u", "star": 5},
]
SWITCHABLE = (2, 4, 5, 11, 12)
GREY_BOX = ("#e8e8e8", "#c0c0c0")


@pytest.fixture
def app(workdir, tk_root, boxes):
    (workdir / "userfile" / "texts.json").write_text(json.dumps(LIBRARY, ensure_ascii=False), encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    app.prefs_ledger = FakePrefs()
    return app


def open_flow(app):
    button(app.root, "フロー図確認").invoke()
    return app.step_chart_win


def panel(win, row):
    return win.nametowidget(f"chart.canvas.panel{row}")


def shown_after(win, row):
    """A middle panel's text without what it shows struck through."""
    p = panel(win, row)
    text = p.get("1.0", "end-1c")
    return "".join(ch for i, ch in enumerate(text) if "deleted" not in p.tag_names(f"1.0 + {i} chars"))


def box_colours(win, row):
    canvas = win.nametowidget("chart.canvas")
    box = canvas.find_withtag(f"row{row}")[0]
    return canvas.itemcget(box, "fill"), canvas.itemcget(box, "outline")


def assert_shows(win, steps):
    for row in (0, 13):
        assert panel(win, row).get("1.0", "end-1c") == _layout.trunc(steps[row]["output"])
    for row in range(1, 13):
        assert shown_after(win, row) == _layout.trunc(steps[row]["after"]), row


def test_after_a_generation_the_diagram_shows_its_steps(app, boxes):
    app.nakawari_vowel_probability.set("100%")
    app.random_button.invoke()
    assert boxes == []
    win = open_flow(app)
    steps = app.last_step_texts
    assert_shows(win, steps)
    assert steps[4]["before"] != steps[4]["after"] and panel(win, 4).tag_ranges("changed") != ()
    # a later generation refreshes it
    app.nakawari_vowel_probability.set("0%")
    app.random_button.invoke()
    assert app.last_step_texts is not steps
    assert_shows(win, app.last_step_texts)


def test_switched_off_steps_are_greyed_and_restored(app):
    win = open_flow(app)            # before any generation: empty panels
    assert [panel(win, r).get("1.0", "end-1c") for r in range(14)] == [""] * 14
    assert app._get_step_states() == dict.fromkeys(SWITCHABLE, False)
    assert all(box_colours(win, r) == GREY_BOX for r in SWITCHABLE)
    drawn = {r: box_colours(win, r) for r in range(14) if r not in SWITCHABLE}
    assert drawn[3] == ("#d0e8ff", "#2266bb")

    app.dakuten_probability.set("50%")          # mode 単語のみ: row 5 on
    app.replacement_enabled_var.set(True)       # with 事前置換 on: row 2 on
    app.random_button.invoke()
    assert box_colours(win, 5) == ("#ffd8d8", "#cc3333") and box_colours(win, 2) == ("#ffe4c0", "#cc7700")
    assert panel(win, 5).cget("bg") == "#f5f8ff"
    assert all(box_colours(win, r) == GREY_BOX for r in (4, 11, 12))
    assert {r: box_colours(win, r) for r in drawn} == drawn

    app.dakuten_mode_var.set("全体")            # row 5 off again, row 12 on
    app.random_button.invoke()
    assert box_colours(win, 5) == GREY_BOX and box_colours(win, 12) == ("#ffd8d8", "#cc3333")
    assert panel(win, 5).cget("bg") == "#ebebeb"


def test_flow_button_raises_the_open_window(app):
    win = open_flow(app)
    assert open_flow(app) is win
    assert toplevels(app.root) == [win]
    assert app.prefs_ledger.asked.count(("step_chart", "1280x750")) == 1


def test_closing_clears_the_reference_and_the_next_press_opens_anew(app):
    win = open_flow(app)
    win.tk.call(win.protocol("WM_DELETE_WINDOW"))
    assert app.step_chart_win is None and not win.winfo_exists()
    assert app.prefs_ledger.sizes == ["step_chart"]
    app.random_button.invoke()                  # no window: nothing to refresh
    again = open_flow(app)
    assert again is not win and again.winfo_exists()
    assert app.prefs_ledger.asked.count(("step_chart", "1280x750")) == 2
    assert_shows(again, app.last_step_texts)


def test_a_failing_diagram_update_never_keeps_the_text_from_the_output_box(app, boxes, capsys):
    win = open_flow(app)

    def broken(texts):
        raise RuntimeError("chart broke")

    win.update_step_texts = broken
    app.random_button.invoke()
    assert app.babblory.get("1.0", "end-1c") != ""
    assert boxes.errors == [("エラー", "フロー図の更新に失敗しました: chart broke")]     # once
    assert "chart broke" in capsys.readouterr().out
    assert app.prefs_ledger.saves == 1


def test_a_failed_generation_leaves_the_diagram_as_it_was(app, workdir, boxes):
    app.nakawari_vowel_probability.set("100%")
    app.random_button.invoke()
    win = open_flow(app)
    steps = app.last_step_texts
    shown = [panel(win, r).get("1.0", "end-1c") for r in range(14)]
    greyed = {r: box_colours(win, r) for r in SWITCHABLE}
    (workdir / "userfile" / "texts.json").write_text("[]", encoding="utf-8")
    app.nakawari_vowel_probability.set("0%")    # would grey row 4 if the diagram were refreshed
    app.random_button.invoke()
    assert boxes.errors == [("エラー", "保存されたテキストがありません")]
    assert app.last_step_texts is steps
    assert [panel(win, r).get("1.0", "end-1c") for r in range(14)] == shown
    assert {r: box_colours(win, r) for r in SWITCHABLE} == greyed
