"""The atomic writer on the user's own kind of file, through the library
writer (every user file goes through the same rewrite): a symbolic link into
another folder has its target rewritten and stays a link; a hard-linked,
read-only or dangling file is refused with a Japanese message and left as it
is; a file's mode is kept; a dangling user file at start-up is reported and
not replaced. And the lock beside a user file: two processes writing the
library and the settings at once lose nothing. A rewrite, traced in a child
under strace, syncs the temporary file before renaming it over the user
file, and the folder after."""
import json
import os
import re
import shutil
import subprocess
import sys

import pytest

import babblory
from file_rights import run_without_file_rights
from reliability_support import run_together
from _babblory_common_hooks import library as writer


def entry(text, star=3):
    return {"text": text, "initial": "あ", "vowel": "a", "last_vowel": "a", "star": star}


def dump(data):
    return json.dumps(data, ensure_ascii=False, indent=2)


A, B = entry("あい"), entry("かき")


def temporaries(folder):
    return [name for name in os.listdir(folder) if ".tmp-" in name]


def test_a_symbolic_link_has_its_target_rewritten_and_stays_a_link(tmp_path):
    synced, userfile = tmp_path / "synced", tmp_path / "userfile"
    synced.mkdir()
    userfile.mkdir()
    target = synced / "texts.json"
    target.write_text(dump([A]), encoding="utf-8")
    link = userfile / "texts.json"
    link.symlink_to(os.path.join("..", "synced", "texts.json"))      # relative, as users make them
    assert writer.apply(str(link), [("append", [B])])[0] == "written"
    assert link.is_symlink() and os.readlink(link) == os.path.join("..", "synced", "texts.json")
    assert target.read_text(encoding="utf-8") == dump([A, B])
    assert temporaries(synced) == [] and temporaries(userfile) == []
    # a link to a link is followed to the end
    second = userfile / "second.json"
    second.symlink_to(link)
    writer.apply(str(second), [("delete", 0, A)])
    assert second.is_symlink() and link.is_symlink() and json.loads(target.read_text(encoding="utf-8")) == [B]


@pytest.mark.parametrize(
    "make, error",
    [
        pytest.param(lambda p: os.link(p, p.parent / "other.json"), "texts.json はハードリンクされたファイルのため書き換えません", id="hard-link"),
        pytest.param(lambda p: (p.unlink(), p.symlink_to(p.parent / "gone.json")),
                     "texts.json のリンク先のファイルが見つかりません", id="dangling-link"),
    ],
)
def test_a_file_shared_or_pointing_nowhere_is_refused_and_left(tmp_path, make, error):
    path = tmp_path / "texts.json"
    path.write_text(dump([A]), encoding="utf-8")
    make(path)
    before = os.readlink(path) if path.is_symlink() else path.read_bytes()
    with pytest.raises(OSError, match=error) as raised:
        writer.apply(str(path), [("append", [B])])
    assert str(path) in str(raised.value)
    assert (os.readlink(path) if path.is_symlink() else path.read_bytes()) == before
    assert not (tmp_path / "gone.json").exists()
    if (tmp_path / "other.json").exists():
        assert os.stat(path).st_nlink == 2 and (tmp_path / "other.json").read_bytes() == before
    assert temporaries(tmp_path) == []


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o664, 0o606])
def test_the_file_mode_is_kept(tmp_path, mode):
    path = tmp_path / "texts.json"
    path.write_text(dump([A]), encoding="utf-8")
    path.chmod(mode)
    old_mask = os.umask(0o077)        # the mode is the file's, not the umask's
    try:
        writer.apply(str(path), [("append", [B])])
    finally:
        os.umask(old_mask)
    assert path.stat().st_mode & 0o7777 == mode
    assert json.loads(path.read_text(encoding="utf-8")) == [A, B]


def test_a_read_only_file_is_refused_without_root_rights(tmp_path):
    """Renaming over a 0444 file needs only the folder's write right; the
    writer refuses it anyway, and a link to it too."""
    (tmp_path / "texts.json").write_text(dump([A]), encoding="utf-8")
    (tmp_path / "texts.json").chmod(0o444)
    (tmp_path / "link.json").symlink_to("texts.json")
    code = (
        "from _babblory_common_hooks import library as writer\n"
        "for name in ['texts.json', 'link.json']:\n"
        "    try:\n"
        "        writer.apply(name, [('append', ['x'])])\n"
        "    except PermissionError as e:\n"
        "        print('refused:', e)\n"
    )
    lines = run_without_file_rights(code, tmp_path)
    assert lines == [f"refused: [Errno 13] {name} は書き込む権限がないため保存できません: '{name}'"
                     for name in ("texts.json", "link.json")]
    assert (tmp_path / "texts.json").read_text(encoding="utf-8") == dump([A])
    assert (tmp_path / "texts.json").stat().st_mode & 0o777 == 0o444
    assert temporaries(tmp_path) == []


