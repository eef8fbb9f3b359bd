.PHONY: setup run test bench
setup:
	@scripts/setup.sh

run: setup
	@.venv/bin/python launch.py

test: setup
	@.venv/bin/python -m pytest -q tests

# Every bench/bench_*.py, each printing its ratios against a baseline measured
# in the same run (window benchmarks start a virtual screen when none is set).
bench: setup
	@for f in bench/bench_*.py; do echo "== $$f"; .venv/bin/python "$$f" || exit 1; done
