"""The flow diagram window's entry point."""
import tkinter
import tkinter.messagebox

from step_chart import open_step_chart_window


def test_window_is_announced_as_not_available(monkeypatch, tk_root):
    shown = []
    monkeypatch.setattr(tkinter.messagebox, "showinfo", lambda title, msg, **kw: shown.append((title, msg, kw)))

    class App:
        root = tk_root
        step_chart_win = None

    app = App()
    assert open_step_chart_window(app) is None
    assert shown == [("情報", "この画面はまだ使えません", {"parent": tk_root})]
    assert app.step_chart_win is None
