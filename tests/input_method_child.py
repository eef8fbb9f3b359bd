"""A fresh start of the application, made as launch.py makes it, for the
input-method tests: it says "ready" on stdout once its window is shown and
has the keyboard focus and its event loop is calm, then answers commands, one JSON object per line on stdin, with one
JSON line on stdout. The keys themselves come from xdotool, through the
input method.

Commands: {"do": "where", "widget": W} (the centre of W on the screen, after
scrolling the main window to it), {"do": "text", "widget": W}, {"do": "focus"},
{"do": "open_add"} (the list window and its add window; the add window's text
box, named "add_box"), {"do": "open_edit", "line": T} (the list window in edit mode and the
edit dialog of line T, opened after the answer). W is an attribute of the
main window (input_text, separator_text) or a widget path."""
import json
import os
import sys
import time
import tkinter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def main():
    os.makedirs("userfile", exist_ok=True)
    root = tkinter.Tk()
    import babblory

    app = babblory.BabbloryApp(root)
    windows = {}

    found = {}

    def widget(name):
        if name in found:
            return found[name]
        return getattr(app, name) if hasattr(app, name) else root.nametowidget(name)

    def where(w):
        content = str(app.main_content_frame)
        if str(w).startswith(content + "."):
            # As a user scrolls the main window to it.
            top = w.winfo_rooty() - app.main_content_frame.winfo_rooty()
            height = app.main_content_frame.winfo_height()
            app.main_canvas.yview_moveto(max(0.0, (top - 100) / max(height, 1)))
            root.update()
        return {"x": w.winfo_rootx() + w.winfo_width() // 2, "y": w.winfo_rooty() + w.winfo_height() // 2}

    def text(w):
        return w.get("1.0", "end-1c") if isinstance(w, tkinter.Text) else w.get()

    def open_list():
        from list_window_support import ListWindow
        from tk_support import toplevels

        before = {str(t) for t in toplevels(root)}
        app.lore_shelf.show_text_list_window()
        (win,) = [t for t in toplevels(root) if str(t) not in before]
        windows["list"] = ListWindow(win=win)
        return windows["list"]

    def open_add():
        from tk_support import toplevels

        listing = open_list()
        before = {str(t) for t in toplevels(root)}
        listing.press("セリフ追加ウィンドウを開く")
        (win,) = [t for t in toplevels(root) if str(t) not in before]
        (found["add_box"],) = [w for w in all_widgets(win) if isinstance(w, tkinter.Text)]
        return {"widget": "add_box"}

    def open_edit(line):
        listing = open_list()
        listing.edit_mode.invoke()
        listing.settle()
        # The dialog waits for its answer: opened after this command's reply.
        root.after(50, lambda: listing.click(listing.index_of(line)))
        return {"ok": True}

    def run(cmd):
        do = cmd["do"]
        if do == "where":
            return where(widget(cmd["widget"]))
        if do == "text":
            return {"text": text(widget(cmd["widget"]))}
        if do == "focus":
            return {"focus": str(root.tk.call("focus"))}
        if do == "open_add":
            return open_add()
        if do == "open_edit":
            return open_edit(cmd["line"])
        raise ValueError(f"unknown command {do!r}")

    def on_command(*_):
        line = sys.stdin.readline()
        if not line:
            root.destroy()
            return
        try:
            answer = run(json.loads(line))
        except Exception as exc:  # reported to the test, which fails with it
            answer = {"error": f"{type(exc).__name__}: {exc}"}
        print(json.dumps(answer, ensure_ascii=False), flush=True)

    root.tk.createfilehandler(sys.stdin, tkinter.READABLE, on_command)

    def ready(calm=0, last=None):
        # Shown, given the keyboard focus by the window manager, drawn and
        # calm for a tenth of a second (timer ticks on time: nothing kept the
        # loop busy), as a user sees the window before typing.
        now = time.monotonic()
        shown = root.winfo_viewable() and str(root.tk.call("focus"))
        calm = calm + 1 if shown and last is not None and now - last < 0.03 else 0
        if calm >= 5:
            print(json.dumps({"ready": True}), flush=True)
        else:
            root.after(20, lambda: ready(calm, time.monotonic()))

    root.after_idle(ready)
    root.mainloop()


def all_widgets(w):
    yield w
    for child in w.winfo_children():
        yield from all_widgets(child)


if __name__ == "__main__":
    main()
