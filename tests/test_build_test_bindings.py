"""The test bindings of the shared layer are linked into its test module
alone, and the application's install holds no test module. Covers: no
product module's file holds the text of any of the test module's
submodules' docstrings (each binding file of common/hooks/ makes one
submodule); the install rules of a build configured as the application's
install (`pip install .`, the settings of pyproject.toml) install every
product module and no test module, and those of the tests' own install
(BABBLORY_TEST_MODULES on, as `make test` sets up) add the test module."""
import importlib.util
import json
import os
import subprocess
import sys
import tomllib
import types

import pybind11
import pytest

import _babblory_common_hooks as hooks
from conftest import MODULES

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCT = {m for m in MODULES if m != hooks.__name__}
DOCSTRINGS = [hooks.__doc__] + [part.__doc__ for part in vars(hooks).values() if isinstance(part, types.ModuleType)]


@pytest.mark.parametrize("module", sorted(PRODUCT))
def test_no_product_module_carries_the_test_bindings(module):
    with open(importlib.util.find_spec(module).origin, "rb") as f:
        image = f.read()
    assert len(DOCSTRINGS) > 1 and all(DOCSTRINGS)
    assert [doc for doc in DOCSTRINGS if doc.encode() in image] == []


def application_defines():
    """The CMake definitions the application's install builds with."""
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        return dict(tomllib.load(f)["tool"]["scikit-build"]["cmake"]["define"])


def installed_modules(build, defines):
    """The names of the files the install rules of the project, configured
    in `build` with `defines`, would install (read through CMake's file
    API, without building anything)."""
    query = build / ".cmake" / "api" / "v1" / "query"
    query.mkdir(parents=True)
    (query / "codemodel-v2").touch()
    tools = os.path.dirname(sys.executable)
    subprocess.run(
        [os.path.join(tools, "cmake"), "-S", ROOT, "-B", str(build), "-G", "Ninja",
         "-DCMAKE_MAKE_PROGRAM=" + os.path.join(tools, "ninja"), "-DPython_EXECUTABLE=" + sys.executable,
         "-Dpybind11_DIR=" + pybind11.get_cmake_dir(), *(f"-D{k}={v}" for k, v in defines.items())],
        check=True, capture_output=True, timeout=240)
    reply = build / ".cmake" / "api" / "v1" / "reply"
    names = set()
    for directory in reply.glob("directory-*.json"):
        for installer in json.loads(directory.read_text(encoding="utf-8")).get("installers", []):
            names.update(os.path.basename(path).split(".")[0] for path in installer.get("paths", []))
    return names


@pytest.mark.parametrize("defines, installed", [
    pytest.param({}, PRODUCT, id="application"),
    pytest.param({"BABBLORY_TEST_MODULES": "ON"}, set(MODULES), id="tests-own-install"),
])
def test_the_application_install_holds_no_test_module(tmp_path, defines, installed):
    assert installed_modules(tmp_path / "build", {**application_defines(), **defines}) == installed
