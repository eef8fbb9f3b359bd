.PHONY: setup run test bench
setup:
	@scripts/setup.sh

run: setup
	@.venv/bin/python launch.py

# The tests take every module from the folder PYTHONPATH names first, and
# refuse to run otherwise (tests/conftest.py): here the venv's
# site-packages, where set-up installed them. Set-up builds them for the
# tests with every compiler warning an error (BABBLORY_WERROR).
test:
	@BABBLORY_WERROR=ON scripts/setup.sh
	@PYTHONPATH="$$(.venv/bin/python -c 'import sysconfig; print(sysconfig.get_path("platlib"))')" \
		.venv/bin/python -m pytest -q tests

# Every bench/bench_*.py, each printing its ratios against a baseline measured
# in the same run (window benchmarks start a virtual screen when none is set),
# then one table of all the ratios.
bench: setup
	@.venv/bin/python bench/run_all.py
