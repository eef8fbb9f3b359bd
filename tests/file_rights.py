"""Running code where the file system says no: a child interpreter that
cannot read or write a file whose mode forbids it (root ignores permissions,
so under root the child is started through setpriv without the two
capabilities that override them), or one in a mount namespace of its own,
where it may put a small or read-only file system over a folder."""
import os
import shutil
import subprocess
import sys

import pytest


def run_child(code, cwd, prefix=()):
    """Runs `code` in a child interpreter (same modules, same display) in
    `cwd`, started through the command `prefix`; checks that it ended
    normally and returns the lines it printed."""
    command = [*prefix, sys.executable, "-c", code]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    assert child.returncode == 0, child.stderr
    return child.stdout.splitlines()


def run_without_file_rights(code, cwd):
    """run_child where file permissions hold."""
    prefix = []
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        if setpriv is None:
            pytest.skip("setpriv (util-linux) is needed to drop root's file rights")
        prefix = [setpriv, "--bounding-set", "-dac_override,-dac_read_search", "--"]
    return run_child(code, cwd, prefix)


def run_with_own_mounts(code, cwd):
    """run_child in a user and mount namespace of its own, where the child
    may mount a file system (`mount -t tmpfs ...`) that no one else sees."""
    unshare = shutil.which("unshare")
    prefix = [unshare, "--user", "--map-root-user", "--mount", "--"] if unshare else []
    if not prefix or subprocess.run([*prefix, "true"], capture_output=True).returncode != 0:
        pytest.skip("unshare (util-linux) and user namespaces are needed to mount a file system")
    return run_child(code, cwd, prefix)
