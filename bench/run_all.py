"""Runs every bench/bench_*.py (each prints its own figures) and then prints
one table of all the ratios they recorded (see bench/report.py).

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/run_all.py)
"""
import glob
import json
import os
import platform
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from report import ENV  # noqa: E402


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            names = [line.split(":", 1)[1].strip() for line in f if line.startswith("model name")]
        if names:
            cpu = f"{names[0]}, {len(os.sched_getaffinity(0))} of {len(names)} threads usable"
    except OSError:
        pass
    return f"{cpu}, Python {platform.python_version()}, {platform.system()} {platform.release()}"


def main():
    scripts = sorted(glob.glob(os.path.join(HERE, "bench_*.py")))
    failed = []
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "ratios.jsonl")
        env = dict(os.environ, **{ENV: report})
        for script in scripts:
            print(f"== {os.path.basename(script)}", flush=True)
            if subprocess.run([sys.executable, script], env=env).returncode != 0:
                failed.append(os.path.basename(script))
        rows = []
        if os.path.exists(report):
            with open(report, encoding="utf-8") as f:
                rows = [json.loads(line) for line in f]
    print()
    print(f"All ratios ({machine()}):")
    width = max([len(r["benchmark"]) for r in rows] + [9])
    cases = max([len(str(r["case"])) for r in rows] + [4])
    print(f"{'benchmark':<{width}}  {'case':<{cases}}  {'ratio':>7}  goal")
    for r in rows:
        print(f"{r['benchmark']:<{width}}  {str(r['case']):<{cases}}  {r['ratio']:>7.2f}  {r['goal']}")
    if failed:
        print(f"failed: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
