"""Similarity checks over the line library, next to reading the library.

(a) Duplicate check: 20 new lines (some already in the library, some one or
    two edits away from a library line, the rest new) against libraries of
    1,000, 10,000 and 100,000 entries with LoreShelf.check_duplicate_and_similar.
(b) Library-wide grouping at 80 % over the lines of 4 characters or more, on
    libraries of 2,000, 10,000 and 50,000 short kana lines (4 to 15
    characters) of which about one in ten is a variant of another line with
    one or two edits, through the grouping core (lore_shelf._similarity).

(c) The library-wide check from its start (parameters given) until its
    progress window shows, on libraries of 10,000 and 100,000 realistic
    Japanese lines (bench/japanese_lines.py), and how long the start holds
    the Tk thread: the library is read and merged on a worker meanwhile.
    Window figures, under a virtual screen when no display is set.

Each is timed against a bare json.load of the same texts.json in plain Python
(median of several runs) and printed with the ratio; for (b) also how much
the time grows from 10,000 to 50,000 entries (all pairs would grow 25-fold).

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_similarity.py)
"""
import json
import os
import random
import statistics
import sys
import tempfile
import time
import timeit

from lore_shelf import LoreShelf, _similarity
from report import record

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))

CHECK_SIZES = (1_000, 10_000, 100_000)
START_SIZES = (10_000, 100_000)
GROUP_SIZES = (2_000, 10_000, 50_000)
NEW_LINES = 20
THRESHOLD = 0.8
MIN_CHARS = 4
KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわんがぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽゃゅょっー"
VOWELS = "aiueo"


def entry(text, rng):
    return {"text": text, "initial": text[0], "vowel": rng.choice(VOWELS), "last_vowel": rng.choice(VOWELS),
            "star": rng.randint(0, 5)}


def line(rng, lo, hi):
    return "".join(rng.choice(KANA) for _ in range(rng.randint(lo, hi)))


def edit(text, rng, edits):
    chars = list(text)
    for _ in range(edits):
        at = rng.randrange(len(chars))
        kind = rng.random()
        if kind < 0.5:
            chars[at] = rng.choice(KANA)
        elif kind < 0.75:
            chars.insert(at, rng.choice(KANA))
        elif len(chars) > 1:
            del chars[at]
    return "".join(chars)


def library_texts(n, rng, lo, hi):
    """n lines, about one in ten a variant (1-2 edits) of an earlier line."""
    texts = []
    for _ in range(n):
        if texts and rng.random() < 0.1:
            texts.append(edit(rng.choice(texts), rng, rng.randint(1, 2)))
        else:
            texts.append(line(rng, lo, hi))
    return texts


def new_lines(texts, rng):
    picked = [rng.choice(texts) for _ in range(NEW_LINES // 4)]
    near = [edit(rng.choice([t for t in texts if len(t) >= 6]), rng, 1) for _ in range(NEW_LINES // 4)]
    fresh = [line(rng, 2, 12) for _ in range(NEW_LINES - len(picked) - len(near))]
    return picked + near + fresh


def median_time(fn, runs):
    return statistics.median(timeit.repeat(fn, number=1, repeat=runs))


def write_library(path, texts, rng):
    with open(path, "w", encoding="utf-8") as f:
        json.dump([entry(t, rng) for t in texts], f, ensure_ascii=False, indent=2)


def bench_check(path, rng):
    shelf = LoreShelf(None)

    def load():
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)

    print("(a) duplicate check of 20 new lines")
    print(f"{'entries':>8}  {'json.load':>10}  {'check':>10}  {'ratio':>6}  {'dup/near/valid':>15}")
    for n in CHECK_SIZES:
        texts = library_texts(n, rng, 2, 12)
        write_library(path, texts, rng)
        words = new_lines(texts, rng)
        data = load()
        valid, dups, near = shelf.check_duplicate_and_similar(words, data)
        runs = 21 if n <= 10_000 else 7
        t_load = median_time(load, runs)
        t_check = median_time(lambda: shelf.check_duplicate_and_similar(words, data), runs)
        counts = f"{len(dups)}/{len(near)}/{len(valid)}"
        print(f"{n:>8}  {t_load * 1000:>8.2f}ms  {t_check * 1000:>8.2f}ms  {t_check / t_load:>6.2f}  {counts:>15}")
        record("duplicate check of 20 / json.load", f"{n:,} entries", t_check / t_load)


def bench_groups(path, rng):
    def load():
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)

    print(f"(b) grouping at {THRESHOLD:.0%}, lines of {MIN_CHARS} characters or more")
    print(f"{'entries':>8}  {'json.load':>10}  {'grouping':>10}  {'ratio':>6}  {'groups':>7}")
    times = {}
    for n in GROUP_SIZES:
        write_library(path, library_texts(n, rng, 4, 15), rng)
        data = load()

        def group():
            texts = [e["text"] for e in data if len(e["text"]) >= MIN_CHARS]
            return _similarity.groups(texts, THRESHOLD)

        found = len(group())
        runs = 11 if n <= 10_000 else 5
        t_load = median_time(load, runs)
        t_group = median_time(group, runs)
        times[n] = t_group
        print(f"{n:>8}  {t_load * 1000:>8.2f}ms  {t_group * 1000:>8.2f}ms  {t_group / t_load:>6.2f}  {found:>7}")
        record("similarity grouping / json.load", f"{n:,} entries", t_group / t_load, "<= 10 at 10,000")
    print(f"grouping time 50,000 / 10,000 entries: {times[50_000] / times[10_000]:.1f}x (all pairs: 25x)")
    record("similarity grouping growth", "50,000 / 10,000", times[50_000] / times[10_000], "far below 25")


def bench_start(folder):
    import shutil
    import tkinter

    from check_support import PROGRESS_TITLE, App, stub_params
    from japanese_lines import write_library as write_lines
    from tk_support import run_until
    from virtual_screen import screen

    path = os.path.join(folder, "texts.json")
    kept = os.path.join(folder, "kept.json")

    def load():
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)

    print("(c) library-wide check: start until its progress window shows")
    print(f"{'entries':>8}  {'json.load':>10}  {'shown':>10}  {'ratio':>6}  {'Tk held':>10}")
    with screen():
        root = tkinter.Tk()
        app = App(root, path)
        shelf = LoreShelf(app)
        for n in START_SIZES:
            write_lines(kept, n)
            shutil.copyfile(kept, path)
            t_load = median_time(load, 5)
            shown, held = [], []
            for _ in range(5):
                shutil.copyfile(kept, path)   # the merge of a run rewrites it
                stub_params(shelf, (MIN_CHARS, THRESHOLD))
                start = time.perf_counter()
                shelf.show_similarity_check_window()
                held.append(time.perf_counter() - start)
                (progress,) = [w for w in root.winfo_children() if isinstance(w, tkinter.Toplevel)
                               and w.title() == PROGRESS_TITLE]
                run_until(root, progress.winfo_ismapped)
                shown.append(time.perf_counter() - start)
                progress.nametowidget("stop").invoke()
                root.update()
            t_shown, t_held = statistics.median(shown), statistics.median(held)
            print(f"{n:>8}  {t_load * 1000:>8.2f}ms  {t_shown * 1000:>8.2f}ms  {t_shown / t_load:>6.2f}  "
                  f"{t_held * 1000:>8.2f}ms")
            record("check start until window shows / json.load", f"{n:,} entries", t_shown / t_load)
        root.destroy()


def main():
    rng = random.Random(20240611)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "texts.json")
        bench_check(path, rng)
        print()
        bench_groups(path, rng)
        print()
        bench_start(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
