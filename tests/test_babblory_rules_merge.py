"""Saving replacement rules while another copy of the application changes
replacements.txt: the merge of a window's rules into the file as it is at
write time (rules another copy added or changed kept, rules the window deleted
gone, rules another copy deleted gone unless the window changed them, the
window's own changes winning, name tags, repeated sources, empty sources,
order, rules sharing a source told apart by the row they were shown in),
the rules window saving over a file changed, deleted or made unreadable
behind it, two running copies adding, deleting and saving rules at once, a
rule one copy deletes while the other shows it, and two copies each acting
on one of several rules with one source."""
import json
import os
import subprocess
import sys

import pytest

import babblory
from babblory import _rules_file as rules_file
from reliability_support import run_together
from rules_window_support import TAGS, RulesWindow, app, rules_path  # noqa: F401

HEADER = "# 置換設定ファイル\n# 形式: 元文字,置換文字,有効(1=ON/0=OFF)\n"


def rules(*custom, tags=None):
    """A rules file as the window writes it: `tags` maps a tag's index to its
    "replacement,flag"; `custom` are whole lines without their line end."""
    tags = tags or {}
    return (HEADER + "".join(f"{t},{tags.get(i, ',0')}\n" for i, t in enumerate(TAGS))
            + "".join(line + "\n" for line in custom))


@pytest.mark.parametrize(
    "read, window, now, written",
    [
        pytest.param(rules(), rules("あ,ア,1,100"), rules("い,イ,1,100"), rules("い,イ,1,100", "あ,ア,1,100"),
                     id="both-added-the-files-first"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,ア,1,100"), rules("あ,ア,1,100", "い,イ,1,100"),
                     rules("あ,ア,1,100", "い,イ,1,100"), id="other-added"),
        pytest.param(rules("あ,ア,1,100", "い,イ,1,100"), rules("い,イ,1,100"), rules("あ,ア,1,100", "い,イ,1,100"),
                     rules("い,イ,1,100"), id="window-deleted"),
        pytest.param(rules("あ,ア,1,100"), rules(), rules("あ,X,0,5"), rules(), id="window-deleted-other-changed"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,ア,1,100"), rules("あ,X,0,5"), rules("あ,X,0,5"),
                     id="other-changed"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,Y,1,100"), rules("あ,X,1,100"), rules("あ,Y,1,100"),
                     id="both-changed-window-wins"),
        pytest.param(rules("あ,ア,1,50"), rules("あ,ア,1,60"), rules("あ,ア,0,50"), rules("あ,ア,1,60"),
                     id="window-changed-probability-only"),
        pytest.param(rules("あ,ア,1,100", "い,イ,1,100"), rules("あ,ア,1,100", "い,イ,1,100"), rules("い,イ,1,100"),
                     rules("い,イ,1,100"), id="untouched-here-deleted-elsewhere"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,Y,1,100"), rules(), rules("あ,Y,1,100"),
                     id="changed-here-deleted-elsewhere"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,ア,0,100"), rules(), rules("あ,ア,0,100"),
                     id="switched-off-here-deleted-elsewhere"),
        pytest.param(rules("あ,1,1,100", "あ,2,1,100"), rules("あ,1,1,100", "あ,2,1,100"), rules("あ,2,1,100"),
                     rules("あ,2,1,100"), id="repeated-source-one-deleted-elsewhere"),
        pytest.param(rules("あ,ア,1,100"), rules("か,ア,1,100"), rules("あ,ア,1,100"), rules("か,ア,1,100"),
                     id="source-edited"),
        pytest.param(rules(), rules("う,ウ,1,100"), rules("い,イ,1,100", "あ,ア,1,100"),
                     rules("い,イ,1,100", "あ,ア,1,100", "う,ウ,1,100"), id="others-before-the-windows-in-file-order"),
        pytest.param(rules("あ,ア,1,100", "か,カ,1,100"), rules("あ,ア,1,100", "さ,サ,1,100", "か,カ,1,100"),
                     rules("あ,ア,1,100", "か,カ,1,100", "た,タ,1,100"),
                     rules("あ,ア,1,100", "さ,サ,1,100", "か,カ,1,100", "た,タ,1,100"), id="added-where-each-side-put-them"),
        pytest.param(rules("あ,1,1,100", "あ,2,1,100"), rules("あ,1,1,100", "あ,2,1,100", "あ,3,1,100"),
                     rules("あ,1,1,100", "あ,X,1,100"), rules("あ,1,1,100", "あ,X,1,100", "あ,3,1,100"),
                     id="repeated-source-by-occurrence"),
        pytest.param(rules(), rules(",空,1,100", "あ,ア,1,100"), rules(",他,1,100"), rules("あ,ア,1,100"),
                     id="empty-sources-never-written"),
        pytest.param(rules(), rules(tags={0: "タロウ,1"}), rules(tags={1: "ケン,1"}),
                     rules(tags={0: "タロウ,1", 1: "ケン,1"}), id="tags-each-side"),
        pytest.param(rules(tags={0: "タロウ,1"}), rules(tags={0: "タロウ,1"}), rules(tags={0: "ジロウ,0"}),
                     rules(tags={0: "ジロウ,0"}), id="tag-other-changed"),
        pytest.param(rules(tags={0: "タロウ,1"}), rules(tags={0: "サブロウ,1"}), rules(tags={0: "ジロウ,0"}),
                     rules(tags={0: "サブロウ,1"}), id="tag-both-changed-window-wins"),
        pytest.param(rules(tags={0: "タロウ,1"}), rules(tags={0: "タロウ,1"}), "", rules(tags={0: "タロウ,1"}),
                     id="tag-gone-from-the-file"),
        pytest.param(rules("あ,ア,1,100"), rules("あ,ア,1,100"), "# 他\nあ,ア,1\nい,イ\n  う,ウ,0,٥٠\r\n",
                     rules("あ,ア,1,100", "い,イ,1,100", "う,ウ,0,50"), id="other-lines-in-the-window-form"),
    ],
)
def test_merge(read, window, now, written):
    assert rules_file.merge(read, window, now) == written


