"""Realistic library lines for the benchmarks: short spoken Japanese lines
made of words joined by particles and endings ("猫が窓辺で眠るよね"), each
with its reading's initial, first and last vowel and a rating, in the form
texts.json holds them.

    entries(n, rng)            -> [{"text", "initial", "vowel", "last_vowel", "star"}, ...]
    write_library(path, n, rng) -> the texts, after writing texts.json as the app does
"""
import json

# (written form, reading)
NOUNS = [
    ("猫", "ねこ"), ("犬", "いぬ"), ("空", "そら"), ("海", "うみ"), ("窓辺", "まどべ"), ("朝", "あさ"),
    ("夜", "よる"), ("電車", "でんしゃ"), ("駅", "えき"), ("先生", "せんせい"), ("友達", "ともだち"),
    ("お弁当", "おべんとう"), ("雨", "あめ"), ("花火", "はなび"), ("桜", "さくら"), ("部屋", "へや"),
    ("からあげ", "からあげ"), ("コーヒー", "こーひー"), ("宿題", "しゅくだい"), ("公園", "こうえん"),
    ("月", "つき"), ("風", "かぜ"), ("手紙", "てがみ"), ("ラーメン", "らーめん"), ("私", "わたし"),
]
VERBS = [
    ("眠る", "ねむる"), ("走った", "はしった"), ("食べたい", "たべたい"), ("見に行こう", "みにいこう"),
    ("待ってる", "まってる"), ("笑った", "わらった"), ("光る", "ひかる"), ("降ってきた", "ふってきた"),
    ("忘れちゃった", "わすれちゃった"), ("聞こえる", "きこえる"), ("遊ぼう", "あそぼう"), ("読んだ", "よんだ"),
]
ADJECTIVES = [
    ("きれいな", "きれいな"), ("小さな", "ちいさな"), ("眠い", "ねむい"), ("静かな", "しずかな"),
    ("あたたかい", "あたたかい"), ("赤い", "あかい"), ("不思議な", "ふしぎな"),
]
PARTICLES = ["が", "を", "に", "で", "と", "は", "も", "の", "から", "まで"]
ENDINGS = ["", "よ", "ね", "よね", "かな", "な", "ぞ", "わ", "のに", "でしょ", "じゃん", "！", "？", "…"]

VOWELS = {}
for vowel, kana in zip("aiueo", ("あかさたなはまやらわがざだばぱゃ", "いきしちにひみりぎじぢびぴ", "うくすつぬふむゆるぐずづぶぷゅ",
                                  "えけせてねへめれげぜでべぺ", "おこそとのほもよろをごぞどぼぽょ")):
    for k in kana:
        VOWELS[k] = vowel


def vowel_of(reading, last=False):
    """The vowel of the reading's first (or last) kana that has one."""
    for k in reversed(reading) if last else reading:
        if k in VOWELS:
            return VOWELS[k]
    return ""


def line(rng):
    """One line as (text, reading)."""
    parts = []
    for _ in range(rng.choice((1, 1, 2, 2, 3))):
        if rng.random() < 0.3:
            parts.append(rng.choice(ADJECTIVES))
        parts.append(rng.choice(NOUNS))
        particle = rng.choice(PARTICLES)
        parts.append((particle, particle))
    parts.append(rng.choice(VERBS))
    ending = rng.choice(ENDINGS)
    parts.append((ending, ending))
    return "".join(p[0] for p in parts), "".join(p[1] for p in parts)


def entries(n, rng):
    out = []
    for _ in range(n):
        text, reading = line(rng)
        out.append({"text": text, "initial": reading[0], "vowel": vowel_of(reading),
                    "last_vowel": vowel_of(reading, last=True), "star": rng.randint(0, 5)})
    return out


def write_library(path, n, rng):
    data = entries(n, rng)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=2)
    return [e["text"] for e in data]
