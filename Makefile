.PHONY: setup run test-modules test bench
setup:
	@scripts/setup.sh

run: setup
	@.venv/bin/python launch.py

# The tests and benchmarks run on an install of their own in
# build/test-modules: every module and the test module of the shared layer
# (BABBLORY_TEST_MODULES), which the venv, the application's install, never
# holds. Set-up builds it with every compiler warning an error
# (BABBLORY_WERROR). The tests take every module from the folder PYTHONPATH
# names first, and refuse to run otherwise (tests/conftest.py).
TEST_MODULES := $(CURDIR)/build/test-modules

test-modules:
	@BABBLORY_WERROR=ON BABBLORY_TEST_MODULES=ON scripts/setup.sh

test: test-modules
	@PYTHONPATH="$(TEST_MODULES)" .venv/bin/python -m pytest -q tests

# Every bench/bench_*.py, each printing its ratios against a baseline measured
# in the same run (window benchmarks start a virtual screen when none is set),
# then one table of all the ratios.
bench: test-modules
	@PYTHONPATH="$(TEST_MODULES)" .venv/bin/python bench/run_all.py
