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
printed. Goal: at most 1.7 (what is left beyond the baseline is Tk's own work
for this window's fonts, colours and widgets).

Then the same as a Japanese user meets it, typing through a real input method
(uim-xim with Anthy, on a virtual screen of its own; tests/input_method_screen.py):
  (c) the application, its input box focused, and
  (d) the baseline, a Tk root with the dictionary loaded and an Entry focused,
each timed from process start until the window is shown, focused and idle and
a key typed into the focused box has gone through the input method and
arrived. Goal: (c)/(d) at most 1.3.
And, in the application once idle, how long the event loop is kept busy by
the first pointer sweep over the window, the first wheel scroll over it and
the first key typed into the input box (the time it could not answer a timer
ticking every 2 ms). Goal: at most 50 ms each.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_startup.py)
Starts a virtual screen when no display is set.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from report import record
from virtual_screen import screen

RUNS = 5
GOAL = 1.7
IM_GOAL = 1.3
STALL_GOAL_MS = 50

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


# Typing through the input method: both report when they are shown, focused
# and idle, then when the key xdotool typed into the box arrived.
IM_APP = """
import time
t0 = time.perf_counter()
import tkinter
root = tkinter.Tk()
import babblory
app = babblory.BabbloryApp(root)
box = app.input_text
"""

IM_BASELINE = """
import time
t0 = time.perf_counter()
import tkinter
root = tkinter.Tk()
import yomiwell
box = tkinter.Entry(root)
box.pack()
"""

IM_TYPED = """
box.focus_set()
def arrived(event):
    print("key %.6f" % (time.perf_counter() - t0), flush=True)
    root.after(0, root.destroy)
box.bind("<KeyPress>", arrived, "+")
def shown():
    if root.winfo_viewable() and root.focus_get() is box:
        root.after_idle(lambda: print("idle", flush=True))
    else:
        root.after(5, shown)
root.after_idle(shown)
root.mainloop()
"""

# The application once idle, with a timer ticking every 2 ms: "mark" starts a
# count of the time the event loop could not answer it, "busy" reports it.
IM_STALLS = IM_APP + """
import sys, json
box.focus_set()
ticks = {"last": None, "busy": 0.0, "longest": 0.0}
def tick():
    now = time.perf_counter()
    if ticks["last"] is not None:
        late = now - ticks["last"] - 0.002
        if late > 0.001:
            ticks["busy"] += late
            ticks["longest"] = max(ticks["longest"], late)
    ticks["last"] = now
    root.after(2, tick)
def command(*_):
    line = sys.stdin.readline().strip()
    if line == "mark":
        ticks.update(busy=0.0, longest=0.0)
        print("marked", flush=True)
    elif line == "busy":
        print(json.dumps({"busy": ticks["busy"], "longest": ticks["longest"],
                          "x": root.winfo_rootx(), "y": root.winfo_rooty(),
                          "w": root.winfo_width(), "h": root.winfo_height()}), flush=True)
    else:
        root.destroy()
root.tk.createfilehandler(sys.stdin, tkinter.READABLE, command)
def shown():
    if root.winfo_viewable() and root.focus_get() is box:
        root.after_idle(lambda: print("idle", flush=True))
        root.after(2, tick)
    else:
        root.after(5, shown)
root.after_idle(shown)
root.mainloop()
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


def typed_start(code, folder, im):
    """Seconds from process start until the key typed once the window was
    idle arrived in the focused box."""
    env = dict(child_env(), **im.env)
    env["PYTHONPATH"] = child_env().get("PYTHONPATH", "")
    proc = subprocess.Popen([sys.executable, "-c", code + IM_TYPED], cwd=folder, env=env, text=True,
                            stdout=subprocess.PIPE)
    try:
        assert proc.stdout.readline().strip() == "idle"
        im.keys("a")
        word, seconds = proc.stdout.readline().split()
        assert word == "key"
        return float(seconds)
    finally:
        proc.wait(30)


def first_stalls(folder, im):
    """The event loop's busy milliseconds for the first pointer sweep, wheel
    scroll and key, once the application is idle."""
    env = dict(child_env(), **im.env)
    env["PYTHONPATH"] = child_env().get("PYTHONPATH", "")
    proc = subprocess.Popen([sys.executable, "-c", IM_STALLS], cwd=folder, env=env, text=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def ask(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
        return proc.stdout.readline()

    try:
        assert proc.stdout.readline().strip() == "idle"
        where = json.loads(ask("busy"))
        x0, y0, w, h = where["x"], where["y"], where["w"], where["h"]
        busy = {}
        actions = {
            # Across the window and back, over labels, sliders and entries.
            "pointer sweep": [a for i in range(25) for a in
                              ("mousemove", str(x0 + 10 + i * (w - 20) // 24), str(y0 + 10 + i * (h - 20) // 24),
                               "sleep", "0.01")],
            "wheel scroll": ["mousemove", str(x0 + w // 2), str(y0 + h // 2), "click", "5", "sleep", "0.05",
                             "click", "5", "sleep", "0.05", "click", "4"],
            "key": ["key", "a"],
        }
        for name, args in actions.items():
            ask("mark")
            im.xdotool(*args)
            time.sleep(0.4)
            busy[name] = json.loads(ask("busy"))["busy"] * 1000
        return busy
    finally:
        proc.stdin.write("quit\n")
        proc.stdin.flush()
        proc.wait(30)


def with_input_method(folder):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
    from input_method_screen import InputMethodScreen

    with InputMethodScreen("uim") as im:
        app_times, base_times, stalls = [], [], []
        for _ in range(RUNS):
            app_times.append(typed_start(IM_APP, folder, im))
            base_times.append(typed_start(IM_BASELINE, folder, im))
        for _ in range(3):
            stalls.append(first_stalls(folder, im))
    app, base = statistics.median(app_times), statistics.median(base_times)
    ratio = app / base
    print()
    print("typing through uim-xim: from process start until a key typed into the idle window's box arrived")
    print(f"{'main window (ms)':>17} {'Tk root + dictionary + Entry (ms)':>34} {'ratio':>6}")
    print(f"{app * 1000:>17.0f} {base * 1000:>34.0f} {ratio:>6.2f}")
    print(f"goal: at most {IM_GOAL} -> {'met' if ratio <= IM_GOAL else 'NOT met'}")
    record("start-up until a key went through uim / Tk root + dictionary + Entry", "uim-xim", ratio,
           f"<= {IM_GOAL}")
    print("event loop busy (ms) after start, uim-xim, median of 3:")
    for name in stalls[0]:
        value = statistics.median(s[name] for s in stalls)
        print(f"  first {name:<14} {value:6.1f}   goal: at most {STALL_GOAL_MS} -> "
              f"{'met' if value <= STALL_GOAL_MS else 'NOT met'}")
        record(f"first {name}: event loop busy (ms)", "uim-xim", value, f"<= {STALL_GOAL_MS}")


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
        with_input_method(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
