"""Generation cost over the line library, next to reading the library.

For libraries of 1,000 to 1,000,000 realistic spoken lines
(bench/japanese_lines.py) this times
  (a) one full generation in library mode with every step switched on, from
      a library file unchanged since the last generation,
  (b) the same generation right after the library file changed (the engine
      reads and parses it again), and
  (c) a bare json.load of the same file in plain Python,
and prints the ratios (a)/(c) and (b)/(c) for each size (median of several
runs). Goal: both at most 0.5 from 10,000 entries on.

Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_generate.py)
"""
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

import phrase_mill
from japanese_lines import write_library
from report import record

SIZES = (1_000, 10_000, 100_000, 1_000_000)
GOAL = 0.5  # at 10,000 entries and above


# Every step on: voiced-mark removal, replacement in the words and in the whole
# text, word length limit, mid-word insertion, voiced marks in the words,
# random character types, trailing vowels with boost, replacement and small っ,
# first-kana repetition, separators drawn per gap.
SETTINGS = dict(
    min_val=3, max_val=7, separator="、", sep_min=1, sep_max=3, vowel_min=1, vowel_max=4,
    char_type="katakana", vowel_char_type="random", repeat_probability=40, repeat_separator="、",
    small_vowel_probability=30, complete_random=True, word_random=False, skip_non_kana=True,
    separator_space_on_zero=True, input_text="", input_mode="random", word_length_limit=10, vowel_last_boost=200,
    replacement_enabled=True, replacement_pre_enabled=True, replacement_full_enabled=True,
    dakuten_probability=20, dakuten_mode="単語のみ", dakuten_type="偽濁点を含む", vowel_replace_char="ー",
    vowel_replace_probability=30, vowel_tsu_add_probability=30, separator_probability=70,
    separator_add_space=True, predakuten_removal_probability=30, predakuten_removal_mode="文字判定",
    predakuten_removal_type="両方", char_random_probability=50, vowel_random_probability=50,
    nakawari_vowel_prob=20, nakawari_douon_prob=20, nakawari_small_prob=30, nakawari_katakana_prob=30,
    nakawari_tsu_prob=20, nakawari_kigou_prob=20, nakawari_kigou_char="♪", nakawari_limit_min=0,
    nakawari_limit_max=3, vowel_skip_tsu=True,
)


def median_time(fn, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    with tempfile.TemporaryDirectory() as folder:
        texts = os.path.join(folder, "texts.json")
        split = os.path.join(folder, "split_chars.txt")
        rules = os.path.join(folder, "replacements.txt")
        with open(split, "w", encoding="utf-8") as f:
            f.write("# split characters\n、\n。\n")
        with open(rules, "w", encoding="utf-8") as f:
            f.write("# rules\nか,が,1,30\nさ,ざ,1,30\n＃主人公A＃,たろう\n")
        mill = phrase_mill.PhraseMill(texts, split, rules)

        def load():
            with open(texts, "r", encoding="utf-8") as f:
                return json.load(f)

        def generate():
            mill.json_file = texts
            return mill.generate_babblory(**SETTINGS)

        def generate_changed():
            # Each call from the other of two files holding the same lines:
            # the engine reads and parses the library as after a change.
            mill.json_file = other[0] = copy if other[0] == texts else texts
            return mill.generate_babblory(**SETTINGS)

        copy = os.path.join(folder, "texts-copy.json")
        other = [texts]
        print(f"{'entries':>8}  {'file':>9}  {'json.load':>10}  {'generate':>10}  {'ratio':>6}  "
              f"{'after a change':>14}  {'ratio':>6}")
        for n in SIZES:
            write_library(texts, n)
            shutil.copyfile(texts, copy)
            runs = 41 if n <= 10_000 else 11 if n <= 100_000 else 3
            generate()  # warm the analyser and the file cache
            load()
            generate_changed()
            t_gen = median_time(generate, runs)
            t_load = median_time(load, runs)
            t_changed = median_time(generate_changed, runs)
            size_kb = os.path.getsize(texts) / 1024
            print(f"{n:>8}  {size_kb:>7.0f}KB  {t_load * 1000:>8.2f}ms  {t_gen * 1000:>8.2f}ms  {t_gen / t_load:>6.2f}  "
                  f"{t_changed * 1000:>12.2f}ms  {t_changed / t_load:>6.2f}")
            record("generation / json.load", f"{n:,} entries", t_gen / t_load, f"<= {GOAL} at 10,000+")
            record("generation after a library change / json.load", f"{n:,} entries", t_changed / t_load,
                   f"<= {GOAL} at 10,000+")
    return 0


if __name__ == "__main__":
    sys.exit(main())
