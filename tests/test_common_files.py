"""File helpers of common/: path_join gives what os.path.join gives, for
relative, absolute, empty and trailing-separator parts."""
import os.path

import pytest

from _babblory_common_hooks import files as _files


@pytest.mark.parametrize("a, b", [
    pytest.param("userfile", "texts.json", id="the app's files"),
    pytest.param("a/b", "c/d", id="relative, nested"),
    pytest.param(".", "x", id="dot"),
    pytest.param("..", "x", id="dot dot"),
    pytest.param("a", "./b", id="dot in the second"),
    pytest.param("日本", "語.json", id="non-ASCII"),
    pytest.param("a\\", "b", id="backslash is no separator"),
    pytest.param("", "a", id="empty first"),
    pytest.param("a", "", id="empty second: trailing separator"),
    pytest.param("", "", id="both empty"),
    pytest.param("a/", "b", id="trailing separator kept single"),
    pytest.param("a//", "b", id="double trailing separator kept"),
    pytest.param("/", "a", id="root"),
    pytest.param("a", "/b", id="absolute second replaces"),
    pytest.param("/a", "/b", id="both absolute"),
    pytest.param("a", "//b", id="double-slash absolute second"),
    pytest.param("/a", "b/", id="trailing separator on the second"),
    pytest.param("a/", "/", id="root second"),
])
def test_path_join_is_os_path_join(a, b):
    assert _files.path_join(a, b) == os.path.join(a, b)
