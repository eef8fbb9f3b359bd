#!/usr/bin/env bash
# Sets up everything the application and its tests need: Debian packages,
# the project venv with Python 3.13, the PyPI packages and the built modules
# (installed into the venv, or with BABBLORY_TEST_MODULES=ON into
# build/test-modules for the tests; see the end).
# Safe to run again: each step does only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build calls Tk through its stubs (tcl8.6-dev, tk8.6-dev); the tests type
# Japanese through real input methods (uim with Anthy, fcitx5 with Anthy) on a
# Japanese keyboard (x11-xkb-utils) in the ja_JP.UTF-8 locale.
DEBIAN_PACKAGES=(g++ make xvfb xauth xdg-utils fonts-noto-cjk tk8.6 libtk8.6 tcl8.6 tcl8.6-dev tk8.6-dev openbox
                 x11-utils x11-xkb-utils strace xdotool locales uim uim-xim uim-anthy fcitx5 fcitx5-anthy)

install_debian_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local missing=()
    for p in "${DEBIAN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: missing Debian packages: ${missing[*]} (run as root, or install them with apt-get)" >&2
        exit 1
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
}

has_tk() { "$1" -c 'import tkinter, venv' >/dev/null 2>&1; }

find_python() {
    local candidates=()
    command -v python3.13 >/dev/null 2>&1 && candidates+=("$(command -v python3.13)")
    local root=""
    if command -v pyenv >/dev/null 2>&1; then root="$(pyenv root 2>/dev/null || true)"; fi
    [ -n "$root" ] || root="${PYENV_ROOT:-$HOME/.pyenv}"
    for d in "$root"/versions/3.13*; do
        [ -x "$d/bin/python3.13" ] && candidates+=("$d/bin/python3.13")
    done
    for py in "${candidates[@]}"; do
        # pyenv's shim answers even when no 3.13 is selected; ask the real one.
        local real
        real="$("$py" -c 'import sys; print(sys.executable)' 2>/dev/null)" || continue
        if has_tk "$real"; then echo "$real"; return 0; fi
    done
    echo "setup: no Python 3.13 with tkinter found (looked on PATH and in pyenv's versions under $root/versions)." >&2
    echo "setup: install Python 3.13 with Tk support (e.g. 'pyenv install 3.13' after installing tk-dev) and run again." >&2
    return 1
}

# The tests' input methods run in Japanese.
ensure_japanese_locale() {
    locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup: the ja_JP.UTF-8 locale is missing (as root: enable it in /etc/locale.gen and run locale-gen)" >&2
        exit 1
    fi
    echo "setup: generating the ja_JP.UTF-8 locale"
    sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
}

install_debian_packages
ensure_japanese_locale

if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    PY="$(find_python)"
    echo "setup: creating .venv with $PY"
    rm -rf .venv
    "$PY" -m venv .venv
fi

# Every pinned package, read from pyproject.toml (the one place versions are
# kept): what the build requires, the application's dependencies and the
# development group (build and test tools).
read_pins() {
    .venv/bin/python -c '
import tomllib
with open("pyproject.toml", "rb") as f:
    p = tomllib.load(f)
print("\n".join(p["build-system"]["requires"] + p["project"]["dependencies"] + p["dependency-groups"]["dev"]))'
}

if [ ! -f .venv/.pins-stamp ] || [ pyproject.toml -nt .venv/.pins-stamp ]; then
    pins="$(read_pins)"
    mapfile -t PINS <<<"$pins"
    .venv/bin/python -m pip install -q --disable-pip-version-check "${PINS[@]}"
    touch .venv/.pins-stamp
fi

# Build and install the extension modules (incremental: the build folder is
# kept). BABBLORY_WERROR=ON (`make test`) makes every compiler warning an
# error; that build has a folder of its own, so that going from `make run` to
# `make test` and back recompiles nothing that is built already.
if [ "${BABBLORY_WERROR:-OFF}" = ON ]; then
    BUILD=(-Cbuild-dir=build/release-werror -Ccmake.define.BABBLORY_WERROR=ON)
else
    BUILD=(-Cbuild-dir=build/release -Ccmake.define.BABBLORY_WERROR=OFF)
fi
PIP_INSTALL=(.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps)
if [ "${BABBLORY_TEST_MODULES:-OFF}" = ON ]; then
    # The install the tests and benchmarks run on (`make test`, `make bench`):
    # every module and the test module of the shared layer, in a folder of
    # its own, laid anew each time. The venv keeps the application alone.
    rm -rf build/test-modules
    "${PIP_INSTALL[@]}" "${BUILD[@]}" -Ccmake.define.BABBLORY_TEST_MODULES=ON --target build/test-modules .
else
    "${PIP_INSTALL[@]}" "${BUILD[@]}" .
fi
