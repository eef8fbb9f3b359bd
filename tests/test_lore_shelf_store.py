"""The line library store object LoreShelf: construction and class data."""
import lore_shelf
import yomiwell
from lore_shelf import LoreShelf


def test_constructor_keeps_the_app_and_touches_nothing(workdir):
    class App:
        pass

    app = App()
    shelf = LoreShelf(app)
    assert shelf.app is app
    assert list((workdir / "userfile").iterdir()) == []
    assert LoreShelf(app=app).app is app


def test_class_data():
    assert LoreShelf._FIXED_REPLACE_TARGETS == ["＃主人公A＃", "＃主人公B＃", "＃副主人公＃", "＃性器名A＃", "＃性器名B＃"]
    assert LoreShelf._CUSTOM_RULE_COUNT == 6


def test_module_binds_the_reading_lookup():
    # (its get_kana_row is tested beside line_keys' in test_line_keys_kana_row.py)
    assert lore_shelf.get_initial_info_final is yomiwell.get_initial_info_final

