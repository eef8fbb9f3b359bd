"""Helpers for the engine tests: an engine over files in a temporary folder,
scripted draws of the process-wide random module, and the probes that show
each keyword of generate_babblory reaching the step that uses it (also run
from the main window's widgets)."""
import inspect
import json
import random
from typing import NamedTuple

import pytest


class Mill:
    """Writes the three data files and builds a PhraseMill over them."""

    def __init__(self, folder):
        self.folder = folder
        self.texts = folder / "texts.json"
        self.split = folder / "split_chars.txt"
        self.rules = folder / "replacements.txt"

    def engine(self):
        import phrase_mill

        return phrase_mill.PhraseMill(str(self.texts), str(self.split), str(self.rules))

    def library(self, entries):
        self.texts.write_text(json.dumps(entries, ensure_ascii=False), encoding="utf-8")
        return self

    def separators(self, text):
        self.split.write_bytes(text.encode("utf-8"))
        return self

    def replacements(self, text):
        self.rules.write_bytes(text.encode("utf-8"))
        return self


class Script:
    """Replaces random.randint / random.choice / random.choices. Each takes
    its answers from a queue (a callable answer gets the call's arguments),
    randint calls with scripted bounds from their own queue first; when a
    queue is empty the real function answers. Every call is logged as
    (name, args)."""

    def __init__(self, monkeypatch):
        self.calls = []
        self.queues = {"randint": [], "choice": [], "choices": []}
        self.keyed = {}
        real = {name: getattr(random, name) for name in self.queues}

        def make(name):
            def fake(*args, **kwargs):
                self.calls.append((name, args, kwargs))
                q = (name == "randint" and self.keyed.get((name, args))) or self.queues[name]
                if q:
                    answer = q.pop(0)
                    return answer(*args, **kwargs) if callable(answer) else answer
                return real[name](*args, **kwargs)

            return fake

        for name in self.queues:
            monkeypatch.setattr(random, name, make(name))

    def randint(self, *values):
        self.queues["randint"].extend(values)
        return self

    def randint_for(self, bounds, *values):
        """Answers for randint calls with exactly these bounds only."""
        self.keyed.setdefault(("randint", tuple(bounds)), []).extend(values)
        return self

    def choice(self, *values):
        self.queues["choice"].extend(values)
        return self

    def choices(self, *values):
        self.queues["choices"].extend(values)
        return self

    def names(self):
        return [c[0] for c in self.calls]

    def of(self, name):
        return [c for c in self.calls if c[0] == name]


@pytest.fixture
def files(tmp_path):
    return Mill(tmp_path)


@pytest.fixture
def script(monkeypatch):
    return Script(monkeypatch)


def engine_parameters():
    """The parameter names of generate_babblory, after self."""
    import phrase_mill

    return list(inspect.signature(phrase_mill.PhraseMill.generate_babblory).parameters)[1:]


# ---- a probe of every keyword of generate_babblory --------------------------------------
#
# Each probe sets the keywords it probes to values no other keyword holds
# (a flag: on in one probe, off in its twin) and says what shows that the
# step using each of them saw exactly that value. A probability p is shown
# by a draw of p that succeeds and a draw of p + 1 that fails (in one
# generation or in two probes). A keyword read from the place of another
# one, or two keywords swapped, then gives another text, other changed
# steps or other bounds. The engine tests pass the keywords themselves; the
# main window's tests set its widgets to them.

def engine_defaults():
    """{keyword: default} of generate_babblory, in its order (inspect's
    `empty` for a keyword the caller must give)."""
    import phrase_mill

    parameters = inspect.signature(phrase_mill.PhraseMill.generate_babblory).parameters
    return {name: p.default for name, p in list(parameters.items())[1:]}


# Every keyword at a value that changes nothing in one word: the engine's own
# default, and these where it has none or where it changes a word (a
# keyword added to the engine takes its default: the value that leaves a
# word as it is).
STILL_GIVEN = dict(
    min_val=1, max_val=1, separator="", sep_min=1, sep_max=1, vowel_min=0, vowel_max=0, char_type="original",
    vowel_char_type="hiragana", repeat_probability=0, repeat_separator="", input_text="ね", input_mode="sequential",
    replacement_pre_enabled=False,
)
STILL = {**engine_defaults(), **STILL_GIVEN}

