"""Memory over many openings: each window (rules, presets, line buttons,
list, add-lines, bulk replacement, randomiser, flow diagram), opened from
the real main window and closed as the window manager closes it 100 times
after a few warm-up rounds, grows the resident size of the process by less
than 2 MB and leaves no Python objects or Tcl commands behind. Each window
runs in a child process of its own (reliability_memory_child.py), so that
nothing else in the process moves the figure; the children run side by
side. The similarity review window is not among them yet (it is still being
built)."""
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

CHILD = Path(__file__).with_name("reliability_memory_child.py")
WINDOWS = ["rules", "presets", "line buttons", "list", "add lines", "bulk replacement", "randomiser", "flow diagram"]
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
