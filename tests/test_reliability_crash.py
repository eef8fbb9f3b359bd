"""Crash safety of the user files: a child process (reliability_crash_child.py)
builds the real main window and saves, round after round, through every
writer (add-lines window, list window star, edit dialog and delete, line
button window re-rating, bulk replacement, the similarity review window's
skip list, settings, replacement rules); it is killed with SIGKILL at seeded
random moments 100 times and restarted.
After each kill and at the end every user file reads back (the JSON files
through json.load, the text files nothing rewrites byte for byte), every
line that was in the library before the kills is still there unchanged and
in order, the rest are the child's own scratch lines, the skip list keeps
the group it held before and holds groups of texts only, at most one
temporary file per user file is left by a killed writer, and none is left
once a writer has run to its end."""
import collections
import json
import os
import random
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

CHILD = Path(__file__).with_name("reliability_crash_child.py")
KILLS = 100
SEED = 20240611
START_TIMEOUT = 30.0
AHEAD = 3
ROUND = "DASEKBCPT"    # the writers of one round in order (see reliability_crash_child.WRITERS)

LIBRARY = [
    {"text": "あさひ", "initial": "あ", "vowel": "a", "last_vowel": "i", "star": 3},
    {"text": "かわら", "initial": "か", "vowel": "a", "last_vowel": "a", "star": 5},
    "はだかのもじ",
    {"text": "さくら", "initial": "さ", "vowel": "a", "last_vowel": "a", "star": 0},
    {"text": "ほしなし", "initial": "ほ"},
    {"text": "たいよう", "initial": "た", "vowel": "a", "last_vowel": "u", "star": "2"},
    {"text": "＃主人公A＃の家", "initial": None, "vowel": None, "last_vowel": "", "star": 1},
    {"text": "なみ", "initial": "な", "vowel": "a", "last_vowel": "i", "star": 4, "memo": "extra key"},
]
SKIP_LIST = [["あさひ", "あさび"]]
RULES = "# 置換設定ファイル\n# 形式: 元文字,置換文字\n＃主人公A＃,タロウ,1\nあ,ア,1,50\n"
USER_FILES = {"texts.json", "settings.json", "replacements.txt", "split_chars.txt", "texts_similarity_skip.json"}


