"""Windows on a laptop screen (the test display is 1366x768): geometries
fitted into the work area, every window's default geometry on screen, the
rules window widened to its rows, the position a window manager gave a
window kept when its size is saved, dialogs and boxes over the window the
user acted in (also under a real window manager, openbox), and Tk's
standard dialogs with Japanese button texts."""
import json
import os
import shutil
import subprocess
import time
import tkinter
import tkinter.messagebox

import pytest

import babblory
import prefs_ledger
from _babblory_common_hooks import window_kit
from list_window_support import ListWindow, entry, write_library
from tk_support import button, run_until, toplevels, widgets

fit_geometry = window_kit.fit_geometry


@pytest.mark.parametrize(
    "geometry, fitted",
    [
        pytest.param("800x600", "800x600", id="fits"),
        pytest.param("1020x900", "1020x738", id="too tall"),
        pytest.param("2000x900", "1351x738", id="too wide and tall"),
        pytest.param("960x620+716+125", "960x620+391+118", id="moved back on screen"),
        pytest.param("300x200+716+125", "300x200+716+125", id="placed and fits"),
        pytest.param("1020x900+10+10", "1020x738+10+0", id="shrunk, then placed"),
        pytest.param("300x200-0+0", "300x200-0+0", id="from the right edge: as is"),
        pytest.param("300x200+-5+0", "300x200+-5+0", id="negative position: as is"),
        pytest.param("nonsense", "nonsense", id="no geometry"),
    ],
)
def test_fit_geometry(geometry, fitted):
    assert fit_geometry(geometry, 1351, 738) == fitted


@pytest.mark.parametrize(
    "geometry, fitted",
    [
        pytest.param("960x600+400+143", "960x600+400+143", id="where the window manager put it: kept"),
        pytest.param("960x600+405+160", "960x600+404+147", id="past the frame's room: moved back"),
        pytest.param("2000x900+30+30", "1351x738+13+9", id="too large: shrunk, then placed"),
    ],
)
def test_fit_geometry_within_a_known_frame(geometry, fitted):
    # A 1366x768 screen, a frame with a 1 px border and a 20 px title bar.
    assert fit_geometry(geometry, 1351, 738, 1364, 747) == fitted


# ---- every window at its default geometry ----------------------------------------------------


@pytest.fixture
def main_app(workdir, tk_root, boxes):
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    tk_root.update()
    return app


def on_screen(win):
    win.update()
    width, height = map(int, win.geometry().split("+")[0].split("x"))
    max_width, max_height = win.wm_maxsize()
    return width <= max_width and height <= max_height


def new_window(root, open_it):
    before = {str(w) for w in toplevels(root)}
    open_it()
    root.update()
    (win,) = [w for w in toplevels(root) if str(w) not in before]
    return win


WINDOWS = [
    pytest.param(lambda app: app.knob_shaker.open_window(app), id="randomiser"),
    pytest.param(lambda app: app.lore_shelf.show_text_list_window(), id="library list"),
    pytest.param(lambda app: babblory.show_line_keys_window(app), id="line buttons"),
    pytest.param(lambda app: app.prefs_ledger.open_settings_window(), id="presets"),
    pytest.param(lambda app: app.open_replacements_window(), id="rules"),
    pytest.param(lambda app: app.lore_shelf.open_add_text_window(), id="add lines"),
    pytest.param(lambda app: app.lore_shelf.show_replace_window(), id="bulk replace"),
]


def test_the_main_window_fits_and_scrolls_to_its_last_buttons(main_app, tk_root):
    assert on_screen(tk_root)
    main_app.main_canvas.yview_moveto(1.0)
    tk_root.update()
    bottom = tk_root.winfo_rooty() + tk_root.winfo_height()
    last = [b for b in widgets(tk_root, tkinter.Button) if b.cget("text") in ("文章生成", "フロー図確認", "プリセット")]
    assert len(last) == 3
    for b in last:
        assert b.winfo_rooty() + b.winfo_height() <= bottom, b.cget("text")


@pytest.mark.parametrize("open_it", WINDOWS)
def test_every_window_opens_on_screen(main_app, tk_root, open_it):
    win = new_window(tk_root, lambda: open_it(main_app))
    assert on_screen(win)
    right, bottom = win.winfo_rootx() + win.winfo_width(), win.winfo_rooty() + win.winfo_height()
    assert right <= win.winfo_screenwidth() and bottom <= win.winfo_screenheight()
    win.destroy()


