"""Runs every bench/bench_*.py three times (each prints its own figures) and
then prints one table of all the ratios they recorded, each as the min,
median and max of its runs, with its goal.

The scripts hand their ratios over through bench/report.py's `record`, which
appends one JSON object a line to the file named by $BABBLORY_BENCH_REPORT:

    {"benchmark": "generation / json.load", "case": "100,000 entries",
     "ratio": 0.42, "goal": "<= 0.5 at 10,000+"}
    {"benchmark": "replace dialog / plain rows", "case": "50 rows",
     "ratio": 1.06, "goal": "", "history": true}

"benchmark" names what is timed against what, "case" the size or variant,
"ratio" is the figure of one run (a number), "goal" the target ("" for none).
A line with "history": true compares with an earlier way of doing the same
work instead of a baseline of comparable work and is listed apart. Any other
key is ignored. Every line of every run is collected: a script new to bench/
shows up in the table without a change here. Lines with the same benchmark
and case are one figure; the table keeps the order they first appeared in.

A script still running after SCRIPT_LIMIT (30 min) is stopped with every
process it started, and its run counts as failed.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/run_all.py [runs] [name ...])
With `runs` each script runs that many times instead of three; with names
(e.g. bench_generate) only those scripts run.
"""
import glob
import json
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from report import ENV  # noqa: E402

RUNS = 3
# A script still running after this long is stopped, with every process it
# started, and its run counted as failed: a wait that never ends (a window
# that never shows, a key that never arrives) must not hold up the table.
SCRIPT_LIMIT = 30 * 60


def machine():
    """CPU model, cores, Python and OS of this machine."""
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            names = [line.split(":", 1)[1].strip() for line in f if line.startswith("model name")]
        if names:
            cpu = names[0]
    except OSError:
        pass
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return (f"{cpu}, {os.cpu_count()} logical cores ({usable} usable), "
            f"Python {platform.python_version()}, {platform.system()} {platform.release()}")


def figures(rows):
    """The rows of all runs as figures: one per (benchmark, case), in the
    order first seen, with every ratio recorded for it."""
    out = {}
    for r in rows:
        key = (r["benchmark"], str(r["case"]), bool(r.get("history")))
        fig = out.setdefault(key, {"benchmark": key[0], "case": key[1], "goal": "", "ratios": []})
        fig["ratios"].append(float(r["ratio"]))
        if r.get("goal"):
            fig["goal"] = str(r["goal"])
    return list(out.items())


def table(title, figs, runs, with_goal=True):
    if not figs:
        return
    width = max([len(f["benchmark"]) for f in figs] + [9])
    cases = max([len(f["case"]) for f in figs] + [4])
    print(title)
    print(f"    {'benchmark':<{width}}  {'case':<{cases}}  {'min':>7}  {'median':>7}  {'max':>7}"
          + ("  goal" if with_goal else ""))
    for f in figs:
        v = f["ratios"]
        line = (f"    {f['benchmark']:<{width}}  {f['case']:<{cases}}  {min(v):>7.2f}  {statistics.median(v):>7.2f}"
                f"  {max(v):>7.2f}")
        if with_goal:
            line += f"  {f['goal']}"
        if len(v) != runs:
            line += f"  ({len(v)} of {runs} runs)"
        print(line.rstrip())


def run_script(script, env):
    """Runs one script in a session of its own; its exit code, or None when
    it had not finished after SCRIPT_LIMIT seconds (it and the processes it
    started are then stopped)."""
    proc = subprocess.Popen([sys.executable, script], env=env, start_new_session=True)
    try:
        return proc.wait(timeout=SCRIPT_LIMIT)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if proc.poll() is None:   # over the limit, or this runner interrupted
            stop_session(proc)


def stop_session(proc):
    """Stops `proc` and every process of its session: politely, then for good."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=10)
            return
        except subprocess.TimeoutExpired:
            pass


def main(argv):
    runs = int(argv[0]) if argv and argv[0].isdigit() else RUNS
    names = [a for a in argv if not a.isdigit()]
    scripts = sorted(glob.glob(os.path.join(HERE, "bench_*.py")))
    if names:
        scripts = [s for s in scripts if os.path.splitext(os.path.basename(s))[0] in names]
    print(f"Machine: {machine()}", flush=True)
    failed = []
    started = time.perf_counter()
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "ratios.jsonl")
        env = dict(os.environ, **{ENV: report})
        for run in range(1, runs + 1):
            for script in scripts:
                name = os.path.basename(script)
                print(f"== {name} (run {run} of {runs})", flush=True)
                t0 = time.perf_counter()
                code = run_script(script, env)
                if code is None:
                    print(f"   {name} was still running after {SCRIPT_LIMIT // 60} min and was stopped", flush=True)
                if code != 0:
                    failed.append(f"{name} (run {run})")
                print(f"   {name}: {time.perf_counter() - t0:.0f} s", flush=True)
        rows = []
        if os.path.exists(report):
            with open(report, encoding="utf-8") as f:
                rows = [json.loads(line) for line in f if line.strip()]
    elapsed = time.perf_counter() - started
    figs = figures(rows)
    print()
    table(f"All ratios, min / median / max of {runs} runs ({machine()}):",
          [f for (_, _, history), f in figs if not history], runs)
    history = [f for (_, _, h), f in figs if h]
    if history:
        print()
        table("Against earlier ways of doing the same work (history, no goals):", history, runs, with_goal=False)
    print()
    print(f"make bench took {elapsed / 60:.1f} min")
    if failed:
        print(f"failed: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
