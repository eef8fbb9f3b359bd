"""The busy state while a slow library write holds the Tk loop: Tk's own
`tk busy` over every toplevel of the application (the root, the window acted
in, any other window, whatever cursor its widgets have), the "watch" cursor,
drawn before the write; released after the write, after a failed write and
when a window goes meanwhile; nested holds, an error raised during the
hold."""
import os
import tkinter

import pytest

from _babblory_common_hooks import window_kit as kit
from list_window_support import LIBRARY, entry, open_with, read_library, shelf  # noqa: F401 (fixture)
from tk_support import failing_writes

# Large enough to count as a slow file (1.5 MB and more).
BIG = [entry(f"{i:05d}" + "あ" * 200) for i in range(3000)]


def busy(root, path):
    return root.tk.call("tk", "busy", "status", path) in (1, "1", True)


@pytest.mark.parametrize(
    "how",
    [
        pytest.param("written", id="written"),
        pytest.param("failed", id="failed write"),
        pytest.param("closed", id="a window closed during the write"),
    ],
)
def test_a_slow_write_holds_every_window_busy_until_it_ends(workdir, shelf, boxes, monkeypatch, tk_root, how):
    lw = open_with(workdir, shelf, BIG)
    assert os.path.getsize(workdir / LIBRARY) >= 1_500_000
    other = tkinter.Toplevel(tk_root)
    tkinter.Button(other, text="☆", cursor="hand2").pack()   # a star button keeps its own cursor otherwise
    tk_root.update()
    windows = [str(tk_root), str(lw.win), str(other)]
    seen = []
    basename = os.path.basename

    def during_the_write(path):
        seen.append({w: (busy(tk_root, w), str(tk_root.tk.call("tk", "busy", "cget", w, "-cursor")))
                     for w in windows if busy(tk_root, w)})
        if how == "closed" and other.winfo_exists():
            other.destroy()
        return basename(path)

    monkeypatch.setattr(os.path, "basename", during_the_write)
    lw.delete_mode.invoke()
    lw.click(0)
    if how == "failed":
        with failing_writes():
            lw.delete_button.invoke()
    else:
        lw.delete_button.invoke()
    monkeypatch.undo()

    assert seen and seen[0] == {w: (True, "watch") for w in windows}
    # Released everywhere, the closed window's hold gone with it.
    assert tk_root.tk.splitlist(tk_root.tk.call("tk", "busy", "current")) == ()
    if how == "failed":
        assert [t for t, _ in boxes.errors] == ["エラー"]
        assert len(read_library(workdir)) == len(BIG)
    else:
        assert boxes.errors == [] and len(read_library(workdir)) == len(BIG) - 1
    if other.winfo_exists():
        other.destroy()


# ---- the hold itself (_babblory_common_hooks.window_kit.busy_while) -----------------------------------------


def busy_now(root):
    return sorted(str(w) for w in root.tk.splitlist(root.tk.call("tk", "busy", "current")))


@pytest.fixture
def two_windows(tk_root):
    tk_root.deiconify()
    other = tkinter.Toplevel(tk_root)
    tk_root.update()
    yield tk_root, other
    if other.winfo_exists():
        other.destroy()


def test_nested_holds_leave_the_outer_one_in_place(two_windows):
    root, other = two_windows
    seen = []

    def inner():
        seen.append(busy_now(root))

    def outer():
        kit.busy_while(other, inner)
        seen.append(busy_now(root))

    kit.busy_while(other, outer)
    assert seen == [[str(root), str(other)], [str(root), str(other)]]
    assert busy_now(root) == []


@pytest.mark.parametrize(
    "fault",
    [
        pytest.param("error", id="an error raised"),
        pytest.param("destroyed", id="the window acted in destroyed"),
    ],
)
def test_a_hold_is_released_whatever_happens_meanwhile(two_windows, fault):
    root, other = two_windows

    def work():
        if fault == "destroyed":
            other.destroy()
        else:
            raise KeyError("x")

    if fault == "error":
        with pytest.raises(KeyError):
            kit.busy_while(other, work)
    else:
        kit.busy_while(other, work)
    assert busy_now(root) == []


def test_a_hold_named_by_a_window_already_gone_holds_the_others(two_windows):
    root, other = two_windows
    gone = tkinter.Toplevel(root)
    gone.destroy()
    seen = []
    kit.busy_while(gone, lambda: seen.append(busy_now(root)))
    assert seen == [sorted([str(root), str(other)])] and busy_now(root) == []


def test_a_quick_wait_holds_nothing(two_windows):
    root, other = two_windows
    seen = []
    kit.busy_while(other, lambda: seen.append(busy_now(root)), slow=False)
    assert seen == [[]]


# ---- the slow paths ----------------------------------------------------------------------------


class RecordingMill:
    """Stands in for the engine: notes what is busy while it runs, then runs
    the real one."""

    def __init__(self, mill, root):
        self.mill, self.root, self.seen = mill, root, []

    def generate_babblory(self, *args):
        self.seen.append(busy_now(self.root))
        return self.mill.generate_babblory(*args)


@pytest.mark.parametrize("data, held", [pytest.param(BIG, True, id="large library"),
                                        pytest.param(BIG[:10], False, id="small library")])
def test_a_generation_over_a_large_library_holds_every_window_busy(workdir, tk_root, boxes, data, held):
    import babblory
    from list_window_support import write_library

    write_library(workdir, data)
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    other = tkinter.Toplevel(tk_root)
    tk_root.update()
    app.text_gen = RecordingMill(app.text_gen, tk_root)
    app.show_babblory()
    assert app.text_gen.seen == [sorted([str(tk_root), str(other)]) if held else []]
    assert busy_now(tk_root) == [] and boxes.errors == []
    other.destroy()