class Child:
    """One child process with its progress pipe."""

    def __init__(self, workdir, run, rounds=0):
        read_fd, write_fd = os.pipe()
        self.out = open(workdir / f"child-{run}.out", "w+")
        self.err = open(workdir / f"child-{run}.err", "w+")
        self.proc = subprocess.Popen(
            [sys.executable, str(CHILD), str(workdir), "--run", str(run), "--progress-fd", str(write_fd),
             "--rounds", str(rounds)],
            stdin=subprocess.PIPE, stdout=self.out, stderr=self.err, pass_fds=(write_fd,), env=os.environ.copy(),
        )
        os.close(write_fd)
        self.fd = read_fd
        self.progress = ""
        self.arrived = []            # (letter, time it was read)

    def read(self, timeout):
        """Progress letters that arrived within `timeout` (None: none came;
        "": the child closed its end)."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return None
        chunk = os.read(self.fd, 4096).decode()
        self.progress += chunk
        self.arrived += [(letter, time.monotonic()) for letter in chunk]
        return chunk

    def wait_for(self, letter):
        deadline = time.monotonic() + START_TIMEOUT
        while letter not in self.progress:
            chunk = self.read(max(0.0, deadline - time.monotonic()))
            assert chunk, f"no {letter!r} from the child: {self.report()}"

    def go(self):
        """Lets a child that has opened its windows start writing."""
        self.wait_for("w")
        self.proc.stdin.write(b"g")
        self.proc.stdin.close()
        self.wait_for("g")

    def writes(self):
        return self.progress.split("g", 1)[1] if "g" in self.progress else ""

    def durations(self):
        """Each writer's time in the child's second round: from the end of
        the write before it to the end of its own."""
        letters = [(letter, t) for letter, t in self.arrived if letter not in "wg"]
        second = letters[len(ROUND) - 1:]            # the first round had nothing to delete
        assert "".join(letter for letter, _ in second) == ROUND, self.report()
        return {letter: t - before for (_, before), (letter, t) in zip(letters[len(ROUND) - 2:], second)}

    def kill_within(self, sequence, writer, duration, rng):
        """Kills the child at a random moment of `writer`'s part of the
        first round (`sequence`: the writers in their order)."""
        at = sequence.index(writer)
        before = sequence[at - 1] if at else "g"
        self.wait_for(before)
        (reached,) = [t for letter, t in self.arrived if letter == before][:1]
        deadline = reached + rng.uniform(0, duration)
        while (left := deadline - time.monotonic()) > 0 and self.read(left) != "":
            pass
        rc = self.kill()
        assert rc == -signal.SIGKILL, f"the child ended before the kill: {self.report()}"

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        rc = self.proc.wait()
        while self.read(0):
            pass
        self.close()
        return rc

    def finish(self):
        while self.read(START_TIMEOUT):
            pass
        rc = self.proc.wait(timeout=START_TIMEOUT)
        self.close()
        assert rc == 0, f"the child failed: {self.report()}"

    def close(self):
        os.close(self.fd)
        self.out.flush()
        self.err.flush()

    def report(self):
        self.err.seek(0)
        self.out.seek(0)
        return f"progress {self.progress!r}, stdout {self.out.read()!r}, stderr {self.err.read()!r}"


def temporaries(userfile):
    return sorted(p.name for p in userfile.iterdir() if ".tmp-" in p.name)


def check_files(userfile, fixed):
    """Every user file reads back; the original lines are all there, in order."""
    texts = json.loads((userfile / "texts.json").read_bytes().decode("utf-8"))
    assert isinstance(texts, list)
    originals = [e for e in texts if not (isinstance(e, dict) and str(e.get("text", "")).startswith("わ"))]
    assert originals == LIBRARY
    for e in texts:
        if e not in LIBRARY:
            assert set(e) == {"text", "initial", "vowel", "last_vowel", "star"} and ("甲" in e["text"] or "乙" in e["text"])
    assert isinstance(json.loads((userfile / "settings.json").read_bytes().decode("utf-8")), dict)
    skip = json.loads((userfile / "texts_similarity_skip.json").read_bytes().decode("utf-8"))
    assert SKIP_LIST[0] in skip and all(isinstance(t, str) for group in skip for t in group)
    for name, raw in fixed.items():
        assert (userfile / name).read_bytes() == raw, name
    left = temporaries(userfile)
    bases = [name.split(".tmp-")[0] for name in left]
    assert len(bases) == len(set(bases)), f"temporaries pile up: {left}"
    # besides the user files, only the lock files their writers share
    assert {name for name in os.listdir(userfile) if name not in left} <= USER_FILES | {n + ".lock" for n in USER_FILES}
    return len(texts), left, len(texts) > len(LIBRARY)


@pytest.fixture
def spawn(tmp_path):
    """Starts children in tmp_path; those still running at the end are killed."""
    started = []

    def start(run, rounds=0):
        started.append(Child(tmp_path, run, rounds))
        return started[-1]

    yield start
    for child in started:
        if child.proc.poll() is None:
            child.proc.kill()
            child.proc.wait()
        child.out.close()
        child.err.close()


def test_killed_writers_never_lose_or_break_a_user_file(tmp_path, spawn):
    userfile = tmp_path / "userfile"
    userfile.mkdir()
    (userfile / "texts.json").write_text(json.dumps(LIBRARY, ensure_ascii=False, indent=2), encoding="utf-8")
    (userfile / "texts_similarity_skip.json").write_text(json.dumps(SKIP_LIST, ensure_ascii=False), encoding="utf-8")
    (userfile / "replacements.txt").write_text(RULES, encoding="utf-8")

    started = time.monotonic()
    # A few children start ahead, each waiting with its windows open, so
    # that a start costs no time between two kills. The first child runs
    # among them to its end and measures a round as the killed ones meet it.
    waiting = [spawn(run) for run in range(1, 1 + AHEAD)]
    first = spawn(0, rounds=2)
    first.go()
    first.finish()
    durations = first.durations()
    fixed = {name: (userfile / name).read_bytes() for name in ("replacements.txt", "split_chars.txt")}
    assert "あ,ア,1,50" in fixed["replacements.txt"].decode("utf-8")
    _, _, scratch = check_files(userfile, fixed)

    # Each kill falls at a random moment within one writer's part of a
    # round, the writer drawn at random, so that every writer is hit.
    rng = random.Random(SEED)
    writes, aimed, left_behind, biggest = collections.Counter(), collections.Counter(), set(), 0
    for run in range(1, KILLS + 1):
        child = waiting.pop(0)
        if run + AHEAD <= KILLS:
            waiting.append(spawn(run + AHEAD))
        child.go()
        sequence = ROUND if scratch else ROUND[1:]     # nothing to delete: the round starts with the add
        writer = rng.choice(sequence)
        child.kill_within(sequence, writer, durations[writer], rng)
        writes.update(child.writes())
        aimed[writer] += 1
        size, left, scratch = check_files(userfile, fixed)
        biggest = max(biggest, size)
        left_behind.update(left)

    last = spawn(KILLS + 1, rounds=1)
    last.go()
    last.finish()
    check_files(userfile, fixed)
    assert temporaries(userfile) == []
    elapsed = time.monotonic() - started

    print(f"\ncrash loop: {KILLS} kills in {elapsed:.1f} s; kills aimed at each writer {dict(aimed)}; "
          f"writes done {sum(writes.values())} {dict(writes)}; writer times (ms) "
          f"{ {w: round(d * 1000) for w, d in durations.items()} }; largest library {biggest} lines; "
          f"kills that left a temporary {dict(collections.Counter(n.split('.tmp-')[0] for n in left_behind))}")
    assert set(aimed) == set(ROUND)
