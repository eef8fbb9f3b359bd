"""Every resizable window of the application has a least size from its
laid-out content: shrunk to 300x250, each keeps every control it lays out
(buttons, entries, labels, the list view, the count line, scroll bars)
shown whole inside it, and what it scrolls in a canvas is never cut at the
side; its least size never exceeds the work area; a size below it that was
saved earlier grows to it when the window opens again, where it was (moved
back only as far as the screen needs), and that size and place is what
settings.json then holds; content larger than the screen gets the work area
as its least size. The list window's delete button, shown later, is whole
too."""
import json
import tkinter

import pytest

import babblory
from fakes import FakePrefs
from _babblory_common_hooks import window_kit as kit
from list_window_support import ListWindow, entry, write_library
from tk_support import button, run_until, toplevels, widgets

SETTINGS = "userfile/settings.json"
REVIEW_PREFIX = "全件類似チェック — "


def controls(widget):
    """Every widget laid out by the packer or the grid below `widget`. Rows a
    pooled list places, and what a canvas holds, scroll: they are left to
    `cut_at_the_side`."""
    for child in widget.winfo_children():
        if child.winfo_manager() in ("pack", "grid"):
            yield child
            yield from controls(child)


def cut(win):
    """The controls of `win` that are not shown whole inside it."""
    left, top = win.winfo_rootx(), win.winfo_rooty()
    right, bottom = left + win.winfo_width(), top + win.winfo_height()
    return [(str(w), w.winfo_width(), w.winfo_reqwidth(), w.winfo_height(), w.winfo_reqheight())
            for w in controls(win)
            if not (w.winfo_ismapped()
                    and w.winfo_width() >= w.winfo_reqwidth() and w.winfo_height() >= w.winfo_reqheight()
                    and left <= w.winfo_rootx() and w.winfo_rootx() + w.winfo_width() <= right
                    and top <= w.winfo_rooty() and w.winfo_rooty() + w.winfo_height() <= bottom)]


def cut_at_the_side(win):
    """Canvases of `win` whose content is wider than they are (none of them
    scrolls sideways), and content frames narrower than they ask for."""
    found = []
    for canvas in widgets(win, tkinter.Canvas):
        bbox = canvas.bbox("all")
        if bbox and bbox[2] > canvas.winfo_width():
            found.append((str(canvas), bbox[2], canvas.winfo_width()))
        for item in canvas.winfo_children():
            if isinstance(item, tkinter.Frame) and item.winfo_width() < item.winfo_reqwidth():
                found.append((str(item), item.winfo_width(), item.winfo_reqwidth()))
    return found


def shrink(win, geometry="300x250"):
    win.geometry(geometry)
    win.update()
    win.update()


def size_of(win):
    return win.winfo_width(), win.winfo_height()


def at_least(least, size):
    return max(least[0], size[0]), max(least[1], size[1])


# ---- opening each window through its entry point ------------------------------------------


def window(open_it):
    """A window that stays open by itself: opened, then handed to look()."""
    def show(app, modal, look):
        before = {str(w) for w in toplevels(app.root)}
        open_it(app)
        app.root.update()
        (win,) = [w for w in toplevels(app.root) if str(w) not in before]
        look(win)
    return show


def dialog(open_it):
    """A modal dialog: handed to look() while it waits, then closed."""
    def show(app, modal, look):
        modal.then(lambda d: (look(d), d.destroy()))
        open_it(app)
        assert modal.pending == 0
    return show


def main_window(app, modal, look):
    look(app.root)


def similarity_review(app):
    app.lore_shelf._ask_similarity_params = lambda parent=None: (4, 0.8)
    app.lore_shelf.show_similarity_check_window()
    run_until(app.root, lambda: any(w.title().startswith(REVIEW_PREFIX) and "実行中" not in w.title()
                                    for w in toplevels(app.root)))


def word_confirmation(app):
    app.lore_shelf.open_add_text_window()
    win = toplevels(app.root)[-1]
    widgets(win.nametowidget("mode"), tkinter.OptionMenu)[0]["menu"].invoke(1)   # one word per line
    win.nametowidget("input.text").insert("1.0", "あ\nい")
    button(win, "保存").invoke()


def replace_confirmation(app):
    app.lore_shelf._show_replace_confirm_dialog(
        app.root, [{"idx": 0, "original": "あいう", "new_text": "アイウ"}, {"idx": 1, "original": "か", "new_text": "カ"}])


# (geometry name or None for a window that keeps no size, how it opens)
WINDOWS = [
    pytest.param("main", main_window, id="main"),
    pytest.param("replace", window(lambda app: app.open_replacements_window()), id="rules"),
    pytest.param("text_add", window(lambda app: app.lore_shelf.open_add_text_window()), id="add lines"),
    pytest.param("text_check", window(similarity_review), id="similarity review"),
    pytest.param("text_list", window(lambda app: app.lore_shelf.show_text_list_window()), id="library list"),
    pytest.param("randomizer", window(lambda app: app.knob_shaker.open_window(app)), id="randomiser"),
    pytest.param("line_keys", window(babblory.show_line_keys_window), id="line buttons"),
    pytest.param("step_chart", window(babblory.open_step_chart_window), id="flow diagram"),
    pytest.param(None, window(lambda app: app.prefs_ledger.open_settings_window()), id="presets"),
    pytest.param(None, window(lambda app: app.lore_shelf.show_replace_window()), id="bulk replace"),
    pytest.param(None, dialog(word_confirmation), id="word confirmation"),
    pytest.param(None, dialog(replace_confirmation), id="replace confirmation"),
]
KEPT = [p for p in WINDOWS if p.values[0]]


