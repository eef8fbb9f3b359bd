"""The rating styles that _setup_styles registers (colours, fonts, state
maps, the "clam" theme) and the line button window's own ToolTip: shown at
once just below its widget (on the screen and off its widget at the
screen's edges), never twice, never for an empty text, gone on leave and
with its widget, its bindings replacing earlier <Enter>/<Leave> ones
only."""
import tkinter
import tkinter.ttk as ttk

import pytest

import line_keys

STYLES = [
    ("Star5.TButton", "#FF6600", "#000000", True, ["#FF4400", "#CC3300"]),
    ("Star4.TButton", "#AAEE00", "#000000", False, ["#88CC00", "#66AA00"]),
    ("Star3.TButton", "#00BB44", "#000000", False, ["#009933", "#007722"]),
    ("Star2.TButton", "#00AABB", "#000000", False, ["#008899", "#006677"]),
    ("Star1.TButton", "#2244CC", "#FFFFFF", False, ["#1133AA", "#002288"]),
    ("Star0.TButton", "#777777", "#DDDDDD", False, ["#555555", "#333333"]),
    ("StarDisabled.TButton", "#CCCCCC", "#AAAAAA", False, ["#CCCCCC", "#CCCCCC", "#CCCCCC"]),
    ("StarHover.TButton", "#FFEE00", "#000000", True, ["#FFEE00", "#FFEE00"]),
]


@pytest.mark.parametrize("name, bg, fg, bold, mapped", STYLES, ids=[s[0] for s in STYLES])
def test_setup_styles_registers_each_rating_style(tk_root, name, bg, fg, bold, mapped):
    style = ttk.Style(tk_root)
    style.theme_use("default")
    line_keys._setup_styles()
    assert style.theme_use() == "clam"
    assert style.lookup(name, "background") == bg
    assert style.lookup(name, "foreground") == fg
    assert tk_root.tk.splitlist(style.lookup(name, "font")) == (("", "9", "bold") if bold else ("", "9"))
    states = ["active", "pressed", "disabled"][:len(mapped)]
    assert [(tuple(map(str, s)), str(c)) for *s, c in style.map(name, "background")] == \
        [((st,), c) for st, c in zip(states, mapped)]
    assert style.map(name, "foreground") == []


@pytest.fixture
def spot(tk_root):
    """A widget 50x30 whose top left corner is at screen point (100, 200)."""
    tk_root.deiconify()
    top = tkinter.Toplevel(tk_root)
    top.overrideredirect(True)
    top.geometry("50x30+100+200")
    frame = tkinter.Frame(top)
    frame.pack(fill="both", expand=True)
    top.update()
    return frame


def tips(widget):
    return [w for w in widget.winfo_children() if isinstance(w, tkinter.Toplevel)]


def test_tooltip_shows_below_the_widget_at_once(spot):
    tip = line_keys.ToolTip(spot, "ぜんぶのせりふ")
    assert (tip.widget, tip.text, tip.tooltip_window) == (spot, "ぜんぶのせりふ", None)
    spot.event_generate("<Enter>")
    spot.event_generate("<Enter>")
    spot.update()
    (window,) = tips(spot)
    assert tip.tooltip_window == window
    assert (window.winfo_rootx(), window.winfo_rooty()) == (120, 232)
    (label,) = window.winfo_children()
    assert (label.cget("text"), label.cget("bg"), str(label.cget("relief"))) == ("ぜんぶのせりふ", "#ffffe0", "solid")
    assert window.wm_attributes("-topmost") == 0
    spot.event_generate("<Leave>")
    assert tips(spot) == [] and tip.tooltip_window is None
    tip.hide_tooltip()                      # leaving again changes nothing


def test_tooltip_with_empty_text_never_opens(spot):
    tip = line_keys.ToolTip(spot, "")
    tip.show_tooltip()
    assert tips(spot) == [] and tip.tooltip_window is None


def test_tooltip_replaces_only_enter_and_leave_bindings(spot):
    seen = []
    spot.bind("<Enter>", lambda e: seen.append("old enter"))
    spot.bind("<ButtonPress-1>", lambda e: seen.append("press"))
    line_keys.ToolTip(spot, "x")
    spot.event_generate("<Enter>")
    spot.event_generate("<ButtonPress-1>")
    assert seen == ["press"]
    assert len(tips(spot)) == 1


def test_tooltip_window_goes_with_its_widget(spot):
    tip = line_keys.ToolTip(spot, "x")
    tip.show_tooltip()
    window = tip.tooltip_window
    spot.destroy()
    assert not window.winfo_exists()
    assert tip.tooltip_window is None


@pytest.mark.parametrize("x, y", [
    pytest.param(1330, 300, id="right edge"),
    pytest.param(100, 740, id="bottom edge"),
    pytest.param(1330, 740, id="bottom right corner"),
])
def test_tooltip_stays_on_the_screen_and_off_its_widget(tk_root, x, y):
    tk_root.deiconify()
    top = tkinter.Toplevel(tk_root)
    top.overrideredirect(True)
    top.geometry(f"50x28+{x}+{y}")
    widget = tkinter.Frame(top)
    widget.pack(fill="both", expand=True)
    top.update()
    tip = line_keys.ToolTip(widget, "とてもながいせりふのぜんぶがここにでる")
    tip.show_tooltip()
    top.update()
    window = tip.tooltip_window
    left, above, w, h = window.winfo_rootx(), window.winfo_rooty(), window.winfo_width(), window.winfo_height()
    assert w > 100
    assert 0 <= left and left + w <= top.winfo_screenwidth() and 0 <= above and above + h <= top.winfo_screenheight()
    # Never over its widget: the pointer would leave the widget and close it.
    assert above + h <= y or above >= y + 28
