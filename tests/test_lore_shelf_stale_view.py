"""A library window never acts on a view older than texts.json.

Covers: two running copies, where a line rated in one copy's list window and
then clicked in the other's (its third star in the list window; a right
click or a drag to ☆0 in the line button window) after that one took the
focus gets the rating the click meant (☆3, not ☆0); a file rewritten by an
editor read again when the window takes the focus, keeping the filter, the
picks and the scroll place (list window) or the filter and the scroll place
(line button window); at the focus, a file rewritten with the same bytes (in
place, or a new file renamed over it) is not read again, while other bytes
are, and the very click that gave the focus then does nothing, the next one
acting (also over a library the interpreter reads); a click on a view older
than the file with the focus already in the window (a star, a word, a pick,
delete all and export in the list window; a right click, a drag, a click and
a random pick in the line button window) reading the file, showing it and
doing nothing more, the same click again acting; a file that cannot be read
told once at the focus, not at every focus."""
import json
import os
import subprocess
import sys

import pytest

from line_keys_support import KeysWindow
from line_keys_support import app  # noqa: F401  (fixture)
from list_window_support import LIBRARY, ListWindow, entry, open_with, read_library, shelf, write_library  # noqa: F401

CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "list_window_child.py")


class OtherCopy:
    """Another running copy with its list window open (list_window_child.py)."""

    def __init__(self, workdir):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        self.proc = subprocess.Popen([sys.executable, CHILD], cwd=workdir, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8")
        line = self.proc.stdout.readline()
        assert line == "ready\n", self.proc.stderr.read() if not line else line

    def star(self, text, k):
        """A click on star k of `text`; returns the stars the copy shows."""
        self.proc.stdin.write(f"star {text} {k}\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        assert line, self.proc.stderr.read()
        reply = json.loads(line)
        assert reply["boxes"] == []
        return reply["stars"]

    def end(self):
        _, err = self.proc.communicate(timeout=60)
        assert self.proc.returncode == 0, err


@pytest.fixture
def other_copy(workdir):
    """Starts another copy over the library as it is (call it once written)."""
    started = []

    def start():
        started.append(OtherCopy(workdir))
        return started[-1]

    yield start
    for copy in started:
        copy.end()


def stars_in_file(workdir):
    return {e["text"]: e["star"] for e in read_library(workdir)}


# ---- two running copies ------------------------------------------------------------------------

def test_the_third_star_after_another_copy_rated_the_line_means_three(workdir, shelf, boxes, other_copy):
    write_library(workdir, [entry("あさ"), entry("いぬ", initial="い")])
    b = ListWindow(shelf)
    a = other_copy()
    assert a.star("あさ", 5) == {"あさ": 5, "いぬ": 3}
    # B still shows あさ at ☆3. Its own write: the first click finds the
    # file changed and shows it, the second writes.
    for _ in range(2):
        b.click_star(b.index_of("いぬ"), 4)
    assert stars_in_file(workdir) == {"あさ": 5, "いぬ": 4}
    b.focus_in()
    b.settle()
    b.click_star(b.index_of("あさ"), 3)          # meant: ☆3, as the row now shows ☆5
    assert stars_in_file(workdir) == {"あさ": 3, "いぬ": 4}
    assert (b.stars(b.index_of("あさ")), b.stars(b.index_of("いぬ"))) == ("★★★☆☆", "★★★★☆")
    assert boxes == []


def right_click(keys, text):
    keys.right_click(keys.line_button(text))


def drag_to_zero(keys, text):
    keys.drag(keys.line_button(text), keys.centre(keys.star_button(0)))


@pytest.mark.parametrize("act", [pytest.param(right_click, id="right-click"), pytest.param(drag_to_zero, id="drag")])
def test_a_move_to_zero_after_another_copy_rated_the_line_is_made(app, workdir, boxes, other_copy, act):
    write_library(workdir, [entry("あさ", star=0), entry("いぬ", initial="い")])
    keys = KeysWindow(app)
    assert other_copy().star("あさ", 5) == {"あさ": 5, "いぬ": 3}
    keys.focus_in()
    keys.update()
    assert keys.sections()[5] == ["あさ"]
    act(keys, "あさ")                              # on the view it shows: ☆5 to ☆0
    assert stars_in_file(workdir) == {"あさ": 0, "いぬ": 3}
    assert keys.sections()[0] == ["あさ"] and boxes == []


# ---- a file changed by an editor, read again at the focus --------------------------------------

def test_the_list_reads_an_edited_file_at_the_focus_keeping_filter_picks_and_place(workdir, shelf, boxes):
    lines = [entry(f"せりふ{i:03}", star=3 if i % 4 else 1) for i in range(120)]
    lw = open_with(workdir, shelf, lines)
    lw.delete_mode.invoke()
    lw.scroll_to(0.5)
    top = lw.offset()
    for text in ("せりふ061", "せりふ062"):
        lw.click(lw.index_of(text))
    edited = [*lines[:61], entry("かわった"), *lines[62:], entry("ふえた"), entry("かくれた", star=1)]
    write_library(workdir, edited)
    lw.focus_in()
    lw.settle()
    # ☆1 stays filtered out; せりふ062 stays picked, the edited line's pick goes.
    assert lw.count_text() == "表示: 91 / 総単語数: 122"
    assert "かわった" in lw.texts() and "せりふ061" not in lw.texts()
    assert lw.delete_button.cget("text") == "選択セリフを削除 (1件)"
    assert lw.colour(lw.index_of("せりふ062")) == "#ff9999"
    assert lw.offset() == top
    assert boxes == []


def test_the_line_buttons_read_an_edited_file_at_the_focus_keeping_filter_and_place(app, workdir, boxes):
    lines = [entry(f"あ{i:03}", star=3) for i in range(240)] + [entry("かきく", initial="か")]
    keys = KeysWindow.over(app, workdir, lines)
    keys.filter_button("あ").invoke()
    keys.scroll("moveto", 0.5)
    place = keys.yview()
    edited = [*lines[:120], entry("あかわる", star=3), *lines[121:], entry("かふえた", initial="か")]
    write_library(workdir, edited)
    keys.focus_in()
    keys.update()
    labels = [button.cget("text") for button in keys.line_buttons()]
    assert "あかわる" in labels and "あ120" not in labels
    assert not [label for label in labels if label.startswith("か")]
    assert keys.yview() == place
    assert boxes == []


# ---- the same bytes are no change; the click that gave the focus --------------------------------

def same_bytes_in_place(path):
    path.write_bytes(path.read_bytes())


def same_bytes_renamed_over(path):
    path.with_name("new.json").write_bytes(path.read_bytes())
    os.replace(path.with_name("new.json"), path)


def one_star_in_place(path):
    """Other bytes of the same size, written into the same file."""
    path.write_bytes(path.read_bytes().replace(b'"star": 3', b'"star": 4', 1))


def a_line_added(path):
    data = json.loads(path.read_text(encoding="utf-8"))
    path.write_text(json.dumps([*data, entry("うみ", initial="う")], ensure_ascii=False, indent=2), encoding="utf-8")


@pytest.mark.parametrize("library", [
    pytest.param([entry("あさ"), entry("いぬ", initial="い")], id="plain"),
    pytest.param([entry("あさ"), entry("いぬ", initial="い"), {"text": "ほし", "star": 2.5}], id="read-by-the-interpreter"),
])
@pytest.mark.parametrize("rewrite, read_again", [
    pytest.param(same_bytes_in_place, False, id="same-bytes-in-place"),
    pytest.param(same_bytes_renamed_over, False, id="same-bytes-renamed-over"),
    pytest.param(one_star_in_place, True, id="other-bytes-same-size"),
    pytest.param(a_line_added, True, id="line-added"),
])
def test_only_other_bytes_are_read_again_and_the_click_that_gave_the_focus_waits(workdir, shelf, boxes, library,
                                                                                 rewrite, read_again):
    lw = open_with(workdir, shelf, library)
    path = workdir / LIBRARY
    rewrite(path)
    rewritten = path.read_bytes()
    lw.focus_in()
    lw.click_star(lw.index_of("いぬ"), 5, settle=False)   # handled before anything is drawn
    lw.settle()
    if read_again:
        assert path.read_bytes() == rewritten
        assert shown(lw) == shown(ListWindow(shelf))     # what a new window shows
        lw.click_star(lw.index_of("いぬ"), 5)            # on what is shown now
    assert stars_in_file(workdir)["いぬ"] == 5
    assert boxes == []


def shown(lw):
    """Each row's text and stars, and the count line."""
    return [(text, lw.stars(lw.index_of(text))) for text in lw.texts()], lw.count_text()


# ---- a click on a view older than the file ------------------------------------------------------

def mouse_click(widget):
    for event in ("<Enter>", "<ButtonPress-1>", "<ButtonRelease-1>"):
        widget.event_generate(event, x=3, y=3)


def list_star(lw, keys):
    lw.click_star(lw.index_of("あさ"), 5)


def list_word(lw, keys):
    lw.click(lw.index_of("あさ"))


def list_pick(lw, keys):
    if not lw.delete_button_shown():
        lw.delete_mode.invoke()
    lw.click(lw.index_of("あさ"))


def list_button(text):
    def act(lw, keys):
        mouse_click(lw.button(text))
        lw.settle()
    return act


def keys_right_click(lw, keys):
    keys.right_click(keys.line_button("あさ"))


def keys_drag(lw, keys):
    keys.drag(keys.line_button("あさ"), keys.centre(keys.star_button(1)))


def keys_click(lw, keys):
    keys.click(keys.line_button("あさ"))


def keys_random(lw, keys):
    mouse_click(keys.star_button(5))
    keys.update()


def list_texts(lw, keys):
    return lw.texts()


def button_texts(lw, keys):
    return [label for labels in keys.sections().values() for label in labels]


@pytest.mark.parametrize("act, texts", [
    pytest.param(list_star, list_texts, id="list-star"),
    pytest.param(list_word, list_texts, id="list-word"),
    pytest.param(list_pick, list_texts, id="list-pick"),
    pytest.param(list_button("全削除"), list_texts, id="list-delete-all"),
    pytest.param(list_button("エクスポート"), list_texts, id="list-export"),
    pytest.param(keys_right_click, button_texts, id="buttons-right-click"),
    pytest.param(keys_drag, button_texts, id="buttons-drag"),
    pytest.param(keys_click, button_texts, id="buttons-click"),
    pytest.param(keys_random, button_texts, id="buttons-random"),
])
def test_a_click_on_a_view_older_than_the_file_shows_the_file_and_does_nothing_more(app, workdir, boxes, monkeypatch,
                                                                                   act, texts):
    from tk_support import FakeOpener

    FakeOpener(monkeypatch)
    boxes.answers = [False]                       # delete all, when it asks: no
    write_library(workdir, [entry("あさ", star=5), entry("いぬ", initial="い")])
    lw, keys = ListWindow(app.lore_shelf), KeysWindow(app)
    # Another copy renames いぬ meanwhile; the focus is in the windows already.
    write_library(workdir, [entry("あさ", star=5), entry("いぬのこ", initial="い")])

    def state():
        export = workdir / "userfile" / "export.txt"
        return ((workdir / LIBRARY).read_bytes(), app.input_text.get("1.0", "end-1c"), list(boxes),
                export.exists(), lw.delete_button.cget("text"))

    before = state()
    act(lw, keys)
    assert state() == before
    # The window clicked in shows the file.
    assert "いぬのこ" in texts(lw, keys) and "いぬ" not in texts(lw, keys)
    act(lw, keys)
    assert state() != before


def test_a_file_that_cannot_be_read_is_told_once_at_the_focus(workdir, shelf, boxes):
    lw = open_with(workdir, shelf, [entry("あさ")])
    (workdir / LIBRARY).write_text("[", encoding="utf-8")
    for _ in range(3):
        lw.focus_in()
        lw.settle()
    ((title, message),) = boxes.errors
    assert title == "エラー" and message.startswith("読み込みに失敗しました: ")
    assert lw.texts() == ["あさ"]                  # the list as it was
    lw.click_star(0, 5)                            # a click asks again, and does nothing more
    assert len(boxes.errors) == 2 and (workdir / LIBRARY).read_text(encoding="utf-8") == "["
