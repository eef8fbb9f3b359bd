"""Start-up of the main window, next to what any start must do.

Each start runs in a fresh interpreter in a working folder holding the data
files and settings a first start made and saved when it was closed (as every
later start finds them) and is timed
from before `import tkinter` until the window is idle:
  (a) the application: a Tk root, `import babblory` (which loads the reading
      dictionary through yomiwell), BabbloryApp(root), then the event loop
      until nothing is left to do (the window mapped and drawn);
  (b) the baseline: a Tk root, `import yomiwell` (the same dictionary load),
      then the event loop until nothing is left to do (the bare root mapped).
The two alternate, RUNS of each; the ratio (a)/(b) of the medians is
printed. Goal: at most 1.5.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_startup.py)
Starts a virtual screen when no display is set.
"""
import os
import statistics
import subprocess
import sys
import tempfile

from report import record
from virtual_screen import screen

RUNS = 5
GOAL = 1.5

# Both end the same way: events and idle work drained twice over, so the map
# and expose events of the new windows are handled too.
APP = """
import time
t0 = time.perf_counter()
import tkinter
root = tkinter.Tk()
import babblory
babblory.BabbloryApp(root)
root.update()
root.update()
print(time.perf_counter() - t0)
root.destroy()
"""

# A first start that ends as the user ends it: the settings and the window
# size are saved, as every later start finds them.
FIRST = """
import tkinter
root = tkinter.Tk()
import babblory
app = babblory.BabbloryApp(root)
root.update()
app._on_main_window_close()
print(0)
"""

BASELINE = """
import time
t0 = time.perf_counter()
import tkinter
root = tkinter.Tk()
import yomiwell
root.update()
root.update()
print(time.perf_counter() - t0)
root.destroy()
"""


def child_env():
    # The starts run in the working folder: a PYTHONPATH given relative to
    # where the benchmark was started must still name the same build (else
    # the starts would silently import whatever modules are installed).
    env = dict(os.environ)
    if env.get("PYTHONPATH"):
        env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env["PYTHONPATH"].split(os.pathsep) if p)
    return env


def timed(code, folder):
    out = subprocess.run([sys.executable, "-c", code], cwd=folder, capture_output=True, text=True, check=True,
                         env=child_env())
    return float(out.stdout.strip().splitlines()[-1])


def main():
    with screen(), tempfile.TemporaryDirectory() as folder:
        app_times, base_times = [], []
        os.makedirs(os.path.join(folder, "userfile"))
        timed(FIRST, folder)  # the data files and settings are made, the file cache warmed
        for _ in range(RUNS):
            app_times.append(timed(APP, folder))
            base_times.append(timed(BASELINE, folder))
        app, base = statistics.median(app_times), statistics.median(base_times)
        ratio = app / base
        print(f"{'main window (ms)':>17} {'Tk root + dictionary (ms)':>26} {'ratio':>6}")
        print(f"{app * 1000:>17.0f} {base * 1000:>26.0f} {ratio:>6.2f}")
        print(f"goal: at most {GOAL} -> {'met' if ratio <= GOAL else 'NOT met'}")
        record("start-up until idle / Tk root + dictionary", "usual start", ratio, f"<= {GOAL}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
