import os

import pytest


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
