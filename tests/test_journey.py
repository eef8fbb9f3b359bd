"""A new user's first session, end to end, in an empty folder with the real
windows, engine and analyser: adding lines (a duplicate and a near match
among them), generating from the library and from the placeholder notation,
rating in the list and the line button windows, an edit, the similarity
check with a deletion, a bulk replacement, the randomiser, the flow diagram
after a generation; then everything closed as the window manager closes it
and a second start in the same folder that finds every change kept (library,
ratings, settings, randomiser switches, window sizes) and texts.json in its
exact written form."""
import json
import tkinter
from types import SimpleNamespace

import babblory
from check_support import review_windows, wait_for_grouping, Review
from knob_support import RandWindow, snapshot
from list_window_support import ListWindow
from reliability_support import close_window, new_window, watch_callbacks
from tk_support import button, pooled_rows, widgets

LIBRARY = "userfile/texts.json"
FIRST = ["かぜがふく", "からあげ", "おはようございます", "さくらがさいた", "はなびをみにいこう"]


# ---- what the user sees and does ------------------------------------------------


def library(workdir):
    return json.loads((workdir / LIBRARY).read_text(encoding="utf-8"))


def stars(workdir):
    return {e["text"]: e["star"] for e in library(workdir)}


def press(root, text):
    button(root, text).invoke()


def opened_by(app, parent, text):
    """The window that the button `text` of `parent` opens."""
    return new_window(app.root, lambda: press(parent, text))


def list_window(app):
    """The library list window, opened by the main window's button."""
    return ListWindow(SimpleNamespace(app=app, show_text_list_window=lambda: press(app.root, "セリフライブラリを開く")))


def type_into(text_box, text):
    text_box.delete("1.0", "end")
    text_box.insert("1.0", text)


def generate(app):
    press(app.root, "文章生成")
    return app.babblory.get("1.0", "end-1c")


def coloured_words(app):
    """The texts the output box colours as words, in order."""
    box, spans = app.babblory, []
    for k in range(10):
        r = box.tag_ranges(f"word_{k}")
        spans += [(box.index(a), box.get(a, b)) for a, b in zip(r[::2], r[1::2])]
    return [text for _, text in sorted(spans, key=lambda s: tuple(map(int, s[0].split("."))))]


def centre(widget):
    widget.update_idletasks()
    return widget.winfo_rootx() + widget.winfo_width() // 2, widget.winfo_rooty() + widget.winfo_height() // 2


def mouse(widget, event, at):
    x, y = at
    widget.event_generate(event, x=x - widget.winfo_rootx(), y=y - widget.winfo_rooty(), rootx=x, rooty=y)


