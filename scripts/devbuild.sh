#!/usr/bin/env bash
# Developer build: builds the given module targets (default: all) into a
# build folder of your own, without installing. Test a fresh build with
#   PYTHONPATH=<build-dir>/modules .venv/bin/python -m pytest tests/...
# (printed at the end): the tests refuse to run unless every module, the
# test module _babblory_common_hooks included, comes from that folder, so
# build all targets there once before building single ones.
# Usage: scripts/devbuild.sh <build-dir> [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:?usage: scripts/devbuild.sh <build-dir> [target ...]}"
shift
if [ ! -f "$dir/CMakeCache.txt" ]; then
    .venv/bin/cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
        -Dpybind11_DIR="$(.venv/bin/python -m pybind11 --cmakedir)" >/dev/null
fi
if [ $# -eq 0 ]; then
    .venv/bin/cmake --build "$dir"
else
    .venv/bin/cmake --build "$dir" --target "$@"
fi
echo "modules in $dir/modules; test them with"
echo "  PYTHONPATH=$dir/modules .venv/bin/python -m pytest -q -p no:cacheprovider tests/..."
