"""Realistic Japanese library lines for benchmarks: nouns, verbs and
adjectives joined by particles and sentence endings ("ねこがそらをみている",
"あしたはうみにいきたいな"), with the reading fields and a rating, as the add
window stores them."""
import json
import random

NOUNS = ["ねこ", "いぬ", "そら", "うみ", "やま", "かわ", "はな", "あめ", "ゆき", "かぜ", "ともだち", "せんせい", "がっこう",
         "でんしゃ", "おかし", "ごはん", "ほし", "つき", "まち", "みち", "こころ", "ゆめ", "ひかり", "おんがく", "本", "空",
         "海", "時間", "世界", "約束", "季節", "電話", "写真", "手紙"]
VERBS = ["みている", "はしった", "まっている", "わらった", "ないている", "うたう", "たべた", "のんだ", "かいた", "よんでいる",
         "あるいた", "とんでいく", "ねむっている", "さがしている", "おもいだした", "まもりたい", "いきたい", "かえりたい"]
ADJECTIVES = ["あかい", "しろい", "おおきな", "ちいさな", "あたらしい", "なつかしい", "さみしい", "やさしい", "つめたい", "あたたかい"]
PARTICLES = ["が", "を", "に", "で", "と", "へ", "から", "まで", "の", "は", "も"]
ENDINGS = ["", "よ", "ね", "な", "かな", "のに", "けど", "から", "んだ", "でしょう", "みたい", "だった"]
VOWEL_OF = {c: v for v, row in zip("aiueo", ["あかさたなはまやらわがざだばぱ", "いきしちにひみりぎじぢびぴ",
                                              "うくすつぬふむゆるぐずづぶぷ", "えけせてねへめれげぜでべぺ",
                                              "おこそとのほもよろをごぞどぼぽ"]) for c in row}


def line(rng):
    words = []
    for _ in range(rng.randint(1, 3)):
        if rng.random() < 0.4:
            words.append(rng.choice(ADJECTIVES))
        words.append(rng.choice(NOUNS) + rng.choice(PARTICLES))
    words.append(rng.choice(VERBS) + rng.choice(ENDINGS))
    return "".join(words)


def entry(rng, stars=(0, 1, 2, 3, 4, 5)):
    text = line(rng)
    return {"text": text, "initial": text[0], "vowel": VOWEL_OF.get(text[0]),
            "last_vowel": VOWEL_OF.get(text[-1], ""), "star": rng.choice(stars)}


def library(n, seed=1234, stars=(0, 1, 2, 3, 4, 5)):
    rng = random.Random(seed)
    return [entry(rng, stars) for _ in range(n)]


def write_library(path, n, seed=1234, stars=(0, 1, 2, 3, 4, 5)):
    """Writes a library of `n` lines (ratings drawn from `stars`) as the
    application stores it; returns its texts."""
    entries = library(n, seed, stars)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, indent=2)
    return [e["text"] for e in entries]
