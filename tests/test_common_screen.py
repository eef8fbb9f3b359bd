"""Windows on a laptop screen (the test display is 1366x768): geometries
fitted into the work area, every window's default geometry on screen, the
rules window widened to its rows, the position a window manager gave a
window kept when its size is saved, dialogs and boxes over the window the
user acted in (also under a real window manager, openbox), Tk's standard
dialogs with Japanese button texts, and boxes, dialogs and tooltips within
the work area: a box's long list cut to what fits with "ほか N 件" (the
similarity check's merge of a 100,000-line library, with and without a
window manager), and nothing opening under a panel."""
import ctypes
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
from check_support import App as CheckApp, run_check, stub_params
from list_window_support import ListWindow, entry, stand_in_app, write_library
from lore_shelf import LoreShelf
from tk_support import Boxes, button, run_until, toplevels, widgets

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



# ---- boxes, dialogs and tooltips within the work area -----------------------------------------

REAL_BOXES = {name: getattr(tkinter.messagebox, name) for name in Boxes.SHOW + Boxes.ASK}
MERGE_HEADER = "完全同一の単語が見つかったため、1件に統合しました。\n削除件数: {n}件\n対象単語種類: {n}件\n\n統合した単語:"


def x_work_area(display):
    """The work area as the window manager published it (that of the first
    desktop), else the screen; read with xprop and xwininfo."""
    out = xprop(display, "-root", "_NET_WORKAREA")
    if "=" in out:
        return tuple(int(v) for v in out.split("=", 1)[1].split(",")[:4])
    return (0, 0, *xwininfo(display, "-root")[2:])


def xwininfo(display, *args):
    """(x, y, width, height) of a window with its border, as xwininfo tells it."""
    out = subprocess.run(["xwininfo", "-display", display, *args], capture_output=True, text=True, timeout=10).stdout
    field = lambda name: int(out.split(name + ":", 1)[1].split()[0])
    border = 2 * field("Border width")
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width") + border,
            field("Height") + border)


def frame_of(widget, path=None):
    """The rectangle of the window manager's frame of the toplevel `path`
    (default: `widget`'s toplevel; the toplevel itself without a window
    manager)."""
    path = path or str(widget.winfo_toplevel())
    return xwininfo(os.environ["DISPLAY"], "-id", str(widget.tk.call("wm", "frame", path)))


