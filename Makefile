.PHONY: setup run test bench
setup:
	@scripts/setup.sh

run: setup
	@.venv/bin/python launch.py

test: setup
	@.venv/bin/python -m pytest -q tests

bench: setup
	@.venv/bin/python bench/bench_generate.py
