"""Running code where file permissions hold: a child interpreter that cannot
read a file whose mode forbids it. Root ignores permissions, so under root
the child is started through setpriv without the two capabilities that
override them."""
import os
import shutil
import subprocess
import sys

import pytest


def run_without_file_rights(code, cwd):
    """Runs `code` in a child interpreter (same modules, same display) in
    `cwd`; checks that it ended normally and returns the lines it printed."""
    command = [sys.executable, "-c", code]
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("setpriv (util-linux) is needed to drop root's file rights")
        command = [setpriv, "--bounding-set", "-dac_override,-dac_read_search", "--"] + command
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    return child.stdout.splitlines()