def within(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return ax <= x and ay <= y and x + w <= ax + aw and y + h <= ay + ah


def real_boxes(root, monkeypatch):
    """Tk's own message boxes for the rest of the test, each looked at once
    it is shown (and the window manager has placed it), then closed with its
    default button. Returns the list that gets, per box, {"frame": its
    frame, "button": its default button's rectangle, "text": its message}."""
    for name, fn in REAL_BOXES.items():
        monkeypatch.setattr(tkinter.messagebox, name, fn)
    seen = []

    def look():
        call = root.tk.call
        grab = root.tk.eval("grab current")
        if grab.endswith("__tk__messagebox") and call("winfo", "ismapped", grab):
            wait_for(root, lambda: False, limit=0.5)
            (default,) = [f"{grab}.{n}" for n in ("ok", "yes") if call("winfo", "exists", f"{grab}.{n}")]
            seen.append({"frame": frame_of(root, grab), "text": str(call(f"{grab}.msg", "cget", "-text")),
                         "button": tuple(int(call("winfo", k, default)) for k in ("rootx", "rooty", "width", "height"))})
            call(default, "invoke")
        root.after(50, look)

    root.after(50, look)
    return seen


def merge_library(workdir, distinct, repeated):
    """A library of `distinct` short lines and a second copy of the first
    `repeated`; returns the merge box's lines for them, in the order of
    their texts."""
    texts = [f"セリフ{i}" for i in range(distinct)]
    write_library(workdir, [entry(t) for t in texts] + [entry(t) for t in texts[:repeated]])
    return [f"・{t} : 2件 → 1件" for t in sorted(texts[:repeated])]


def run_merge(root):
    """The similarity check over the library, its lines too short to be
    compared: the merge, then "fewer than two targets"."""
    shelf = LoreShelf(CheckApp(root))
    stub_params(shelf, (50, 0.8))
    run_check(shelf)


@pytest.mark.parametrize("manager", [None, "openbox"], ids=["no window manager", "openbox"])
def test_the_merge_box_of_a_large_library_fits_the_work_area(workdir, tk_root, monkeypatch, request, manager):
    # 100,000 lines, 2,370 of them twice: the box lists every merged text.
    display = request.getfixturevalue("openbox") if manager else os.environ["DISPLAY"]
    merged = merge_library(workdir, 97_630, 2_370)
    # Low on the screen: centred over it, Tk would push the box's bottom off.
    tk_root.deiconify()
    tk_root.geometry("500x300+60+440")
    wait_for(tk_root, lambda: tk_root.winfo_ismapped() and tk_root.winfo_rooty() >= 440)
    seen = real_boxes(tk_root, monkeypatch)
    run_merge(tk_root)
    merge, _ = seen
    area = x_work_area(display)
    assert within(merge["frame"], area), (merge["frame"], area)
    assert within(merge["button"], merge["frame"])
    lines = merge["text"].split("\n")
    header = MERGE_HEADER.format(n=2370).split("\n")
    shown = lines[len(header):-1]
    assert lines[:len(header)] == header and shown == merged[:len(shown)]
    assert lines[-1] == f"ほか {2370 - len(shown)} 件"
    # Cut to what fits, not to a few lines: the box takes the height it has.
    assert merge["frame"][3] > area[3] * 3 // 4


def box_height(root, kind, text):
    """The height (px) Tk's own message box of `kind` asks for to show `text`."""
    ask = kind.startswith("ask")
    icon = {"showinfo": "info", "showwarning": "warning", "showerror": "error"}.get(kind, "question")
    path = ".__tk__messagebox"
    heights = []

    def look():
        if root.tk.call("winfo", "exists", path) and root.tk.call("winfo", "ismapped", path):
            heights.append(int(root.tk.call("winfo", "reqheight", path)))
            root.tk.call(f"{path}.{'yes' if ask else 'ok'}", "invoke")
        else:
            root.after(20, look)

    root.after(20, look)
    root.tk.call("tk_messageBox", "-icon", icon, "-type", "yesno" if ask else "ok", "-message", text, "-parent", ".")
    return heights[0]


def merge_box(workdir, root, boxes):
    merged = merge_library(workdir, 3_000, 3_000)
    run_merge(root)
    return MERGE_HEADER.format(n=3000), merged, ""


def delete_question(workdir, root, boxes):
    # Twelve picks of 2,000 characters each: not even the first fits whole.
    write_library(workdir, [entry(chr(0x3042 + 2 * i) * 2000) for i in range(12)])
    lw = ListWindow(LoreShelf(stand_in_app(root)))
    lw.delete_mode.invoke()
    for i in range(12):
        lw.click(i)
    boxes.answers = [False]
    lw.delete_button.invoke()
    return ("選択した 12 件のセリフを削除します。\nこの操作は元に戻せません。\n", ["・" + t for t in lw.texts()],
            "\n実行しますか？")


def long_error(workdir, root, boxes):
    text = "".join(chr(0x3042 + i % 80) for i in range(20_000))
    window_kit.show_box("showerror", "エラー", text, root)
    return text, [], ""


@pytest.mark.parametrize("show", [
    pytest.param(merge_box, id="merge of 3,000 repeated lines"),
    pytest.param(delete_question, id="delete of twelve long lines"),
    pytest.param(long_error, id="error of 20,000 characters"),
])
def test_a_box_is_cut_to_what_fits_the_work_area(workdir, tk_root, boxes, show):
    tk_root.deiconify()
    tk_root.update()
    header, items, footer = show(workdir, tk_root, boxes)
    kind, _, text = boxes[0]
    room = x_work_area(os.environ["DISPLAY"])[3]   # no window manager: no title bar
    assert box_height(tk_root, kind, text) <= room
    lines = text.split("\n")
    head, foot = header.split("\n"), footer.split("\n") if footer else []
    if not items:   # a plain text, cut where it no longer fits
        assert text.endswith("…") and header.startswith(text[:-1])
        assert box_height(tk_root, kind, header[:len(text) + 40]) > room
        return
    assert lines[:len(head)] == head and lines[len(lines) - len(foot):] == foot
    body = lines[len(head):len(lines) - len(foot)]
    *listed, more = body
    whole = [line for line in listed if not line.endswith("…")]
    assert whole == items[:len(whole)] and more == f"ほか {len(items) - len(listed)} 件"
    if len(listed) > len(whole):   # the next item, cut
        (part,) = listed[len(whole):]
        assert items[len(whole)].startswith(part[:-1])
        longer = items[len(whole)][:len(part) + 40]
        bigger = "\n".join(head + whole + [longer, f"ほか {len(items) - len(listed)} 件"] + foot)
    else:           # the next item would not fit
        bigger = "\n".join(head + items[:len(whole) + 1] + [f"ほか {len(items) - len(whole) - 1} 件"] + foot)
    assert box_height(tk_root, kind, bigger) > room


@pytest.mark.parametrize("place, avoid, area, placed", [
    pytest.param((100, 100), (84, 80, 1, 1), (0, 0, 1366, 768), (100, 100), id="fits: where asked"),
    pytest.param((1300, 100), (1284, 80, 1, 1), (0, 0, 1366, 768), (1166, 100), id="right edge: left"),
    pytest.param((1300, 770), (1284, 750, 1, 1), (0, 0, 1366, 768), (1166, 710), id="corner: above the pointer"),
    pytest.param((10, 10), (0, 0, 1, 1), (40, 30, 1326, 738), (40, 30), id="panels left and above"),
    pytest.param((120, 740), (100, 700, 50, 38), (0, 0, 1366, 768), (120, 660), id="bottom: above the widget"),
])
def test_tooltip_places(place, avoid, area, placed):
    # A tooltip 200 x 40.
    assert window_kit.tip_position(*place, 200, 40, avoid, area) == placed


@pytest.fixture
def panel(tk_root):
    """A panel 68 px tall along the bottom of the screen, as a desktop
    publishes it (_NET_WORKAREA on the root window; no window manager
    runs); returns the work area it leaves."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    root, atom = x11.XDefaultRootWindow(display), x11.XInternAtom(display, b"_NET_WORKAREA", 0)
    area = (0, 0, tk_root.winfo_screenwidth(), tk_root.winfo_screenheight() - 68)
    x11.XChangeProperty(display, root, atom, 6, 32, 0, (ctypes.c_long * 4)(*area), 4)   # CARDINAL, replace
    x11.XSync(display, 0)
    try:
        yield area
    finally:
        x11.XDeleteProperty(display, root, atom)
        x11.XSync(display, 0)
        x11.XCloseDisplay(display)


def low_window(root):
    """A window just above the panel, as a user may leave one: what opens
    centred over it reaches below its bottom edge."""
    root.deiconify()
    win = tkinter.Toplevel(root)
    win.geometry(f"400x60+300+{root.winfo_screenheight() - 68 - 70}")
    wait_for(root, lambda: win.winfo_ismapped())
    return win


def box_over(root, monkeypatch, modal):
    seen = real_boxes(root, monkeypatch)
    window_kit.show_box("askyesno", "確認", ("見出し", [f"・{i}" for i in range(500)], "続けますか？", 0),
                        low_window(root))
    return seen[0]["frame"]


def dialog_over(root, monkeypatch, modal):
    seen = []
    modal.then(lambda dialog: (seen.append(frame_of(dialog)), dialog.destroy()))
    window_kit.ask(low_window(root), "消しますか？")
    return seen[0]


def tooltip_over(root, monkeypatch, modal):
    root.deiconify()
    root.geometry(f"{root.winfo_screenwidth()}x{root.winfo_screenheight()}+0+0")
    target = tkinter.Button(root, text="プリセット")
    target.pack(side="bottom")
    wait_for(root, lambda: target.winfo_ismapped())
    root.event_generate("<Motion>", warp=True, x=target.winfo_rootx() + 5, y=root.winfo_screenheight() - 68 - 4)
    tip = babblory.ToolTip(target, "プリセットウィンドウを開く\n設定の保存と読み込み")
    wait_for(root, lambda: root.winfo_pointery() > root.winfo_screenheight() - 80)
    tip.show_tooltip()
    root.update()
    return frame_of(tip.tooltip_window)


@pytest.mark.parametrize("show", [
    pytest.param(box_over, id="message box"),
    pytest.param(dialog_over, id="modal dialog"),
    pytest.param(tooltip_over, id="tooltip"),
])
def test_nothing_opens_under_a_panel(workdir, tk_root, monkeypatch, modal, panel, show):
    rect = show(tk_root, monkeypatch, modal)
    assert within(rect, panel), (rect, panel)
