"""The shared window skeleton, through its worked example (a small counting
window): handlers made at opening and after it, the owner's slot, timers
cancelled with their window, the scrolling area and its wheel, the modal
helper and its test seam, geometry saved on closing (and closing when that
fails), a window's state found again from the window, and a closed window
leaving nothing behind."""
import gc
import weakref

import pytest

from fakes import FakePrefs
from _babblory_common_hooks import window_kit as kit
from tk_support import button, toplevels, widgets


class Owner:
    def __init__(self, root, prefs=None):
        self.root = root
        self.prefs_ledger = prefs or FakePrefs()


@pytest.fixture
def owner(tk_root):
    tk_root.deiconify()
    return Owner(tk_root)


def count(win):
    return int(win.nametowidget("count").cget("text"))


def test_handlers_made_at_opening_and_later_reach_the_state(owner):
    kit.open_counter(owner)
    win = owner._counter_win
    button(win, "+1").invoke()
    button(win, "行を追加").invoke()
    button(win, "行を追加").invoke()
    button(win, "行2").invoke()
    assert count(win) == 3


def test_the_slot_is_set_while_open_and_cleared_however_the_window_closes(owner, tk_root):
    kit.open_counter(owner)
    first = owner._counter_win
    kit.open_counter(owner)  # raises the open one
    assert owner._counter_win is first and len(toplevels(tk_root)) == 1
    first.destroy()
    assert owner._counter_win is None

    kit.open_counter(owner)
    win = owner._counter_win
    win.protocol("WM_DELETE_WINDOW")
    tk_root.call(win.protocol("WM_DELETE_WINDOW"))
    assert owner._counter_win is None
    assert owner.prefs_ledger.sizes == ["counter"]


def test_a_newer_window_in_the_slot_is_not_cleared_by_an_older_one(owner):
    kit.open_counter(owner)
    old = owner._counter_win
    owner._counter_win = None  # as if the slot had been let go
    kit.open_counter(owner)
    new = owner._counter_win
    old.destroy()
    assert owner._counter_win is new


def test_the_window_closes_when_saving_its_size_fails(tk_root, capsys):
    owner = Owner(tk_root, FakePrefs(fail_size=True))
    kit.open_counter(owner)
    win = owner._counter_win
    tk_root.call(win.protocol("WM_DELETE_WINDOW"))
    assert not win.winfo_exists()
    assert "disk full" in capsys.readouterr().out


def test_a_timer_runs_while_the_window_is_open(owner, tk_root):
    kit.open_counter(owner, delay=1)
    win = owner._counter_win
    tk_root.after(30)
    tk_root.update()
    assert count(win) == 1


def test_a_pending_timer_is_cancelled_with_its_window(owner, tk_root, capsys):
    kit.open_counter(owner, delay=1)
    win = owner._counter_win
    pending = tk_root.tk.call("after", "info")
    assert len(pending) == 1
    win.destroy()
    assert tk_root.tk.call("after", "info") == ""
    tk_root.after(30)
    tk_root.update()
    assert capsys.readouterr().err == ""


def test_the_state_is_found_from_its_window_while_the_window_lives(owner, tk_root):
    kit.open_counter(owner)
    win = owner._counter_win
    button(win, "+1").invoke()
    assert kit.count_of(win) == 1
    assert kit.count_of(win.nametowidget("count")) is None  # a child carries no state
    assert kit.count_of(tk_root) is None
    win.destroy()
    assert kit.count_of(win) is None


def test_functions_of_a_closed_window_do_nothing(owner):
    kit.open_counter(owner)
    win = owner._counter_win
    add = owner._counter_add
    add()
    assert count(win) == 1
    win.destroy()
    assert owner._counter_add is None
    assert add() is None


def test_the_wheel_scrolls_the_list_also_over_rows_added_later(owner, tk_root):
    kit.open_counter(owner)
    win = owner._counter_win
    for _ in range(40):
        button(win, "行を追加").invoke()
    tk_root.update()
    row_button = button(win, "行40")
    canvas = row_button.master.master.master
    top = canvas.yview()[0]
    row_button.event_generate("<Button-5>")
    assert canvas.yview()[0] > top
    row_button.event_generate("<Button-4>")
    assert canvas.yview()[0] == top


def test_a_modal_dialog_is_transient_grabs_and_returns_its_answer(owner, modal):
    kit.open_counter(owner)
    win = owner._counter_win
    seen = {}

    def answer(dialog):
        seen["transient"] = str(dialog.transient())
        seen["grab"] = dialog.grab_status()
        button(dialog, "いいえ").invoke()

    modal.then(answer)
    button(win, "確認").invoke()
    assert owner.answer == "いいえ"
    assert seen == {"transient": str(win), "grab": "local"}

    modal.cancel()
    button(win, "確認").invoke()
    assert owner.answer is None


def test_opening_and_closing_releases_the_window(owner, tk_root):
    kit.open_counter(owner, delay=10000)
    win = owner._counter_win
    button(win, "行を追加").invoke()
    ref = weakref.ref(win)
    tk_root.call(win.protocol("WM_DELETE_WINDOW"))
    del win
    gc.collect()
    assert ref() is None
    assert widgets(tk_root) == []
