"""The test run's module check (conftest.py): the tests refuse to run unless
every module comes from the folder PYTHONPATH names first, so a forgotten
PYTHONPATH or a module missing from the build folder cannot quietly test the
installed modules instead. Covers: no PYTHONPATH, a folder without modules,
a folder lacking one module (the test module of the shared layer), and the
folder of this run, which is taken."""
import importlib.util
import os
import subprocess
import sys

import pytest

from conftest import MODULES

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def module_folder():
    """The folder this run takes the modules from."""
    return os.path.dirname(os.path.realpath(importlib.util.find_spec("babblory").origin))


def folder_lacking(tmp_path, missing):
    """A folder holding links to every module of this run but `missing`."""
    folder = tmp_path / "modules"
    folder.mkdir()
    for name in os.listdir(module_folder()):
        module = name.split(".")[0]
        if module in MODULES and module not in missing:
            (folder / name).symlink_to(os.path.join(module_folder(), name))
    return str(folder)


def collect(pythonpath):
    """A test run that only collects this file, with `pythonpath` (None: unset)."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    if pythonpath is not None:
        env["PYTHONPATH"] = pythonpath
    return subprocess.run(
        [sys.executable, "-m", "pytest", "--collect-only", "-q", "-p", "no:cacheprovider", "--no-xvfb",
         os.path.join(HERE, os.path.basename(__file__))],
        cwd=ROOT, env=env, capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("pythonpath, said", [
    pytest.param(lambda tmp: None, "PYTHONPATH names no module folder", id="no-pythonpath"),
    pytest.param(lambda tmp: "", "PYTHONPATH names no module folder", id="empty-pythonpath"),
    pytest.param(lambda tmp: folder_lacking(tmp, MODULES), "babblory:", id="folder-without-modules"),
    pytest.param(lambda tmp: folder_lacking(tmp, {"_babblory_common_hooks"}) + os.pathsep + module_folder(),
                 "_babblory_common_hooks: " + module_folder(), id="one-module-from-a-later-entry"),
])
def test_a_run_on_modules_from_elsewhere_is_refused(tmp_path, pythonpath, said):
    run = collect(pythonpath(tmp_path))
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, run.stdout + run.stderr
    assert said in run.stderr
    assert "collected" not in run.stdout


def test_the_folder_of_this_run_is_taken():
    run = collect(module_folder())
    assert run.returncode == 0, run.stdout + run.stderr
