"""Typing Japanese through a real input method, from a fresh start of the
application: uim-xim with Anthy (and fcitx5 with Anthy, its on/off state
shared by every window) on a virtual screen of its own with a Japanese
keyboard; the keys come from xdotool 30 ms apart, as a quick typist types.
Zenkaku_Hankaku turns the input method on, "nihon" and space convert,
Return commits: the widget must hold 日本, whatever the keys met on their
way (the window just shown, the pointer moved first, a pause, the focus
moved by Tab or by a click, a window opened later).

Each runs under both; the toggle pressed before the focus reaches the entry
only under fcitx5, whose on/off state is shared by every window (uim keeps
one per window). A missing input method fails these tests with what to
install."""
import json
import os
import subprocess
import sys
import time

import pytest

from input_method_screen import InputMethodScreen, MissingInputMethod

CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "input_method_child.py")
TYPE_NIHON = ("Zenkaku_Hankaku", "n", "i", "h", "o", "n", "space", "Return")
# The modules under test for the children, read before any test changes the
# working folder (PYTHONPATH may name them relative to where pytest started).
MODULE_PATH = os.pathsep.join(os.path.abspath(p) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p)
# The fourth Tab from the start reaches the 単語間の区切り文字 entry.
FOUR_TABS = ("Tab",) * 4


def screen_of(kind):
    try:
        return InputMethodScreen(kind).__enter__()
    except MissingInputMethod as exc:
        pytest.fail(str(exc), pytrace=False)


@pytest.fixture(scope="module", params=["uim", "fcitx5"])
def im(request):
    screen = screen_of(request.param)
    yield screen
    screen.stop()


# What a user does before typing into a window just shown: look at it. fcitx5
# takes some 0.15 s after the window shows before the keys typed through its
# contexts land where the focus is; uim none.
LOOK = {"uim": 0.0, "fcitx5": 0.3}


class App:
    """The application started afresh on `screen` in `folder`, driven through
    input_method_child.py."""

    def __init__(self, screen, folder):
        self.screen = screen
        env = dict(screen.env, PYTHONPATH=MODULE_PATH)
        self.proc = subprocess.Popen([sys.executable, CHILD], cwd=folder, env=env, text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        assert self.read() == {"ready": True}
        time.sleep(LOOK[screen.kind])

    def read(self):
        line = self.proc.stdout.readline()
        if not line:
            raise AssertionError(f"the application ended: {self.proc.stderr.read()}")
        answer = json.loads(line)
        assert "error" not in answer, answer["error"]
        return answer

    def ask(self, do, **args):
        self.proc.stdin.write(json.dumps(dict(do=do, **args), ensure_ascii=False) + "\n")
        self.proc.stdin.flush()
        return self.read()

    def text(self, widget):
        return self.ask("text", widget=widget)["text"]

    def click_on(self, widget):
        """The step that clicks `widget` (see InputMethodScreen.act)."""
        at = self.ask("where", widget=widget)
        return ("click", at["x"], at["y"])

    def settled_text(self, widget, expected):
        """The widget's text once the input method's last commit arrived (or
        after 3 s, when it does not)."""
        end = time.monotonic() + 3
        while True:
            got = self.text(widget)
            if got == expected or time.monotonic() > end:
                return got
            time.sleep(0.1)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(10)
        except (subprocess.TimeoutExpired, BrokenPipeError):
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def start(workdir):
    apps = []

    def start_on(screen):
        apps.append(App(screen, workdir))
        return apps[-1]

    yield start_on
    for app in apps:
        if app.screen.kind == "fcitx5":
            app.screen.keys("Muhenkan")  # the shared state off again for the next test
        app.close()


def focused(app):
    return app.ask("focus")["focus"]


@pytest.mark.parametrize("before", [
    pytest.param((), id="keyboard-only"),
    pytest.param(("pointer",), id="pointer-first"),
    pytest.param(("pause",), id="pause-after-tabs"),
])
def test_an_entry_reached_by_tab_takes_japanese_from_a_fresh_start(im, start, before):
    app = start(im)
    steps = [FOUR_TABS, TYPE_NIHON]
    if "pointer" in before:
        steps[:0] = [("move", 400, 300), ("pause", 0.3), ("move", 700, 500), ("pause", 1)]
    if "pause" in before:
        steps.insert(1, ("pause", 0.2))
    im.act(*steps)
    assert app.settled_text("separator_text", "日本") == "日本"


def test_the_input_box_clicked_takes_japanese(im, start):
    app = start(im)
    im.act(app.click_on("input_text"), TYPE_NIHON)
    assert app.settled_text("input_text", "日本") == "日本"


def test_the_add_windows_box_takes_japanese(im, start):
    app = start(im)
    box = app.ask("open_add")["widget"]
    im.act(app.click_on(box), TYPE_NIHON)
    assert app.settled_text(box, "日本") == "日本"


def test_the_edit_dialogs_entry_takes_japanese(im, start, workdir):
    (workdir / "userfile" / "texts.json").write_text(
        '[{"text": "こんにちは", "initial": "こ", "vowel": "o", "last_vowel": "a", "star": 3}]', encoding="utf-8")
    app = start(im)
    app.ask("open_edit", line="こんにちは")
    end = time.monotonic() + 10
    while not focused(app).endswith(".text") and time.monotonic() < end:
        time.sleep(0.1)
    entry = focused(app)
    assert entry.endswith(".text"), entry
    im.act(("End",) + TYPE_NIHON)
    assert app.settled_text(entry, "こんにちは日本") == "こんにちは日本"


@pytest.mark.parametrize("im", ["fcitx5"], indirect=True)
@pytest.mark.parametrize("keys", [
    pytest.param(("Zenkaku_Hankaku", "Tab") + TYPE_NIHON[1:], id="toggle-first"),
    pytest.param(FOUR_TABS + TYPE_NIHON, id="toggle-after-tabs"),
])
def test_a_shared_on_off_state_reaches_the_entry(im, start, keys):
    app = start(im)
    im.act(keys)
    entry = focused(app)
    assert app.settled_text(entry, "日本") == "日本"