def test_a_saved_geometry_larger_than_the_screen_is_fitted(workdir, tk_root, boxes):
    (workdir / "userfile" / "settings.json").write_text(
        '{"window_geometry": {"main": "1600x1200+900+700"}}', encoding="utf-8")
    babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    tk_root.update()
    assert tk_root.geometry().startswith("1351x738")
    assert on_screen(tk_root)


@pytest.mark.parametrize("added", [pytest.param(False, id="rule in the file"), pytest.param(True, id="rule added")])
def test_the_rules_window_widens_to_its_rows(main_app, workdir, tk_root, added):
    if not added:
        (workdir / "userfile" / "replacements.txt").write_text("あ,ア,1,50\n", encoding="utf-8")
    win = new_window(tk_root, main_app.open_replacements_window)
    rules = win.nametowidget("list")
    if added:
        button(rules, "ルールを追加").invoke()
        tk_root.update()
    assert win.winfo_width() > 640
    # Every control of a custom rule, its "削除" button last, is inside the window.
    (delete,) = [b for b in widgets(rules, tkinter.Button) if b.cget("text") == "削除"]
    assert delete.winfo_rootx() + delete.winfo_width() <= win.winfo_rootx() + win.winfo_width()
    add = button(rules, "ルールを追加")
    assert add.winfo_rootx() + add.winfo_reqwidth() <= win.winfo_rootx() + win.winfo_width()


# ---- the saved position ------------------------------------------------------------------------


class PlacedWindow:
    """What Tk says about a window: its `wm geometry` and where its inside is
    on the root window."""

    def __init__(self, geometry, rootx, rooty):
        self._geometry, self._rootx, self._rooty = geometry, rootx, rooty

    def geometry(self):
        return self._geometry

    def winfo_rootx(self):
        return self._rootx

    def winfo_rooty(self):
        return self._rooty


class App:
    knob_shaker = None


@pytest.mark.parametrize(
    "geometry, rootx, rooty, saved",
    [
        pytest.param("300x200+716+125", 717, 145, "300x200+716+125", id="placed by Tk: as Tk says"),
        pytest.param("300x200+0+0", 1, 20, "300x200+0+0", id="in the corner"),
        pytest.param("300x200+0+0", 717, 145, "300x200+717+145", id="placed by the window manager"),
        pytest.param("300x200", 717, 145, "300x200", id="no position"),
    ],
)
def test_the_saved_geometry_keeps_the_position_on_screen(workdir, geometry, rootx, rooty, saved):
    ledger = prefs_ledger.PrefsLedger(App(), os.path.join("userfile", "settings.json"))
    ledger.save_window_size("list", PlacedWindow(geometry, rootx, rooty))
    assert ledger.get_window_geometry("list", "960x620") == saved


# ---- dialogs and boxes over the window the user acted in ------------------------------------


def test_the_similarity_check_started_in_the_list_window_belongs_to_it(workdir, main_app, tk_root, modal, boxes):
    write_library(workdir, [entry("あいうえお"), entry("あいうえお"), entry("かき")])
    lw = ListWindow(main_app.lore_shelf)
    seen = {}

    def look(dialog):
        seen["transient"] = str(dialog.transient())
        seen["master"] = str(dialog.winfo_toplevel().master)
        button(dialog, "実行").invoke()

    modal.then(look)
    button(lw.win, "全件類似チェック").invoke()
    assert seen == {"transient": str(lw.win), "master": str(lw.win)}
    # The merge of the two equal lines, then "fewer than two targets", once
    # the worker has read the library.
    run_until(tk_root, lambda: len(boxes) == 2)
    assert [b[:2] for b in boxes] == [("showinfo", "重複統合"), ("showinfo", "結果")]
    assert boxes.parents == [lw.win, lw.win]


def test_the_edit_dialog_belongs_to_the_list_window(workdir, main_app, tk_root):
    write_library(workdir, [entry("あ")])
    lw = ListWindow(main_app.lore_shelf)
    lw.edit_mode.invoke()
    lw.click(0)
    (dialog,) = [w for w in lw.win.winfo_children() if isinstance(w, tkinter.Toplevel)]
    assert dialog.title() == "単語を編集" and str(dialog.transient()) == str(lw.win)
    dialog.destroy()


# ---- Japanese buttons in Tk's own dialogs ----------------------------------------------------


def test_standard_dialogs_say_japanese(main_app, tk_root):
    seen = []

    def read_and_answer():
        call = tk_root.tk.call
        seen.append({name: call(f".__tk__messagebox.{name}", "cget", "-text") for name in ("yes", "no")})
        call(".__tk__messagebox.no", "invoke")

    tk_root.after(300, read_and_answer)
    answer = tk_root.tk.call("tk_messageBox", "-type", "yesno", "-title", "確認", "-message", "消しますか？",
                             "-parent", str(tk_root), "-default", "no")
    assert seen == [{"yes": "はい", "no": "いいえ"}] and str(answer) == "no"
    mc = lambda key: tk_root.tk.eval("namespace eval ::tk {::msgcat::mc {%s}}" % key)
    assert [mc(k) for k in ("&Yes", "&No", "&OK", "&Cancel")] == ["はい", "いいえ", "OK", "キャンセル"]


