import importlib.util
import os

import pytest

# Every module the tests import, and the test module of the shared layer.
MODULES = ("yomiwell", "phrase_mill", "span_rail", "prefs_ledger", "line_keys", "lore_shelf", "knob_shaker",
           "step_chart", "babblory", "_babblory_common_hooks")


def modules_not_in(folder):
    """{name: the file it would be imported from, or None} of each module
    that would not be imported from `folder`."""
    folder = os.path.realpath(folder)
    elsewhere = {}
    for name in MODULES:
        spec = importlib.util.find_spec(name)
        origin = spec.origin if spec else None
        if origin is None or os.path.dirname(os.path.realpath(origin)) != folder:
            elsewhere[name] = origin
    return elsewhere


def pytest_configure(config):
    """Refuses to run unless every module comes from the folder PYTHONPATH
    names first: a fresh build (`PYTHONPATH=build/dev/modules`) or, in `make
    test`, the tests' own install in build/test-modules (every module and the
    test module; the venv holds the application's modules alone). Otherwise a
    forgotten PYTHONPATH, or a module not built in the build folder, would
    quietly test the venv's modules instead of the build."""
    entries = [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
    if not entries:
        raise pytest.UsageError(
            "PYTHONPATH names no module folder: test a build with PYTHONPATH=<build-dir>/modules "
            "(scripts/devbuild.sh prints it), or run `make test`")
    folder = os.path.abspath(entries[0])
    elsewhere = modules_not_in(folder)
    if elsewhere:
        found = "\n".join(f"  {name}: {origin or 'not found'}" for name, origin in elsewhere.items())
        raise pytest.UsageError(
            f"modules not in {folder} (the first entry of PYTHONPATH):\n{found}\n"
            "build every module there (scripts/devbuild.sh <build-dir>) or name their folder first in PYTHONPATH")


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A fresh working directory with an empty userfile/ folder."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "userfile").mkdir()
    return tmp_path


@pytest.fixture
def tk_root():
    """A Tk root on the test display (pytest-xvfb), destroyed afterwards."""
    import tkinter

    root = tkinter.Tk()
    root.withdraw()
    yield root
    try:
        root.destroy()
    except tkinter.TclError:
        pass


class ScriptedDraws:
    """Stands in for the functions of `random`: each call is recorded in
    `calls` as (name, *args) and answered from that function's script, in
    order. A script entry that is callable is called with the arguments
    (e.g. `lambda population, k: population[:k]` for `sample`). A call with
    no scripted answer left fails the test."""

    NAMES = ("randint", "random", "choice", "choices", "sample", "shuffle", "uniform")

    def __init__(self, monkeypatch):
        import random

        self.calls = []
        self._scripts = {name: [] for name in self.NAMES}
        self._always = {}
        for name in self.NAMES:
            monkeypatch.setattr(random, name, self._stand_in(name))

    def _stand_in(self, name):
        def draw(*args, **kwargs):
            self.calls.append((name, *args, *kwargs.values()))
            script = self._scripts[name]
            if script:
                answer = script.pop(0)
            elif name in self._always:
                answer = self._always[name]
            else:
                raise AssertionError(f"unscripted call random.{name}{args}")
            return answer(*args, **kwargs) if callable(answer) else answer

        return draw

    def script(self, name, *answers):
        self._scripts[name].extend(answers)
        return self

    def randint(self, *answers):
        return self.script("randint", *answers)

    def always(self, name, answer):
        """The answer once the script of `name` is used up."""
        self._always[name] = answer
        return self

    def of(self, name):
        """The argument tuples of the recorded calls of one function."""
        return [call[1:] for call in self.calls if call[0] == name]

    @property
    def left(self):
        """Scripted answers not used yet, per function."""
        return {name: list(s) for name, s in self._scripts.items() if s}


@pytest.fixture
def draws(monkeypatch):
    """Scripted `random` draws (see ScriptedDraws)."""
    return ScriptedDraws(monkeypatch)


@pytest.fixture
def reading_calls(monkeypatch):
    """Records the texts phrase_mill hands to get_initial_info_final (the
    real analysis still answers)."""
    import phrase_mill

    real = phrase_mill.get_initial_info_final
    calls = []

    def recording(text):
        calls.append(text)
        return real(text)

    monkeypatch.setattr(phrase_mill, "get_initial_info_final", recording)
    return calls


@pytest.fixture
def tk_show(tk_root):
    """Shows the root and returns place(widget): packs the widget into it and
    lets Tk lay it out, so that generated mouse events reach it."""
    tk_root.deiconify()

    def place(widget, **pack):
        widget.pack(**pack)
        tk_root.update()
        return widget

    return place


@pytest.fixture(autouse=True)
def no_unexpected_boxes(monkeypatch):
    """Every test: a message box the test did not take over with `boxes`
    fails it (see tk_support.UnexpectedBoxes)."""
    from tk_support import UnexpectedBoxes

    shown = UnexpectedBoxes(monkeypatch)
    yield
    assert list(shown) == [], f"unexpected message boxes {list(shown)!r}"


@pytest.fixture
def boxes(monkeypatch):
    """Records message boxes (see tk_support.Boxes); set `boxes.answers` for
    the ask functions."""
    from tk_support import Boxes

    return Boxes(monkeypatch)


@pytest.fixture
def modal(monkeypatch):
    """Drives modal dialogs (see tk_support.ModalDriver): queue one function
    per dialog with `modal.then(fn)`; `modal.cancel()` closes the next one."""
    from tk_support import ModalDriver

    return ModalDriver(monkeypatch)


@pytest.fixture
def failing_writes():
    """A context manager within which file writes fail (see tk_support)."""
    from tk_support import failing_writes

    return failing_writes