# The one replacement rule of the probes.
PROBE_RULES = "ね,ネ\n"


class Probe(NamedTuple):
    """`probed`: the keywords this probe shows, set in `settings` (the
    changes from STILL). `draws`: the answers of randint(1, 100) in order,
    the last one again and again. What the generation gives: its text, the
    steps 1 to 12 whose text changed, and the bounds of every other randint
    call (each answered with its lower bound)."""

    probed: tuple
    settings: dict
    draws: tuple
    text: str
    changed: list
    bounds: list

    def all_settings(self):
        return {**STILL, **self.settings}


def probe(id, probed, settings, draws, text, changed, bounds=()):
    return pytest.param(Probe(tuple(probed.split()), settings, tuple(draws), text, changed, list(bounds)), id=id)


KANA = dict(input_text="か", vowel_min=1, vowel_max=1)   # one vowel after one kana
TWO = dict(input_text="ね、こ")                           # two words, one gap
NAKAWARI = dict(input_text="かね")
REPLACED = dict(TWO, separator="ね")                     # the rule's source in a word and in the text only

PROBES = [
    # words
    probe("word-count", "min_val max_val", dict(input_mode="random", min_val=3, max_val=4), [100], "ねねね", [10],
          [(3, 4), (1, 1), (1, 1)]),
    probe("sequential-input", "input_mode input_text", TWO, [100], "ねこ", [10], [(1, 1)]),
    probe("word-length", "word_length_limit", dict(input_text="ねこです", word_length_limit=2), [100], "ねこ", [3]),
    # separators
    probe("separator-count", "separator sep_min sep_max", dict(TWO, separator="＊", sep_min=2, sep_max=3), [100],
          "ね＊＊こ", [10], [(2, 3)]),
    probe("separator-drawn", "separator_probability", dict(TWO, separator="＊", separator_probability=43), [43],
          "ね＊こ", [10], [(1, 1)]),
    probe("separator-not-drawn", "separator_probability", dict(TWO, separator="＊", separator_probability=43), [44],
          "ねこ", [10]),
    probe("space-on-zero", "separator_space_on_zero",
          dict(TWO, separator_probability=0, separator_space_on_zero=True), [1], "ね こ", [10]),
    probe("no-space-on-zero", "separator_space_on_zero", dict(TWO, separator_probability=0), [1], "ねこ", [10]),
    probe("space-after", "separator_add_space", dict(TWO, separator="＊", separator_add_space=True), [100],
          "ね＊ こ", [10], [(1, 1)]),
    probe("no-space-after", "separator_add_space", dict(TWO, separator="＊"), [100], "ね＊こ", [10], [(1, 1)]),
    # first-kana repetition
    probe("repeat-drawn", "repeat_probability repeat_separator",
          dict(repeat_probability=23, repeat_separator="〜"), [23], "ね〜ね", [9]),
    probe("repeat-not-drawn", "repeat_probability", dict(repeat_probability=23, repeat_separator="〜"), [24], "ね",
          []),
    # voiced marks removed first
    probe("removal-drawn", "predakuten_removal_probability", dict(input_text="が", predakuten_removal_probability=27),
          [27], "か", [1]),
    probe("removal-not-drawn", "predakuten_removal_probability",
          dict(input_text="が", predakuten_removal_probability=27), [28], "が", []),
    probe("removal-per-word", "predakuten_removal_mode", dict(input_text="がが", predakuten_removal_probability=27),
          [27, 28], "かか", [1]),
    probe("removal-per-mark", "predakuten_removal_mode",
          dict(input_text="がが", predakuten_removal_probability=27, predakuten_removal_mode="1文字ずつ判定"),
          [27, 28], "かが", [1]),
    probe("removal-of-marks", "predakuten_removal_type",
          dict(input_text="がか゛", predakuten_removal_probability=27, predakuten_removal_type="偽濁点"),
          [27], "がか", [1]),
    probe("removal-of-voiced-kana", "predakuten_removal_type",
          dict(input_text="がか゛", predakuten_removal_probability=27, predakuten_removal_type="正濁点"),
          [27], "かか゛", [1]),
    # replacements
    probe("replacement-in-words", "replacement_enabled replacement_pre_enabled replacement_full_enabled",
          dict(REPLACED, replacement_enabled=True, replacement_pre_enabled=True), [100], "ネねこ", [2, 10],
          [(1, 1)]),
    probe("replacement-in-text", "replacement_enabled replacement_pre_enabled replacement_full_enabled",
          dict(REPLACED, replacement_enabled=True, replacement_full_enabled=True), [100], "ネネこ", [10, 11],
          [(1, 1)]),
    probe("replacement-off", "replacement_enabled",
          dict(REPLACED, replacement_pre_enabled=True, replacement_full_enabled=True), [100], "ねねこ", [10],
          [(1, 1)]),
    # mid-word insertion
    probe("nakawari-vowel-drawn", "nakawari_vowel_prob", dict(NAKAWARI, nakawari_vowel_prob=33), [33], "かあね",
          [4]),
    probe("nakawari-vowel-not-drawn", "nakawari_vowel_prob", dict(NAKAWARI, nakawari_vowel_prob=33), [34], "かね",
          []),
    probe("nakawari-same-drawn", "nakawari_douon_prob", dict(NAKAWARI, nakawari_douon_prob=34), [34], "かかね",
          [4]),
    probe("nakawari-same-not-drawn", "nakawari_douon_prob", dict(NAKAWARI, nakawari_douon_prob=34), [35], "かね",
          []),
    probe("nakawari-tsu-drawn", "nakawari_tsu_prob", dict(NAKAWARI, nakawari_tsu_prob=36), [36], "かっね", [4]),
    probe("nakawari-tsu-not-drawn", "nakawari_tsu_prob", dict(NAKAWARI, nakawari_tsu_prob=36), [37], "かね", []),
    probe("nakawari-symbol-drawn", "nakawari_kigou_prob nakawari_kigou_char",
          dict(NAKAWARI, nakawari_kigou_prob=38, nakawari_kigou_char="＃"), [38], "か＃ね", [4]),
    probe("nakawari-symbol-not-drawn", "nakawari_kigou_prob",
          dict(NAKAWARI, nakawari_kigou_prob=38, nakawari_kigou_char="＃"), [39], "かね", []),
    probe("nakawari-small", "nakawari_small_prob", dict(NAKAWARI, nakawari_vowel_prob=100, nakawari_small_prob=39),
          [39], "かぁね", [4]),
    probe("nakawari-not-small", "nakawari_small_prob",
          dict(NAKAWARI, nakawari_vowel_prob=100, nakawari_small_prob=39), [40], "かあね", [4]),
    probe("nakawari-katakana", "nakawari_katakana_prob",
          dict(NAKAWARI, nakawari_vowel_prob=100, nakawari_katakana_prob=41), [41], "かアね", [4]),
    probe("nakawari-not-katakana", "nakawari_katakana_prob",
          dict(NAKAWARI, nakawari_vowel_prob=100, nakawari_katakana_prob=41), [42], "かあね", [4]),
    probe("nakawari-limit", "nakawari_limit_min nakawari_limit_max",
          dict(input_text="かかかかかかね", nakawari_vowel_prob=100, nakawari_limit_min=5, nakawari_limit_max=10),
          [100], "かあかあかあかあかあかね", [4], [(5, 10)]),
    # voiced marks added
    probe("dakuten-in-words", "dakuten_probability dakuten_mode dakuten_type",
          dict(input_text="かあ", dakuten_probability=29), [29], "があ゛", [5]),
    probe("dakuten-not-drawn", "dakuten_probability", dict(input_text="かあ", dakuten_probability=29), [30], "かあ",
          []),
    probe("dakuten-in-text", "dakuten_mode", dict(input_text="かあ", dakuten_probability=29, dakuten_mode="全体"),
          [29], "があ゛", [12]),
    probe("dakuten-voiced-kana-only", "dakuten_type",
          dict(input_text="かあ", dakuten_probability=29, dakuten_type="正濁点"), [29], "があ", [5]),
    # character type
    probe("katakana", "char_type", dict(input_text="ねこ", char_type="katakana"), [100], "ネコ", [6]),
    probe("random-per-character", "complete_random char_random_probability",
          dict(input_text="ねこ", char_type="complete_random", complete_random=True, char_random_probability=31),
          [31, 32], "ネこ", [6]),
    probe("random-per-word", "word_random char_random_probability",
          dict(input_text="ねこ", char_type="word_random", word_random=True, char_random_probability=31),
          [31, 32], "ネコ", [6]),
    probe("random-per-word-not-drawn", "char_random_probability",
          dict(input_text="ねこ", char_type="word_random", word_random=True, char_random_probability=31),
          [32], "ねこ", []),
    # trailing vowels
    probe("vowel-count", "vowel_min vowel_max", dict(input_text="か", vowel_min=3, vowel_max=4), [100], "かあああ",
          [7], [(3, 4)]),
    probe("vowel-katakana", "vowel_char_type", dict(KANA, vowel_char_type="katakana"), [100], "かア", [7], [(1, 1)]),
    probe("vowel-small", "small_vowel_probability", dict(KANA, small_vowel_probability=24), [24], "かぁ", [7],
          [(1, 1)]),
    probe("vowel-not-small", "small_vowel_probability", dict(KANA, small_vowel_probability=24), [25], "かあ", [7],
          [(1, 1)]),
    probe("vowel-random-katakana", "vowel_random_probability",
          dict(KANA, vowel_char_type="random", vowel_random_probability=22), [22], "かア", [7], [(1, 1)]),
    probe("vowel-random-hiragana", "vowel_random_probability",
          dict(KANA, vowel_char_type="random", vowel_random_probability=22), [23], "かあ", [7], [(1, 1)]),
    probe("vowel-after-non-kana-skipped", "skip_non_kana", dict(KANA, input_text="か！", skip_non_kana=True), [100],
          "かあ！", [7], [(1, 1)]),
    probe("vowel-after-non-kana-not-skipped", "skip_non_kana", dict(KANA, input_text="か！"), [100], "か！", []),
    probe("vowel-before-tsu", "vowel_skip_tsu", dict(KANA, input_text="かっ", vowel_skip_tsu=True), [100], "かあっ",
          [7], [(1, 1)]),
    probe("vowel-not-before-tsu", "vowel_skip_tsu", dict(KANA, input_text="かっ"), [100], "かっ", []),
    probe("vowel-replaced", "vowel_replace_char vowel_replace_probability",
          dict(KANA, vowel_replace_char="＠", vowel_replace_probability=26), [26], "か＠", [7, 8], [(1, 1)]),
    probe("vowel-not-replaced", "vowel_replace_probability",
          dict(KANA, vowel_replace_char="＠", vowel_replace_probability=26), [27], "かあ", [7], [(1, 1)]),
    probe("tsu-added", "vowel_tsu_add_probability", dict(input_text="か", vowel_tsu_add_probability=28), [28],
          "かっ", [8]),
    probe("tsu-not-added", "vowel_tsu_add_probability", dict(input_text="か", vowel_tsu_add_probability=28), [29],
          "か", []),
    probe("last-word-boost", "vowel_last_boost",
          dict(input_text="か、さ", vowel_min=2, vowel_max=2, vowel_last_boost=250), [100], "かああさあああああ",
          [7, 8, 10], [(2, 2), (2, 2), (1, 1)]),
]


def script_probe(draws, probe):
    """Scripts `draws` (the conftest fixture) for a probe: randint(1, 100)
    answers the probe's draws, any other randint its lower bound, choice the
    first element and sample the first k."""
    answers = list(probe.draws)

    def randint(a, b):
        if (a, b) != (1, 100):
            return a
        return answers.pop(0) if len(answers) > 1 else answers[0]

    draws.always("randint", randint)
    draws.always("choice", lambda seq: seq[0])
    draws.always("sample", lambda population, k: population[:k])


def probe_outcome(result, draws):
    """(text, steps 1 to 12 whose text changed, bounds of the randint calls
    other than (1, 100)) of a generation."""
    text, _, steps = result
    changed = [i for i in range(1, 13) if steps[i]["before"] != steps[i]["after"]]
    return text, changed, [args for args in draws.of("randint") if args != (1, 100)]
