"""The flow diagram window's entry point: it opens one window over the main
window's root, titled and sized through the settings store, registers it as
step_chart_win, and raises it instead of opening a second one."""
from tk_support import toplevels

from fakes import FakePrefs
from step_chart import open_step_chart_window


class App:
    def __init__(self, root):
        self.root = root
        self.prefs_ledger = FakePrefs("1120x600+10+20")
        self.last_step_texts = None
        self.step_chart_win = None


def test_window_opens_once_and_is_registered(tk_root, boxes):
    app = App(tk_root)
    assert open_step_chart_window(app) is None
    (win,) = toplevels(tk_root)
    assert app.step_chart_win is win and boxes == []
    assert win.title() == "処理フロー図"
    assert app.prefs_ledger.asked == [("step_chart", "1280x750")]
    win.update_idletasks()
    assert win.geometry().startswith("1120x600")
    assert open_step_chart_window(app) is None
    assert toplevels(tk_root) == [win] and app.prefs_ledger.asked == [("step_chart", "1280x750")]
