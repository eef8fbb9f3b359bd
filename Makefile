.PHONY: setup run test bench
setup:
	@scripts/setup.sh

run: setup
	@.venv/bin/python launch.py

test: setup
	@.venv/bin/python -m pytest -q tests

# Every bench/bench_*.py, each printing its ratios against a baseline measured
# in the same run (window benchmarks start a virtual screen when none is set),
# then one table of all the ratios.
bench: setup
	@.venv/bin/python bench/run_all.py
