"""The main window with bad files: a settings file that could not be read is
never replaced by the generate action's save while no copy of it can be kept."""
import tkinter

import pytest

import babblory


@pytest.fixture
def errors(monkeypatch):
    shown = []
    monkeypatch.setattr(tkinter.messagebox, "showerror", lambda title, message, **kw: shown.append((title, message)))
    return shown


def userfile(workdir, name):
    return workdir / "userfile" / name


# ---- the settings file -----------------------------------------------------------------


def test_generate_refuses_to_replace_an_unreadable_settings_file_it_cannot_keep(workdir, tk_root, errors):
    settings = userfile(workdir, "settings.json")
    settings.write_text('{"presets": {"mine": {"settings": {"min_words": 9}}}', encoding="utf-8")   # cut short
    before = settings.read_bytes()
    userfile(workdir, "settings.json.broken").mkdir()             # no copy can be made
    userfile(workdir, "texts.json").write_text('["ねこ"]', encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    app.random_button.invoke()
    assert errors == [("エラー", "テキスト生成中にエラーが発生しました: "
                                 "読み込めなかった設定ファイルの控えを残せないため、上書きしません: "
                                 "[Errno 21] Is a directory: 'userfile/settings.json.broken'")]
    assert app.babblory.get("1.0", "end-1c").startswith("ねこ")    # the generation itself went through
    assert settings.read_bytes() == before