# Rules that share a source (one source, several targets): each copy acts on
# one of them; neither undoes the other.
A12 = rules("A,1,1,100", "A,2,1,100")
A123 = rules("A,1,1,100", "A,2,1,100", "A,3,1,100")


@pytest.mark.parametrize(
    "read, window, now, written",
    [
        pytest.param(A12, rules("A,2,1,100"), rules("A,1,1,100"), rules(), id="each-deletes-one"),
        pytest.param(A12, rules("A,2,1,100"), rules("A,1,1,100", "A,3,1,100"), rules("A,3,1,100"),
                     id="deleted-here-the-other-changed-there"),
        pytest.param(A12, rules("A,1,1,100", "A,3,1,100"), rules("A,2,1,100"), rules("A,3,1,100"),
                     id="changed-here-the-other-deleted-there"),
        pytest.param(rules(), rules("A,y,1,100"), rules("A,x,1,100"), rules("A,x,1,100", "A,y,1,100"),
                     id="both-added-one-source"),
        pytest.param(A123, rules("A,1,1,100", "A,3,1,100"), rules("A,1,1,100", "A,2,1,100", "A,4,1,100"),
                     rules("A,1,1,100", "A,4,1,100"), id="three-middle-deleted-here-last-changed-there"),
        pytest.param(A123, rules("A,5,1,100", "A,2,1,100", "A,3,1,100"), rules("A,1,1,100", "A,3,1,100"),
                     rules("A,5,1,100", "A,3,1,100"), id="three-first-changed-here-middle-deleted-there"),
        pytest.param(A123, rules("A,2,1,100", "A,3,1,100"), rules("A,1,1,100", "A,2,1,100"), rules("A,2,1,100"),
                     id="three-first-deleted-here-last-deleted-there"),
        pytest.param(A123, rules("A,1,1,100", "A,6,1,100", "A,3,1,100"), rules("A,1,1,100", "A,5,0,10", "A,3,1,100"),
                     rules("A,1,1,100", "A,6,1,100", "A,3,1,100"), id="three-middle-changed-on-both-sides-window-wins"),
        pytest.param(A123, A123, rules("A,1,1,100", "A,5,0,10", "A,3,1,100"),
                     rules("A,1,1,100", "A,5,0,10", "A,3,1,100"), id="three-middle-changed-there"),
        pytest.param(A123, rules("A,1,1,100", "A,2,1,100", "A,3,1,100", "A,w,1,100"),
                     rules("A,1,1,100", "A,2,1,100", "A,3,1,100", "A,f,1,100"),
                     rules("A,1,1,100", "A,2,1,100", "A,3,1,100", "A,f,1,100", "A,w,1,100"), id="three-both-added"),
        pytest.param(A12, rules("A,1,1,100", "A,2,1,100", "B,1,1,100"), rules("A,1,1,100", "B,2,1,100", "A,2,1,100"),
                     rules("A,1,1,100", "B,2,1,100", "A,2,1,100", "B,1,1,100"), id="other-sources-between"),
    ],
)
def test_merge_of_rules_sharing_a_source(read, window, now, written):
    assert rules_file.merge(read, window, now) == written