# ---- under a real window manager ------------------------------------------------------------


def xprop(display, *args):
    return subprocess.run(["xprop", "-display", display, *args], capture_output=True, text=True, timeout=10).stdout


def stacking(display):
    """The titles of the managed windows, bottom to top."""
    out = xprop(display, "-root", "_NET_CLIENT_LIST_STACKING")
    ids = out.split("#", 1)[1].replace(" ", "").strip().split(",") if "#" in out else []
    titles = []
    for window_id in ids:
        name = xprop(display, "-id", window_id, "_NET_WM_NAME")
        titles.append(name.split("=", 1)[1].strip().strip('"') if "=" in name else "")
    return titles


@pytest.fixture
def openbox():
    """A real window manager on the test display (its name), for as long as the test runs."""
    if not (shutil.which("openbox") and shutil.which("xprop")):
        pytest.skip("openbox and xprop are needed")
    display = os.environ["DISPLAY"]
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while "_NET_CLIENT_LIST_STACKING" not in subprocess.run(
                ["xprop", "-display", display, "-root"], capture_output=True, text=True, timeout=10).stdout:
            assert time.monotonic() < deadline, "openbox did not start"
            time.sleep(0.1)
        yield display
    finally:
        wm.terminate()
        wm.wait(timeout=10)


def wait_for(root, condition, limit=10.0):
    """Runs Tk's loop until condition() holds, as a user would wait for the
    window manager; returns its last value (falsy when it never held)."""
    deadline = time.monotonic() + limit
    while True:
        root.update()
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(0.05)


def test_under_openbox_the_parameters_dialog_is_above_the_list_window(workdir, tk_root, boxes, monkeypatch, openbox):
    display = openbox
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    write_library(workdir, [entry("あいうえお"), entry("かきくけこ")])
    lw = ListWindow(app.lore_shelf)
    seen = {}

    def look(dialog):
        # The real nested loop is not entered: wait here for the window
        # manager to stack the dialog, as it would while the user looks.
        both = lambda: (lambda order: order if dialog.title() in order and lw.win.title() in order else None)(stacking(display))
        seen["order"] = wait_for(dialog, both) or stacking(display)
        seen["dialog"], seen["list"] = dialog.title(), lw.win.title()
        dialog.destroy()

    monkeypatch.setattr(tkinter.Misc, "wait_window", lambda self, window=None: look(window or self))
    button(lw.win, "全件類似チェック").invoke()
    order = seen["order"]
    assert seen["dialog"] in order and seen["list"] in order
    assert order.index(seen["dialog"]) > order.index(seen["list"])   # later in the list: higher


REAL_SHOWINFO = tkinter.messagebox.showinfo   # before any test takes the boxes over


def centre(win):
    return (win.winfo_rootx() + win.winfo_width() / 2, win.winfo_rooty() + win.winfo_height() / 2)


def open_over_the_list_window(app, lw, kind, look, monkeypatch):
    """Opens a modal over the list window the user acted in: the similarity
    check's parameters dialog, or Tk's message box (全削除 of an empty
    library); look(window holding the grab) runs while it is open and
    closes it."""
    if kind == "dialog":
        monkeypatch.setattr(tkinter.Misc, "wait_window", lambda self, window=None: look(window or self))
        button(lw.win, "全件類似チェック").invoke()
    else:
        monkeypatch.setattr(tkinter.messagebox, "showinfo", REAL_SHOWINFO)
        root = app.root

        def find_box():
            grab = root.tk.eval("grab current")
            if grab.startswith(str(lw.win) + "."):
                look(None, grab)
            else:
                root.after(50, find_box)

        root.after(50, find_box)
        button(lw.win, "全削除").invoke()


