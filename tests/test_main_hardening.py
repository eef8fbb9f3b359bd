"""The main window with bad files: a settings file that could not be read is
never replaced by the generate action's save while no copy of it can be kept;
an unreadable split_chars.txt does not stop the start."""
import tkinter

import pytest

import babblory
from file_rights import run_without_file_rights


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


# ---- split_chars.txt at start-up --------------------------------------------------------


def test_start_with_a_folder_in_place_of_split_chars(workdir, tk_root, capsys):
    userfile(workdir, "split_chars.txt").mkdir()
    app = babblory.BabbloryApp(tk_root)
    out = capsys.readouterr().out.splitlines()
    assert len(out) == 1 and out[0].startswith("分割文字の読み込みに失敗しました: [Errno 21] Is a directory")
    assert userfile(workdir, "split_chars.txt").is_dir()
    assert app.text_gen.load_split_chars() == []


def test_start_with_split_chars_that_may_not_be_read(workdir):
    split = userfile(workdir, "split_chars.txt")
    split.write_text("、\n", encoding="utf-8")
    split.chmod(0)
    code = (
        "import tkinter, babblory\n"
        "root = tkinter.Tk()\n"
        "app = babblory.BabbloryApp(root)\n"
        "print('started', app.input_text.winfo_exists())\n"
        "root.destroy()\n"
    )
    lines = run_without_file_rights(code, workdir)
    assert len(lines) == 2
    assert lines[0].startswith("分割文字の読み込みに失敗しました: [Errno 13] Permission denied")
    assert lines[1] == "started 1"
    assert split.read_bytes() == "、\n".encode()