@pytest.mark.parametrize("origins, written", [
    pytest.param([0], rules("A,1,1,100"), id="second-deleted-here"),
    pytest.param([1], rules("A,2,1,100"), id="first-deleted-here"),
])
def test_equal_rules_are_told_apart_by_the_row_they_were_shown_in(origins, written):
    """Two equal rules; the window deleted one, another copy changed the
    second: only the row the window kept decides what stays."""
    read = rules("A,1,1,100", "A,1,1,100")
    assert rules_file.merge(read, rules("A,1,1,100"), rules("A,1,1,100", "A,2,1,100"), origins=origins) == written


def test_a_large_rules_file_merges_every_change():
    """Thousands of rules, no two alike: a change on each side far apart,
    found without comparing every pair."""
    many = [f"r{i},{i},1,100" for i in range(6000)]
    window = many[:10] + ["r10,X,1,100"] + many[11:]
    now = many[:5000] + many[5001:] + ["new,N,1,100"]
    assert rules_file.merge(rules(*many), rules(*window), rules(*now)) == rules(
        *(many[:10] + ["r10,X,1,100"] + many[11:5000] + many[5001:] + ["new,N,1,100"]))


@pytest.mark.parametrize(
    "text, parsed",
    [
        pytest.param("\ufeff# c\nあ,ア,1,050\n", [("あ", "ア", True, 50)], id="bom-and-leading-zeros"),
        pytest.param("あ,ア,0,-0\nい\nう,ウ,1,+7,8\n", [("あ", "ア", False, 0), ("い", "", True, 100),
                                                   ("う", "ウ", True, 100)], id="sign-missing-and-extra-fields"),
        pytest.param("か,カ,1,1_0\nき,キ,1,99999999999999999999\nく,ク,1,50%\n",
                     [("か", "カ", True, 10), ("き", "キ", True, 99999999999999999999), ("く", "ク", True, 100)],
                     id="int-semantics"),
    ],
)
def test_parse_reads_as_the_engine_reads(tmp_path, text, parsed):
    assert rules_file.parse(text) == parsed
    path = tmp_path / "r.txt"
    path.write_text(text, encoding="utf-8", newline="")
    engine = babblory.PhraseMill(str(tmp_path / "t.json"), str(tmp_path / "s.txt"), str(path))
    assert engine.load_all_replacements() == parsed


# ---- the window saving over a changed file -------------------------------------------------


def test_a_rule_another_copy_added_survives_a_generation_and_the_close(app, workdir):
    rules_path(workdir).write_text(rules("う,ウ,1,100", "え,エ,1,100"), encoding="utf-8")
    app.open_replacements_window()
    w = RulesWindow(app)
    w.add_rule("あ", "ア")                                   # this copy adds あ→ア
    w.delete_rule("う")                                      # and deletes う
    other = rules("う,ウ,1,100", "え,エ,1,100", "い,イ,1,100")   # the other copy has added い→イ meanwhile
    rules_path(workdir).write_text(other, encoding="utf-8")
    app._replacement_save_func()                            # "文章生成"
    assert rules_path(workdir).read_text(encoding="utf-8") == rules("え,エ,1,100", "い,イ,1,100", "あ,ア,1,100")
    rules_path(workdir).write_text(rules("え,エ,0,10", "い,イ,1,100", "あ,ア,1,100", "お,オ,1,100"), encoding="utf-8")
    w.close()
    assert rules_path(workdir).read_text(encoding="utf-8") == rules(
        "え,エ,0,10", "い,イ,1,100", "あ,ア,1,100", "お,オ,1,100")


@pytest.mark.parametrize("behind, asked", [
    pytest.param(lambda path: path.unlink(), [], id="deleted"),
    pytest.param(lambda path: path.write_bytes("あ,ア,1,100\n".encode("cp932")), ["askyesno"], id="made-unreadable"),
])
def test_a_file_gone_behind_the_window_gets_every_rule_it_shows(app, workdir, boxes, behind, asked):
    rules_path(workdir).write_text(rules("あ,ア,1,100", "い,イ,1,100", tags={0: "タロウ,1"}), encoding="utf-8")
    app.open_replacements_window()
    w = RulesWindow(app)
    w.add_rule("う", "ウ")
    behind(rules_path(workdir))
    w.close()                                               # the user agrees to replace an unreadable file
    assert [kind for kind, _, _ in boxes] == asked
    assert rules_path(workdir).read_text(encoding="utf-8") == rules(
        "あ,ア,1,100", "い,イ,1,100", "う,ウ,1,100", tags={0: "タロウ,1"})