@pytest.mark.skipif(not shutil.which("xdotool"), reason="xdotool is needed to click")
@pytest.mark.parametrize(
    "kind, where",
    [
        pytest.param("dialog", None, id="modal dialog: centred"),
        pytest.param("box", None, id="message box: centred"),
        pytest.param("dialog", 250, id="modal dialog: click inside the main window"),
        pytest.param("dialog", 8, id="modal dialog: click on the main window's title bar"),
    ],
)
def test_under_openbox_a_modal_is_centred_and_a_click_on_the_main_window_brings_it_back(workdir, tk_root, boxes,
                                                                                       monkeypatch, openbox, kind, where):
    display = openbox
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    tk_root.geometry("600x500+0+0")
    write_library(workdir, [entry("あいうえお"), entry("かきくけこ")] if kind == "dialog" else [])
    lw = ListWindow(app.lore_shelf)
    lw.win.geometry("560x460+760+200")
    wait_for(tk_root, lambda: lw.win.winfo_rootx() > 700)
    seen = {}

    def look(dialog, path=None):
        path = path or str(dialog)
        call = tk_root.tk.call
        title = call("wm", "title", path)
        mapped = lambda: title in stacking(display)
        seen["mapped"] = wait_for(tk_root, mapped)
        x, y = [int(v) for v in (call("winfo", "rootx", path), call("winfo", "rooty", path))]
        w, h = [int(v) for v in (call("winfo", "width", path), call("winfo", "height", path))]
        seen["centre"] = (x + w / 2, y + h / 2)
        seen["list"] = centre(lw.win)
        if where is not None:
            main = tk_root.title()
            above = lambda upper, lower: (lambda o: upper in o and lower in o and o.index(upper) > o.index(lower))(
                stacking(display))
            # The main window over the dialog, as window managers stack a
            # window the user clicks (openbox keeps a dialog above when it
            # can); then the click itself on the main window (its frame is
            # at 0, 0).
            wait_for(tk_root, lambda: False, limit=0.5)
            tk_root.lift()
            seen["main above"] = wait_for(tk_root, lambda: above(main, title))
            subprocess.run(["xdotool", "mousemove", "150", str(where), "click", "1"],
                           env=dict(os.environ, DISPLAY=display), check=True, timeout=10)
            seen["raised"] = wait_for(tk_root, lambda: above(title, main))
        seen["order"] = stacking(display)
        if kind == "dialog":
            dialog.destroy()
        else:
            call(path + ".ok", "invoke")

    open_over_the_list_window(app, lw, kind, look, monkeypatch)
    assert seen["mapped"]
    # Centred over the list window; Tk places a message box's frame, not its
    # inside, there: off by the title bar at most.
    off = 2 if kind == "dialog" else 24
    assert abs(seen["centre"][0] - seen["list"][0]) <= off and abs(seen["centre"][1] - seen["list"][1]) <= off
    if where is not None:
        assert seen["main above"] and seen["raised"], seen["order"]


@pytest.mark.parametrize("name, open_it", [
    pytest.param("list", lambda app: app.lore_shelf.show_text_list_window(), id="library list"),
    pytest.param("rules", lambda app: app.open_replacements_window(), id="rules"),
])
def test_under_openbox_a_window_reopens_where_it_was(workdir, tk_root, boxes, openbox, name, open_it):
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    write_library(workdir, [entry("あいうえお")])
    places = []
    for _ in range(3):
        win = new_window(tk_root, lambda: open_it(app))
        # Placed by the window manager the first time, by its saved geometry after.
        wait_for(tk_root, lambda: win.winfo_ismapped() and (win.winfo_rootx(), win.winfo_rooty()) != (0, 0))
        time.sleep(0.3)
        tk_root.update()
        places.append((win.winfo_rootx(), win.winfo_rooty()))
        tk_root.tk.call(win.protocol("WM_DELETE_WINDOW"))
        tk_root.update()
    assert places[1] == places[0] and places[2] == places[0]


def test_under_openbox_the_main_window_starts_again_where_it_was(workdir, boxes, openbox):
    # Placed low on the screen: its frame fits there, though Tk's guess at
    # the frame (`wm maxsize`) leaves less room than that.
    settings = workdir / "userfile" / "settings.json"
    settings.write_text('{"window_geometry": {"main": "1040x600+200+140"}}', encoding="utf-8")
    places, saved = [], []
    for _ in range(3):
        root = tkinter.Tk()
        try:
            babblory.BabbloryApp(root)
            root.deiconify()
            wait_for(root, lambda: root.winfo_ismapped() and root.winfo_rooty() > 100)
            wait_for(root, lambda: False, limit=0.3)
            places.append((root.winfo_rootx(), root.winfo_rooty()))
            root.tk.call(root.protocol("WM_DELETE_WINDOW"))   # closes it, saving its geometry
        finally:
            try:
                root.destroy()
            except tkinter.TclError:
                pass
        saved.append(json.loads(settings.read_text(encoding="utf-8"))["window_geometry"]["main"])
    assert saved == ["1040x600+200+140"] * 3
    assert places[1] == places[0] and places[2] == places[0]