@pytest.mark.parametrize("name", ["texts.json", "split_chars.txt", "replacements.txt"])
def test_a_dangling_user_file_is_reported_at_start_not_replaced(workdir, tk_root, capsys, name):
    link = workdir / "userfile" / name
    link.symlink_to(workdir / "elsewhere" / name)
    babblory.BabbloryApp(tk_root)
    assert link.is_symlink() and not (workdir / "elsewhere").exists()
    assert os.path.join("userfile", name) in capsys.readouterr().out


def test_a_read_only_split_chars_file_does_not_stop_the_start(workdir):
    """Its comment lines would be added; the refusal is reported and the
    application starts with the file as it was."""
    path = workdir / "userfile" / "split_chars.txt"
    path.write_text("、\n。", encoding="utf-8")
    path.chmod(0o444)
    code = (
        "import tkinter, babblory\n"
        "root = tkinter.Tk(); root.withdraw()\n"
        "app = babblory.BabbloryApp(root)\n"
        "print('started', app.split_chars_file)\n"
    )
    lines = run_without_file_rights(code, workdir)
    assert any("split_chars.txt は書き込む権限がないため保存できません" in line for line in lines), lines
    assert lines[-1] == "started " + os.path.join("userfile", "split_chars.txt")
    assert path.read_text(encoding="utf-8") == "、\n。"


# ---- two processes ------------------------------------------------------------------

WRITER_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "file_lock_child.py")


def test_two_processes_writing_the_library_and_settings_lose_nothing(workdir):
    """Two children, started together, each add lines, rate the other's and
    its own, save presets and window sizes: every one of them is in the
    files at the end."""
    rounds = 150
    (workdir / "userfile" / "texts.json").write_text(dump([entry(f"元{i}") for i in range(50)]), encoding="utf-8")
    run_together(WRITER_CHILD, workdir, rounds)
    texts = json.loads((workdir / "userfile" / "texts.json").read_text(encoding="utf-8"))
    by_text = {e["text"]: e for e in texts}
    assert len(by_text) == len(texts) == 50 + 2 * rounds
    for name in ("甲", "乙"):
        for i in range(rounds):
            # each line was rated by its own writer once: star 5 - (i % 5)
            assert by_text[f"{name}{i}"]["star"] == i % 5, (name, i)
    # the base lines: 甲 rated the even ones, 乙 the odd ones
    assert [by_text[f"元{i}"]["star"] for i in range(50)] == [0 if i % 2 == 0 else 5 for i in range(50)]
    settings = json.loads((workdir / "userfile" / "settings.json").read_text(encoding="utf-8"))
    assert set(settings["presets"]) == {f"{name}{i}" for name in ("甲", "乙") for i in range(rounds) if i % 3 == 0}
    assert set(settings["window_geometry"]) == {f"{name}{i}" for name in ("甲", "乙") for i in range(rounds) if i % 3 == 1}


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
def test_a_rewrite_syncs_the_temporary_before_the_rename_and_the_folder_after(tmp_path):
    folder = os.path.realpath(tmp_path)
    target = os.path.join(folder, "texts.json")
    with open(target, "w", encoding="utf-8") as f:
        f.write(dump([entry("あ")]))
    trace = os.path.join(folder, "trace.txt")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    code = "import sys; from _babblory_common_hooks import library as w; w.apply(sys.argv[1], [('append', ['x'])])"
    subprocess.run(["strace", "-f", "-y", "-qq", "-o", trace, "-e", "trace=fsync,rename,renameat,renameat2",
                    sys.executable, "-c", code, target], env=env, check=True, timeout=120)
    with open(trace, encoding="utf-8") as f:
        calls = [line.split(None, 1)[1] if line[0].isdigit() else line for line in f.read().splitlines()]
    # fsync(4</folder/.texts.json.tmp-...>) = 0, rename("….tmp-…", "…texts.json") = 0, fsync(5</folder>) = 0
    synced = [i for i, c in enumerate(calls) if re.match(r"fsync\(\d+<" + re.escape(folder) + r"/\.texts\.json\.tmp[^>]*>\) += 0", c)]
    renamed = [i for i, c in enumerate(calls) if re.match(r"rename(at2?)?\(.*\.texts\.json\.tmp[^\"]*\", .*\"[^\"]*texts\.json\".* = 0$", c)]
    folder_synced = [i for i, c in enumerate(calls) if re.match(r"fsync\(\d+<" + re.escape(folder) + r">\) += 0", c)]
    assert len(renamed) == 1, calls
    assert synced and synced[-1] < renamed[0], calls
    assert folder_synced and folder_synced[-1] > renamed[0], calls
    with open(target, encoding="utf-8") as f:
        assert json.load(f) == [entry("あ"), "x"]
