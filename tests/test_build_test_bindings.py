"""The test bindings of the shared layer are linked into its test module
alone: no product module's file holds the text of any of its submodules'
docstrings (each binding file of common/hooks/ makes one submodule)."""
import importlib.util
import types

import pytest

import _babblory_common_hooks as hooks
from conftest import MODULES

DOCSTRINGS = [hooks.__doc__] + [part.__doc__ for part in vars(hooks).values() if isinstance(part, types.ModuleType)]


@pytest.mark.parametrize("module", [m for m in MODULES if m != hooks.__name__])
def test_no_product_module_carries_the_test_bindings(module):
    with open(importlib.util.find_spec(module).origin, "rb") as f:
        image = f.read()
    assert len(DOCSTRINGS) > 1 and all(DOCSTRINGS)
    assert [doc for doc in DOCSTRINGS if doc.encode() in image] == []
