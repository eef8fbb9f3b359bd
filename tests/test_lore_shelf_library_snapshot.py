"""The windows of one copy share one snapshot of the library: the list window
("セリフライブラリ") and the line button window ("セリフボタン") hold the
same text of texts.json, whichever module read or wrote it, and a reload
never holds two snapshots of the file besides the one being read.

Counted through `_babblory_common_hooks.library.library_texts(path)`: the whole texts
of that library file alive in the process (the bytes as read, the text as
written), every module counted, and the most alive at once since
`reset_text_peak(path)`.

Covers: both windows opened on one file share one text; after a re-rating
in either window, and after another window's write is announced, still one;
a reload of the list window after another program changed the file holds at
most the snapshot shown and the one being read (and the writer's cache lets
its stale copy go); a window opened after that shares the new snapshot, and
the old one goes with the last window showing it."""
import gc

import pytest

import fakes
from line_keys_support import KeysWindow, write_library
from line_keys_support import app  # noqa: F401  (fixture)
from list_window_support import ListWindow
from _babblory_common_hooks import library as writer


def entry(text, star=3, initial="あ"):
    return fakes.entry(text, star, initial, vowel="a", last_vowel="a")


LIBRARY = [entry("あさ", 3), entry("いぬ", 4, "い"), entry("うみ", 5, "う"), entry("えき", 1, "え")]


def texts(app):
    """(alive, most alive at once) of the library's whole texts."""
    gc.collect()
    return writer.library_texts(app.json_file)


def rating_in(keys, text):
    (found,) = [r for r, shown in keys.sections().items() if text in shown]
    return found


@pytest.fixture
def both(app, workdir):
    """A list window showing every rating and a line button window over one
    library."""
    write_library(workdir, LIBRARY)
    lw = ListWindow(app.lore_shelf)
    for rating in ("☆2", "☆1", "☆0"):
        lw.press(rating)
    return lw, KeysWindow(app)


def star_click(lw, keys):
    lw.star(lw.index_of("あさ"), 5)


def drag(lw, keys):
    keys.drag(keys.line_button("あさ"), keys.centre(keys.star_button(5)))


def right_click(lw, keys):
    keys.right_click(keys.line_button("あさ"))


def test_windows_opened_on_one_file_share_one_text(app, both):
    assert texts(app)[0] == 1


@pytest.mark.parametrize("act, star", [
    pytest.param(star_click, 5, id="list-star-click"),
    pytest.param(drag, 5, id="keys-drag"),
    pytest.param(right_click, 0, id="keys-right-click"),
])
def test_after_a_write_both_windows_share_the_written_text(app, both, boxes, act, star):
    lw, keys = both
    act(lw, keys)
    lw.settle()
    assert boxes == []
    assert (lw.stars(lw.index_of("あさ")).count("★"), rating_in(keys, "あさ")) == (star, star)
    assert texts(app)[0] == 1
    # And again from the other window, over the shared written lines.
    lw.star(lw.index_of("いぬ"), 2)
    lw.settle()
    assert rating_in(keys, "いぬ") == 2 and texts(app)[0] == 1


def test_a_reload_holds_the_snapshot_shown_and_the_one_being_read_at_most(app, both, workdir):
    lw, keys = both
    write_library(workdir, [*LIBRARY, entry("おと", 3, "お")])
    writer.reset_text_peak(app.json_file)
    lw.press("フィルタ全選択")   # the list reads the file again
    alive, peak = texts(app)
    # The line button window still shows the old snapshot; the list shows the new.
    assert (alive, peak) == (2, 2)
    assert "おと" in lw.texts()
    # A window opened now shares the list's snapshot; the old one goes with
    # the last window that shows it.
    second = KeysWindow(app)
    assert texts(app) == (2, 2)
    keys.close()
    assert texts(app)[0] == 1
    assert "おと" in second.sections()[3]
