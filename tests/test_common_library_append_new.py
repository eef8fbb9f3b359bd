"""The library writer's "append unless the text is there": the check made on
the file as read under the lock (texts of objects and bare strings, whatever
their escapes or the members around them, texts
earlier in the same write, elements without a text always appended, the
left-out ones named by position), and two processes adding the same lines at
once: each line is in the file once and exactly one of the two was told it
was there."""
import json
import os

import pytest

from reliability_support import run_together

from fakes import entry
from _babblory_common_hooks import library as writer


def dump(data):
    return json.dumps(data, ensure_ascii=False, indent=2)


@pytest.mark.parametrize(
    "before, adding, after, skipped",
    [
        pytest.param([entry("あ")], [entry("い")], [entry("あ"), entry("い")], [], id="new"),
        pytest.param([entry("あ"), entry("い")], [entry("い"), entry("う")], [entry("あ"), entry("い"), entry("う")], [0],
                     id="there-as-object"),
        pytest.param(["い"], [entry("い", 5)], ["い"], [0], id="there-as-bare-string"),
        pytest.param([], ["う", entry("う"), entry("え")], ["う", entry("え")], [1], id="earlier-in-the-same-write"),
        pytest.param([{"star": 2}], [{"star": 2}, {"text": None}], [{"star": 2}, {"star": 2}, {"text": None}], [],
                     id="no-text-always-added"),
        pytest.param([entry("1.5", 1.5)], [entry("1.5")], [entry("1.5", 1.5)], [0], id="python-valued-entry"),
        pytest.param([entry('い"う\\え')], [entry('い"う\\え')], [entry('い"う\\え')], [0], id="there-with-escapes"),
        pytest.param([{"star": 3, "extra": {"text": "い"}}, {"star": 1, "text": "う"}], [entry("い"), entry("う")],
                     [{"star": 3, "extra": {"text": "い"}}, {"star": 1, "text": "う"}, entry("い")], [1],
                     id="text-only-nested-or-last"),
    ],
)
def test_texts_there_at_write_time_are_left_out(tmp_path, before, adding, after, skipped):
    path = tmp_path / "texts.json"
    path.write_text(dump(before), encoding="utf-8")
    written, left_out = writer.append_new(str(path), adding)
    assert (written, left_out) == (after, skipped)
    assert json.loads(path.read_text(encoding="utf-8")) == after


def test_a_plain_append_still_adds_a_text_that_is_there(tmp_path):
    path = tmp_path / "texts.json"
    path.write_text(dump([entry("あ")]), encoding="utf-8")
    assert writer.apply(str(path), [("append", [entry("あ")]), ("append_new", [entry("あ")])]) == (
        "written", [entry("あ"), entry("あ")])


CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "library_append_child.py")


def test_two_processes_adding_the_same_lines_write_each_once(workdir):
    rounds = 300
    path = workdir / "userfile" / "texts.json"
    path.write_text("[]", encoding="utf-8")
    names = ("甲", "乙")
    told = [line for out in run_together(CHILD, workdir, rounds, names, timeout=120) for line in out.splitlines()]
    texts = [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))]
    expected = {f"共{i}" for i in range(rounds)} | {f"{n}{i}" for n in names for i in range(rounds)}
    assert sorted(texts) == sorted(expected)             # every line, each once
    assert sorted(told) == sorted(f"共{i}" for i in range(rounds))   # one of the two was told, never both