# ---- two running copies ---------------------------------------------------------------------

CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rules_window_child.py")


def test_two_copies_saving_rules_at_once_lose_none(workdir):
    rounds = 120
    (workdir / "userfile" / "texts.json").write_text("[]", encoding="utf-8")
    (workdir / "userfile" / "split_chars.txt").write_text("# s\n、\n", encoding="utf-8")
    rules_path(workdir).write_text(rules("元,モト,1,100"), encoding="utf-8")
    names = ("甲", "乙")
    run_together(CHILD, workdir, rounds, names, timeout=120)
    found = rules_file.parse(rules_path(workdir).read_text(encoding="utf-8"))
    custom = sorted((source, to) for source, to, _, _ in found if source not in TAGS)
    deleted = {i - 2 for i in range(rounds) if i % 4 == 3}
    expected = [("元", "モト")] + [(f"{n}{i}", str(i)) for n in names for i in range(rounds) if i not in deleted]
    assert custom == sorted(expected)
    tags = {source: to for source, to, _, _ in found if source in TAGS}
    assert tags[TAGS[0]] == f"甲{rounds - 1}" and tags[TAGS[1]] == f"乙{rounds - 1}"


class Copy:
    """A running copy of the application with its rules window driven step by
    step (rules_window_child.py in its "steps" mode)."""

    def __init__(self, workdir):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
        self.proc = subprocess.Popen([sys.executable, CHILD, "steps"], cwd=workdir, env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, encoding="utf-8")

    def ready(self):
        line = self.proc.stdout.readline()
        assert line == "ready\n", self.proc.stderr.read() if not line else line

    def do(self, action):
        """The user's action; returns the rules the open window shows (None
        when closed) and asserts that no message box came up."""
        self.proc.stdin.write(action + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        assert line, self.proc.stderr.read()
        reply = json.loads(line)
        assert reply["boxes"] == [], (action, reply["boxes"])
        return reply["rules"]

    def end(self):
        _, err = self.proc.communicate(timeout=60)
        assert self.proc.returncode == 0, err


@pytest.fixture
def copies(workdir):
    started = []
    try:
        started += [Copy(workdir), Copy(workdir)]
        for copy in started:
            copy.ready()
        yield started
    finally:
        for copy in started:
            if copy.proc.poll() is None:
                copy.proc.kill()
                copy.proc.wait()


@pytest.mark.parametrize("closing", [("A", "B"), ("B", "A")], ids=["deleting-copy-closes-first", "showing-copy-closes-first"])
def test_a_rule_deleted_in_one_copy_stays_deleted(workdir, copies, closing):
    a, b = copies
    a.do("open")
    a.do("add です っす")
    assert a.do("close") is None
    assert "です,っす,1,100\n" in rules_path(workdir).read_text(encoding="utf-8")
    assert b.do("open") == [["です", "っす"]]
    a.do("open")
    assert a.do("delete です") == []
    for name in closing:                                   # B never touches the rule
        assert {"A": a, "B": b}[name].do("close") is None
    a.end()
    b.end()
    assert rules_path(workdir).read_text(encoding="utf-8") == rules()


@pytest.mark.parametrize("closing", [("A", "B"), ("B", "A")], ids=["first-copy-closes-first", "second-copy-closes-first"])
@pytest.mark.parametrize("start, a_does, b_does, written", [
    pytest.param(A12, "delete A 1", "delete A 2", [], id="each-deletes-one"),
    pytest.param(A12, "delete A 1", "set A 2 3", [("A", "3")], id="one-deletes-the-other-changes"),
    pytest.param(rules(), "add A x", "add A y", [("A", "x"), ("A", "y")], id="both-add"),
])
def test_two_copies_acting_on_rules_of_one_source(workdir, copies, closing, start, a_does, b_does, written):
    rules_path(workdir).write_text(start, encoding="utf-8")
    a, b = copies
    a.do("open")
    b.do("open")
    a.do(a_does)
    b.do(b_does)
    for name in closing:
        assert {"A": a, "B": b}[name].do("close") is None
    a.end()
    b.end()
    found = rules_file.parse(rules_path(workdir).read_text(encoding="utf-8"))
    assert sorted((source, to) for source, to, _, _ in found if source not in TAGS) == written
