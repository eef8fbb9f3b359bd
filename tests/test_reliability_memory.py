"""Memory over many openings: each window (rules, presets, line buttons,
list, add-lines, bulk replacement, randomiser, flow diagram, similarity
review after a whole check), opened from the real main window and closed
as the window manager closes it 100 times after a few warm-up rounds, grows
the resident size of the process by less than 2 MB and leaves no Python
objects or Tcl commands behind; opened a second time, it gives its widgets
the names it gave them the first time (Tk keeps every widget name it has
seen for the life of the process). Each window
runs in a child process of its own (reliability_memory_child.py), so that
nothing else in the process moves the figure; the children run side by
side."""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import babblory
from reliability_support import WINDOWS, close_window, new_window, open_window, watch_callbacks
from tk_support import widgets

CHILD = Path(__file__).with_name("reliability_memory_child.py")
ROUNDS = 100
LIMIT = 2 * 1024 * 1024
# Left after a gc.collect() by the 100 measured rounds: a window that keeps
# anything per opening leaves at least 100.
STRAY_OBJECTS = 20


def library():
    rows = "あかさたなはまやらわ"
    return [{"text": f"{rows[i % 10]}ことば{i}", "initial": rows[i % 10], "vowel": "a", "last_vowel": "a",
             "star": i % 6} for i in range(300)] + ["はだかのもじ"]


def run_child(folder, window):
    proc = subprocess.run([sys.executable, str(CHILD), str(folder), window, "--rounds", str(ROUNDS)],
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, f"{window}: {proc.stderr[-2000:]}"
    return json.loads(proc.stdout.splitlines()[-1])


@pytest.fixture(scope="module")
def measured(tmp_path_factory):
    """{window: the child's figures}, every child run at once."""
    folders = {}
    for window in WINDOWS:
        folder = tmp_path_factory.mktemp("memory")
        (folder / "userfile").mkdir()
        (folder / "userfile" / "texts.json").write_text(json.dumps(library(), ensure_ascii=False, indent=2),
                                                       encoding="utf-8")
        folders[window] = folder
    with ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        futures = {w: pool.submit(run_child, folders[w], w) for w in WINDOWS}
        return {w: f.result() for w, f in futures.items()}


@pytest.mark.parametrize("window", WINDOWS)
def test_opening_and_closing_a_window_100_times_keeps_memory_flat(measured, window):
    start, end = measured[window]["start"], measured[window]["end"]
    grown = end["rss"] - start["rss"]
    figures = (f"{window}: resident size +{grown / 1024:.0f} KiB over {ROUNDS} openings, "
               f"objects {end['objects'] - start['objects']:+d}, Tcl commands {end['tcl'] - start['tcl']:+d}, "
               f"Tcl globals {end['globals'] - start['globals']:+d}")
    print(figures)
    assert grown < LIMIT, figures
    assert end["objects"] - start["objects"] < STRAY_OBJECTS, figures
    assert end["tcl"] <= start["tcl"] and end["globals"] <= start["globals"], figures
    assert measured[window]["boxes"] == []


# Tk keeps each widget name it has seen in a table it never shrinks, and
# Python 3.13's tkinter names every Checkbutton made without a name anew for
# the whole process ("!checkbutton-N"): each opening of such a window leaves
# ~100-200 bytes per check button behind.
NEW_NAMES = ("makes its check buttons without a Tk name, so each opening adds new widget names that Tk keeps "
             "for good; mend: give each Checkbutton a name (\"name\"_a) unique within its parent, in ")
@pytest.mark.parametrize("window", WINDOWS)
def test_a_window_opened_again_reuses_its_widget_names(workdir, tk_root, boxes, modal, window):
    (workdir / "userfile" / "texts.json").write_text(json.dumps(library(), ensure_ascii=False), encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    app.modal = modal
    watch_callbacks(app)
    app.show_babblory()

    def names():
        win = new_window(tk_root, lambda: open_window(app, window))
        found = {str(w)[len(str(win)):] for w in widgets(win)}
        close_window(win)
        return found

    first = names()
    assert names() == first
