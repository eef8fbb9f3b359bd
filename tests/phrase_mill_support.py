"""Helpers for the engine tests: an engine over files in a temporary folder,
and scripted draws of the process-wide random module."""
import json
import random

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