def start(workdir, tk_root, saved=None):
    """The application over a library of a few lines (two of them alike),
    with `saved` window sizes in settings.json."""
    write_library(workdir, [entry("Ａあいうえ"), entry("Ｂあいうえ"), entry("かきくけこさしすせそたちつてと", star=5),
                            entry("さしす", star=1)])
    if saved:
        (workdir / SETTINGS).write_text(json.dumps({"window_geometry": saved}), encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    tk_root.update()
    return app


@pytest.mark.parametrize("name, show", WINDOWS)
def test_a_window_shrunk_keeps_every_control_whole(workdir, tk_root, boxes, modal, name, show):
    app = start(workdir, tk_root)
    seen = {}

    def look(win):
        shrink(win)
        seen["size"], seen["least"], seen["most"] = size_of(win), win.wm_minsize(), win.wm_maxsize()
        seen["cut"], seen["side"] = cut(win), cut_at_the_side(win)

    show(app, modal, look)
    assert seen["cut"] == [] and seen["side"] == []
    least, most = seen["least"], seen["most"]
    assert least[0] <= most[0] and least[1] <= most[1]
    # Tk holds it at its least size where that is more than asked for.
    assert seen["size"] == at_least(least, (300, 250)) and least[0] > 300
    assert boxes == []


class Owner:
    def __init__(self, root):
        self.root = root
        self.prefs_ledger = FakePrefs()


@pytest.mark.parametrize("options, taller, wider", [
    pytest.param({"*Label.padY": 500}, True, False, id="taller than the screen"),
    pytest.param({"*Label.padX": 800}, False, True, id="wider than the screen"),
    pytest.param({"*Label.padY": 500, "*Label.padX": 800}, True, True, id="both"),
])
def test_the_least_size_of_content_larger_than_the_screen_is_the_work_area(tk_root, options, taller, wider):
    """The window kit's counting window, its label padded past the screen."""
    for pattern, value in options.items():
        tk_root.option_add(pattern, value)
    tk_root.deiconify()
    owner = Owner(tk_root)
    kit.open_counter(owner)
    win = owner._counter_win
    win.update()
    (most_w, most_h), need = win.wm_maxsize(), (win.winfo_reqwidth(), win.winfo_reqheight())
    assert (need[0] > most_w, need[1] > most_h) == (wider, taller)
    assert win.wm_minsize() == (min(need[0], most_w), min(need[1], most_h))
    width, height = size_of(win)
    assert width <= most_w and height <= most_h
    win.destroy()


def saved_geometry(workdir, name):
    return json.loads((workdir / SETTINGS).read_text(encoding="utf-8"))["window_geometry"][name]


def close(win):
    """Closes `win` as the window manager's close button does (its size saved)."""
    win.tk.call(win.protocol("WM_DELETE_WINDOW"))


# Each window saved near the top left and in the bottom right corner, where
# it has to move back to grow. The main window is grown by Tk where it
# stands once its content is first laid out (its minimum is set then), so
# it has the first place only.
SAVED_PLACES = [pytest.param(*p.values, 40, 30, id=f"{p.id} near the top left") for p in KEPT] + [
    pytest.param(*p.values, 1300, 700, id=f"{p.id} in the bottom right corner") for p in KEPT if p.values[0] != "main"]


@pytest.mark.parametrize("name, show, x, y", SAVED_PLACES)
def test_a_cut_size_saved_earlier_comes_back_whole(workdir, tk_root, boxes, modal, name, show, x, y):
    app = start(workdir, tk_root, saved={name: f"300x250+{x}+{y}"})
    seen = {}

    def look(win):
        win.update()
        seen["size"], seen["least"], seen["cut"] = size_of(win), win.wm_minsize(), cut(win)
        seen["at"] = win.winfo_rootx(), win.winfo_rooty()
        seen["screen"] = win.winfo_screenwidth(), win.winfo_screenheight()
        close(win)

    show(app, modal, look)
    assert seen["cut"] == []
    assert seen["size"] == at_least(seen["least"], (300, 250)) and seen["size"][0] > 300
    # Grown where it was, moved back only as far as the whole window needs
    # to be on the screen; that place is what is saved.
    (width, height), (screen_w, screen_h) = seen["size"], seen["screen"]
    assert seen["at"] == (min(x, screen_w - width), min(y, screen_h - height))
    assert saved_geometry(workdir, name) == "{}x{}+{}+{}".format(width, height, *seen["at"])


def test_the_delete_button_shown_later_is_whole(workdir, tk_root, boxes):
    app = start(workdir, tk_root)
    lw = ListWindow(app.lore_shelf)
    shrink(lw.win)
    narrowest = lw.win.winfo_width()
    lw.delete_mode.invoke()
    lw.win.update()
    assert lw.win.nametowidget("maintenance.buttons.delete_selected").winfo_ismapped()
    assert cut(lw.win) == []
    assert lw.win.winfo_width() >= narrowest
