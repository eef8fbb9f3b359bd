"""A user file the application may not read, or that is no file: every box
and console line says in plain Japanese what is wrong with which file (no
right to read it, a folder in its place, the folder gone), never the
system's "[Errno 13] Permission denied: '…'"; an unreadable settings.json
gets the start-up warning whatever the cause. Each case runs the real
application in a child process, with root's rights dropped where file
permissions are the point."""
import json
import os

import pytest

from file_rights import run_child, run_without_file_rights


def user_file(workdir, name):
    return workdir / "userfile" / name


def no_read_right(name):
    def prepare(workdir):
        path = user_file(workdir, name)
        if not path.exists():
            path.write_text("[]" if name.endswith(".json") else "# r\n", encoding="utf-8")
        path.chmod(0)
    return prepare


def folder(name):
    return lambda workdir: user_file(workdir, name).mkdir()


READ = "は読む権限がないため読み込めません"
FOLDER = "はフォルダのため読み込めません"
START_WARNING = "設定ファイル {} を読み込めなかったため、初期設定で起動しました。\n（settings.json {}）\n"


@pytest.mark.parametrize("prepare, run, action, boxes, console", [
    pytest.param(no_read_right("settings.json"), run_without_file_rights, "start",
                 [("showwarning", "警告", START_WARNING.format(os.path.join("userfile", "settings.json"), READ))],
                 ["設定ファイルの読み込みに失敗しました: settings.json " + READ], id="settings-no-right"),
    pytest.param(folder("settings.json"), run_child, "start",
                 [("showwarning", "警告", START_WARNING.format(os.path.join("userfile", "settings.json"), FOLDER))],
                 ["設定ファイルの読み込みに失敗しました: settings.json " + FOLDER], id="settings-folder"),
    pytest.param(no_read_right("replacements.txt"), run_without_file_rights, "rules",
                 [("showerror", "エラー", "置換ルールファイルを読み込めませんでした: replacements.txt " + READ)],
                 ["置換ルールの読み込みに失敗しました: replacements.txt " + READ], id="rules-no-right"),
    pytest.param(folder("replacements.txt"), run_child, "rules",
                 [("showerror", "エラー", "置換ルールファイルを読み込めませんでした: replacements.txt " + FOLDER)],
                 ["置換ルールの読み込みに失敗しました: replacements.txt " + FOLDER], id="rules-folder"),
    pytest.param(no_read_right("texts.json"), run_without_file_rights, "list",
                 [("showerror", "エラー", "texts.json " + READ)], [], id="library-no-right"),
    pytest.param(None, run_child, "preset",
                 [("showerror", "エラー",
                   "保存に失敗しました: settings.json のあるフォルダ userfile が見つからないため保存できません")],
                 [], id="folder-gone"),
])
def test_a_refused_read_says_what_is_wrong_with_which_file(workdir, prepare, run, action, boxes, console):
    if prepare:
        prepare(workdir)
    try:
        [line] = run(f"import read_failure_child; read_failure_child.main({action!r})", workdir)[-1:]
    finally:
        for path in (workdir / "userfile").glob("*") if (workdir / "userfile").exists() else []:
            path.chmod(0o755 if path.is_dir() else 0o644)
    shown = json.loads(line)
    assert len(shown["boxes"]) == len(boxes), shown
    for (kind, title, message), (want_kind, want_title, want) in zip(shown["boxes"], boxes):
        assert (kind, title) == (want_kind, want_title) and want in message, (message, want)
        assert "Errno" not in message
    for want in console:
        assert any(want in printed for printed in shown["console"]), shown["console"]
    assert not any("Errno" in printed for printed in shown["console"]), shown["console"]
