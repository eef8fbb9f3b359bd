"""Hostile surroundings of the user files:
- the lock beside a user file held by another process: a change waits a
  bounded time (set short here through BABBLORY_LOCK_WAIT_SECONDS), then is
  given up with a message naming the file; nothing changes, and the next
  change works once the lock is free;
- a lock file that cannot be used (a dangling symbolic link, a folder,
  another user's file): the same message, nothing made at a link's target."""
import json
import os
import subprocess
import sys

import pytest

import babblory
from lore_shelf import _library as writer
from list_window_support import ListWindow, entry, library_text, read_library, shelf, write_library  # noqa: F401

# A wait that does not end (a lock never given up) fails the test, not the run.
pytestmark = pytest.mark.timeout(120)

LOCKED_MESSAGE = "別のウィンドウまたはコピーが texts.json に書き込み中です"
HOLDER = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.flock(fd, fcntl.LOCK_EX)
print("locked", flush=True)
sys.stdin.read()
"""


@pytest.fixture
def short_lock_wait(monkeypatch):
    monkeypatch.setenv("BABBLORY_LOCK_WAIT_SECONDS", "0.3")


class HeldLock:
    """The lock of a user file, held by a child process until released."""

    def __init__(self, path):
        self.child = subprocess.Popen([sys.executable, "-c", HOLDER, str(path) + ".lock"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.child.stdout.readline() == "locked\n"

    def release(self):
        if self.child.poll() is None:
            self.child.stdin.close()
            self.child.wait(timeout=30)


@pytest.fixture
def held_lock():
    held = []

    def hold(path):
        held.append(HeldLock(path))
        return held[-1]

    yield hold
    for lock in held:
        lock.release()


# ---- a lock held by another process -------------------------------------------------------


def test_a_star_click_gives_up_while_another_process_writes_and_works_after(
        workdir, shelf, boxes, held_lock, short_lock_wait):
    data = [entry("ねこ", star=3), entry("いぬ", star=3)]
    write_library(workdir, data)
    w = ListWindow(shelf)
    before = (workdir / "userfile/texts.json").read_bytes()
    shown = w.stars(w.index_of("ねこ"))
    lock = held_lock(workdir / "userfile/texts.json")

    w.star(w.index_of("ねこ"), 5)

    [(kind, title, message)] = list(boxes)
    assert (kind, title) == ("showerror", "エラー")
    assert LOCKED_MESSAGE in message
    assert (workdir / "userfile/texts.json").read_bytes() == before
    assert w.stars(w.index_of("ねこ")) == shown
    boxes.clear()
    lock.release()

    w.star(w.index_of("ねこ"), 5)
    assert list(boxes) == []
    assert read_library(workdir)[0]["star"] == 5
    assert w.stars(w.index_of("ねこ")) != shown


def test_the_writer_gives_up_naming_the_file_and_changes_nothing(workdir, held_lock, short_lock_wait):
    path = workdir / "userfile/texts.json"
    path.write_text(library_text([entry("ねこ")]), encoding="utf-8")
    lock = held_lock(path)
    with pytest.raises(OSError, match=LOCKED_MESSAGE):
        writer.apply(str(path), [("append", [entry("いぬ")])])
    assert [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))] == ["ねこ"]
    lock.release()
    writer.apply(str(path), [("append", [entry("いぬ")])])
    assert [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))] == ["ねこ", "いぬ"]


def test_saving_the_settings_gives_up_while_another_process_writes(workdir, tk_root, boxes, held_lock,
                                                                     short_lock_wait):
    app = babblory.BabbloryApp(tk_root)
    path = workdir / "userfile/settings.json"
    before = path.read_bytes() if path.exists() else None
    lock = held_lock(path)
    with pytest.raises(OSError, match="別のウィンドウまたはコピーが settings.json に書き込み中です"):
        app.prefs_ledger.save_settings()
    assert (path.read_bytes() if path.exists() else None) == before
    lock.release()
    app.prefs_ledger.save_settings()
    assert "settings" in json.loads(path.read_text(encoding="utf-8"))


# ---- a lock file that cannot be used -----------------------------------------------------


def dangling_link(lock, outside):
    os.symlink(outside / "made-here.lock", lock)


def folder(lock, outside):
    lock.mkdir()


def other_users(lock, outside):
    if os.geteuid() != 0:
        pytest.skip("only root can give a file to another user")
    lock.write_bytes(b"")
    os.chown(lock, 54321, 54321)


@pytest.mark.parametrize("make, reason", [
    pytest.param(dangling_link, "シンボリックリンク", id="dangling-link"),
    pytest.param(folder, "フォルダ", id="folder"),
    pytest.param(other_users, "別のユーザー", id="other-user"),
])
def test_a_lock_file_that_cannot_be_used_is_reported_and_nothing_changes(workdir, shelf, boxes, tmp_path_factory,
                                                                        make, reason):
    outside = tmp_path_factory.mktemp("outside")
    write_library(workdir, [entry("ねこ", star=3)])
    before = (workdir / "userfile/texts.json").read_bytes()
    make(workdir / "userfile/texts.json.lock", outside)
    with pytest.raises(OSError, match=LOCKED_MESSAGE + ".*" + reason):
        writer.apply("userfile/texts.json", [("append", [entry("いぬ")])])
    w = ListWindow(shelf)
    shown = w.stars(w.index_of("ねこ"))
    w.star(w.index_of("ねこ"), 5)
    [(kind, _, message)] = list(boxes)
    assert kind == "showerror" and LOCKED_MESSAGE in message and reason in message
    assert (workdir / "userfile/texts.json").read_bytes() == before
    assert w.stars(w.index_of("ねこ")) == shown
    assert os.listdir(outside) == []                      # nothing made at a link's target
