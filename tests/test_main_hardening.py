"""The main window with bad files: a settings file that could not be read is
never replaced by the generate action's save while no copy of it can be kept;
an unreadable split_chars.txt does not stop the start; an unreadable library
is reported by the generate action with its reason."""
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


# ---- the library as the generate action reads it --------------------------------------------


@pytest.mark.parametrize(
    "content, message",
    [
        pytest.param('\ufeff["ねこ"]'.encode(), "テキストデータを読み込めません: Unexpected UTF-8 BOM "
                     "(decode using utf-8-sig): line 1 column 1 (char 0)", id="byte-order-mark"),
        pytest.param('["ねこ"]'.encode("cp932"), "テキストデータを読み込めません: 'utf-8' codec can't decode "
                     "byte 0x82 in position 2: invalid start byte", id="other-encoding"),
        pytest.param(b'[{"text": "ne', "テキストデータを読み込めません: Unterminated string starting at: "
                     "line 1 column 11 (char 10)", id="truncated"),
        pytest.param(b'{"text": "ne"}', "テキストデータを読み込めません: JSONの配列ではありません", id="object"),
        pytest.param(None, "テキストデータを読み込めません: [Errno 21] Is a directory: "
                     "'userfile/texts.json'", id="folder"),
        pytest.param(b"[]", "保存されたテキストがありません", id="empty-library"),
        pytest.param(b"", "保存されたテキストがありません", id="empty-file"),
    ],
)
def test_generate_says_why_the_library_could_not_be_read(workdir, tk_root, errors, content, message):
    app = babblory.BabbloryApp(tk_root)
    texts = userfile(workdir, "texts.json")
    texts.unlink()
    if content is None:
        texts.mkdir()
    else:
        texts.write_bytes(content)
    app.random_button.invoke()
    assert errors == [("エラー", message)]


def test_words_that_need_no_library_are_generated_without_it(workdir, tk_root, errors):
    app = babblory.BabbloryApp(tk_root)
    userfile(workdir, "texts.json").write_text("{", encoding="utf-8")
    app._input_hide_placeholder()
    app.input_text.insert("1.0", "ねこ")
    app.input_mode_var.set("sequential")
    app.random_button.invoke()
    assert errors == [] and app.babblory.get("1.0", "end-1c").startswith("ねこ")
    app.input_text.insert("end", "、＄ね")
    app.random_button.invoke()
    assert errors == [("エラー", "テキストデータを読み込めません: Expecting property name enclosed in double quotes: "
                                 "line 1 column 2 (char 1)")]


def test_missing_library_keeps_its_message(workdir, tk_root, errors):
    app = babblory.BabbloryApp(tk_root)
    userfile(workdir, "texts.json").unlink()
    app.random_button.invoke()
    assert errors == [("エラー", "保存されたテキストがありません")]