def drag(widget, to):
    start = centre(widget)
    mouse(widget, "<ButtonPress-1>", start)
    for i in (1, 2, 3):
        mouse(widget, "<B1-Motion>", (start[0] + (to[0] - start[0]) * i // 3, start[1] + (to[1] - start[1]) * i // 3))
    mouse(widget, "<ButtonRelease-1>", to)
    widget.update()


def wheel(widget, delta, turns):
    for _ in range(turns):
        widget.event_generate("<MouseWheel>", delta=delta)
    widget.update()


def agree(seen):
    """Answers a confirmation dialog of the add window with "はい", noting its
    title and the lines it offers."""

    def act(dialog):
        rows = pooled_rows(dialog.nametowidget("list.rows_box.rows")).values()
        seen.append((dialog.title(), [row.nametowidget("entry").get() for row in rows]))
        press(dialog, "はい")

    return act


def shown_in(flow, row):
    return flow.nametowidget(f"chart.canvas.panel{row}").get("1.0", "end-1c")


def resize(win, size):
    """The user resizes the window (the size the window manager gives it)."""
    win.geometry(size)
    win.update()


# ---- the journey -------------------------------------------------------------------


def test_a_first_session_and_the_next_start(workdir, tk_root, boxes, modal):
    # 1. start, as launch.py does
    tk_root.deiconify()
    app = babblory.BabbloryApp(tk_root)
    watch_callbacks(app)
    tk_root.update()
    assert library(workdir) == []

    # 2. lines through the list window's add window: a first batch (one line
    # typed twice), then a duplicate, a near match and a new line
    lw = list_window(app)
    add = opened_by(app, lw.win, "セリフ追加ウィンドウを開く")
    assert add.title() == "セリフ追加"
    box, result = add.nametowidget("input.text"), add.nametowidget("result")
    offered = []
    modal.then(agree(offered))
    type_into(box, "\n".join(FIRST + ["からあげ"]))
    press(add, "保存")
    assert offered == [("追加確認", FIRST)]
    assert library(workdir) == [app.text_gen.create_word_entry(t) for t in FIRST]
    assert {e["star"] for e in library(workdir)} == {3}

    modal.then(agree(offered))
    type_into(box, "からあげ\nおはようございまし\nねこがないている")
    press(add, "保存")
    assert offered[-1] == ("追加確認", ["ねこがないている"])
    assert result.cget("text") == "追加: 1件 / 類似: 1件（青） / 重複: 1件（赤）"
    assert box.get("1.0", "end-1c") == "おはようございまし\nからあげ\n"      # what was not added stays
    modal.then(agree(offered))
    press(add, "保存")                                   # the near match, asked for once more
    assert offered[-1] == ("類似テキストの追加確認", ["おはようございまし"])
    assert result.cget("text") == "類似 1件を追加しました  重複 1件は追加不可（赤）"
    assert box.get("1.0", "end-1c") == "からあげ\n"
    texts = FIRST + ["ねこがないている", "おはようございまし"]
    assert library(workdir) == [app.text_gen.create_word_entry(t) for t in texts]
    lw.settle()
    assert sorted(lw.texts()) == sorted(texts)          # the list followed every save

    # 3. generating from the library (empty input box), then from "＄か"
    for _ in range(3):
        out = generate(app)
        assert out == "".join(coloured_words(app)) and set(coloured_words(app)) <= set(texts)
    app.input_text.focus_force()                         # the grey hint goes
    tk_root.update()
    press(app.root, "頭文字R")
    app.input_text.insert("insert", "か")
    assert app.input_text.get("1.0", "end-1c") == "＄か"
    for _ in range(3):
        out = generate(app)
        assert out == "".join(coloured_words(app)) and set(coloured_words(app)) <= {"かぜがふく", "からあげ"}

    # 4. ratings: a star in the list window, a drag and a right click in the
    # line button window; "＄か◇５" then gives only the line rated 5
    lw.star(lw.index_of("かぜがふく"), 5)
    keys = opened_by(app, app.root, "セリフボタンを開く")
    rows = keys.nametowidget("rows_box.rows")
    (header,) = [w.master for w in widgets(rows, tkinter.Label) if w.cget("text") == "☆1"]
    drag(button(rows, "からあげ"), centre(header))
    fireworks = button(rows, "はなびをみにいこ…")      # long labels are cut
    mouse(fireworks, "<Button-3>", centre(fireworks))
    keys.update()
    assert stars(workdir) == {**dict.fromkeys(texts, 3), "かぜがふく": 5, "からあげ": 1, "はなびをみにいこう": 0}
    (n_display,) = [w for w in widgets(app.input_text_frame, tkinter.Label) if w.cget("cursor") == "sb_v_double_arrow"]
    wheel(n_display, 120, 3)                             # N from 2 to 5
    press(app.root, "☆R")
    assert app.input_text.get("1.0", "end-1c") == "＄か◇５"
    for _ in range(3):
        out = generate(app)
        assert out == "".join(coloured_words(app)) and set(coloured_words(app)) == {"かぜがふく"}

    # 5. an edit in the list window's edit dialog
    lw.settle()
    dialog = lw.edit_text("さくらがさいた", "さくらがちった")
    lw.edit_mode.invoke()
    assert not dialog.is_open()
    assert "さくらがちった" in lw.texts() and "さくらがさいた" not in lw.texts()

    # 6. the similarity check: one group, its near match deleted
    modal.then(lambda d: press(d, "実行"))
    press(lw.win, "全件類似チェック")
    wait_for_grouping(app)
    (review,) = [Review(w) for w in review_windows(tk_root)]
    assert review.texts() == ["おはようございます", "おはようございまし"]
    review.untick("おはようございまし").keep_selection()
    assert not review.open and boxes[-1] == ("showinfo", "完了", "すべてのグループの確認が完了しました")
    lw.settle()
    assert "おはようございまし" not in lw.texts() and "おはようございます" in lw.texts()

    # 7. a bulk replacement of two texts; the ratings stay
    rep = opened_by(app, lw.win, "全件置換")
    for row, (source, replacement) in enumerate([("ねこ", "いぬ"), ("はなび", "ほしぞら")]):
        rep.nametowidget(f"custom.row{row}.source").insert(0, source)
        rep.nametowidget(f"custom.row{row}.replacement").insert(0, replacement)
    asked = []
    modal.then(lambda d: (asked.append(d.nametowidget("heading").cget("text")), press(d, "OK")))
    press(rep, "確認")
    assert asked == ["以下 2件 を置換しますか？"] and boxes[-1] == ("showinfo", "完了", "2件 を置換しました")
    lw.settle()
    assert "いぬがないている" in lw.texts() and "ねこがないている" not in lw.texts()
    assert stars(workdir)["ほしぞらをみにいこう"] == 0     # rated 0: listed only under ☆0

    # 8. the randomiser, with the word count left out
    defaults = snapshot(app)
    rw = RandWindow(app)
    (words_switch,) = [c for c in widgets(rw.win, tkinter.Checkbutton) if c.cget("text") == "単語数"]
    words_switch.invoke()
    rw.press("ランダム実行")
    assert rw.status.cget("text") == "ランダム適用しました"
    randomised = snapshot(app)
    assert randomised != defaults
    assert (randomised["min_words"], randomised["max_words"]) == (defaults["min_words"], defaults["max_words"])

    # 9. the flow diagram after a generation
    out = generate(app)
    flow = opened_by(app, app.root, "フロー図確認")
    assert set(shown_in(flow, 0).split()) == {"かぜがふく"}          # the words "＄か◇５" gave
    assert shown_in(flow, 13) == out or (shown_in(flow, 13)[-1] == "…" and out.startswith(shown_in(flow, 13)[:-1]))

    # 10. window sizes the user chose (none is smaller than its content
    # allows), everything closed as the window manager closes it, and a
    # second start in the same folder
    main_size = f"{tk_root.wm_minsize()[0] + 20}x700"
    sizes = {"text_list": (lw.win, "900x600"), "text_add": (add, "700x560"), "line_keys": (keys, "800x450"),
             "randomizer": (rw.win, "700x650"), "step_chart": (flow, "1120x700"), "main": (tk_root, main_size)}
    for win, size in sizes.values():
        resize(win, size)
    for win in (rep, flow, rw.win, keys, add, lw.win):
        close_window(win)
    tk_root.tk.call(tk_root.protocol("WM_DELETE_WINDOW"))
    assert app.callback_errors == [] and boxes.errors == []
    final = library(workdir)
    raw = (workdir / LIBRARY).read_text(encoding="utf-8")
    assert raw == json.dumps(json.loads(raw), ensure_ascii=False, indent=2)

    root = tkinter.Tk()
    try:
        again = babblory.BabbloryApp(root)
        root.update()
        assert stars(workdir) == {"かぜがふく": 5, "からあげ": 1, "おはようございます": 3, "さくらがちった": 3,
                                  "ほしぞらをみにいこう": 0, "いぬがないている": 3}
        assert library(workdir) == final
        assert snapshot(again) == randomised
        assert root.geometry().startswith(main_size)
        lw = list_window(again)
        lw.press("☆1")
        lw.press("☆0")
        assert sorted(lw.texts()) == sorted(stars(workdir))
        assert lw.win.geometry().startswith("900x600")
        rw = RandWindow(again)
        (words_switch,) = [c for c in widgets(rw.win, tkinter.Checkbutton) if c.cget("text") == "単語数"]
        assert not rw.win.getboolean(rw.win.getvar(words_switch.cget("variable")))
        assert rw.win.geometry().startswith("700x650")
        for parent, text, size in [(lw.win, "セリフ追加ウィンドウを開く", "700x560"), (root, "セリフボタンを開く", "800x450"),
                                   (root, "フロー図確認", "1120x700")]:
            assert opened_by(again, parent, text).geometry().startswith(size)
    finally:
        root.destroy()
