"""File helpers of common/: path_join gives what os.path.join gives, for
relative, absolute, empty and trailing-separator parts; the file lock taken
again by the thread that holds it (again, without waiting, by the library
writer) goes on at once and leaves the lock held until the outer one ends."""
import os.path
import subprocess
import sys

import pytest

from _babblory_common_hooks import files as _files
from _babblory_common_hooks import library as writer


@pytest.mark.parametrize("a, b", [
    pytest.param("userfile", "texts.json", id="the app's files"),
    pytest.param("a/b", "c/d", id="relative, nested"),
    pytest.param(".", "x", id="dot"),
    pytest.param("..", "x", id="dot dot"),
    pytest.param("a", "./b", id="dot in the second"),
    pytest.param("日本", "語.json", id="non-ASCII"),
    pytest.param("a\\", "b", id="backslash is no separator"),
    pytest.param("", "a", id="empty first"),
    pytest.param("a", "", id="empty second: trailing separator"),
    pytest.param("", "", id="both empty"),
    pytest.param("a/", "b", id="trailing separator kept single"),
    pytest.param("a//", "b", id="double trailing separator kept"),
    pytest.param("/", "a", id="root"),
    pytest.param("a", "/b", id="absolute second replaces"),
    pytest.param("/a", "/b", id="both absolute"),
    pytest.param("a", "//b", id="double-slash absolute second"),
    pytest.param("/a", "b/", id="trailing separator on the second"),
    pytest.param("a/", "/", id="root second"),
])
def test_path_join_is_os_path_join(a, b):
    assert _files.path_join(a, b) == os.path.join(a, b)


# ---- the file lock taken again by its thread -------------------------------------------------

TRY_LOCK = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    print("free")
except BlockingIOError:
    print("held")
"""


def lock_seen_by_another_process(path):
    """"held" or "free": whether another process finds the lock of `path` taken."""
    done = subprocess.run([sys.executable, "-c", TRY_LOCK, path + ".lock"], capture_output=True, text=True, check=True)
    return done.stdout.strip()


@pytest.mark.parametrize("inner", [
    pytest.param(lambda path: _files.hold_lock(path, lambda held: held), id="taken again"),
    pytest.param(lambda path: _files.hold_lock(path, lambda held: held, wait=False), id="taken again without waiting"),
    pytest.param(lambda path: writer.apply(path, [("append", ["いぬ"])])[0] == "written", id="the library written"),
])
def test_a_lock_taken_again_by_its_thread_goes_on_and_stays_held_until_the_outer_one_ends(workdir, monkeypatch, inner):
    monkeypatch.setenv("BABBLORY_LOCK_WAIT_SECONDS", "0.3")    # a lock waiting for itself gives up soon
    path = str(workdir / "userfile/texts.json")

    def outer(held):
        # Taken again twice: the first one's end leaves the lock as it was.
        return held, inner(path), lock_seen_by_another_process(path), inner(path), lock_seen_by_another_process(path)

    assert _files.hold_lock(path, outer) == (True, True, "held", True, "held")
    assert lock_seen_by_another_process(path) == "free"
