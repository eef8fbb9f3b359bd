"""Library lines as users keep them, for the benchmarks: short spoken
Japanese sentences, words joined by particles and endings ("きょうはそらが
きれいだね", "ねこがまどからそとをみているよ"), written as texts.json entries.

    lines(n, rng)               n texts
    entries(texts, rng, stars)  library entries of those texts
    write_library(path, n, rng, stars=(3, 4, 5)) -> the texts written
"""
import json

NOUNS = [
    "きょう", "あした", "そら", "あめ", "かぜ", "ねこ", "いぬ", "ともだち", "せんせい", "がっこう", "でんしゃ",
    "おかし", "ごはん", "はな", "うみ", "やま", "まち", "へや", "まど", "そと", "ゆめ", "こえ", "うた", "ほし",
    "つき", "みち", "えき", "みせ", "ほん", "しごと", "やすみ", "なつ", "ふゆ", "はる", "あき", "けさ", "よる",
    "ひかり", "おと", "こころ", "きもち", "ことば", "てがみ", "しゃしん", "コーヒー", "ケーキ", "ゲーム",
    "メール", "テレビ", "カメラ", "公園", "映画", "電話", "時間", "天気", "部屋", "仕事", "駅前", "夕方",
]
VERBS = [
    "いく", "くる", "みる", "たべる", "のむ", "はしる", "あるく", "まつ", "よぶ", "わらう", "なく", "うたう",
    "おどる", "ねむる", "おきる", "かえる", "あそぶ", "はなす", "きく", "よむ", "かく", "つくる", "さがす",
    "ひかる", "ふる", "さく", "とぶ", "まわる", "とまる", "ひらく",
]
ADJECTIVES = ["きれい", "しずか", "げんき", "すてき", "ひま", "たいへん", "だいじょうぶ", "へん", "ふしぎ", "らく"]
I_ADJECTIVES = ["あつい", "さむい", "たのしい", "うれしい", "ながい", "ちいさい", "おおきい", "はやい", "おいしい", "ねむい"]
ADVERBS = ["とても", "すこし", "もっと", "ずっと", "ちょっと", "たぶん", "やっぱり", "いつも", "もう", "まだ"]
PARTICLES = ["は", "が", "を", "に", "で", "と", "から", "まで", "へ", "も", "の"]
ENDINGS = ["よ", "ね", "よね", "な", "かな", "の", "だよ", "です", "ですね", "でしょ", "じゃん", "わ", "ぞ", ""]
VERB_FORMS = [("る", ["るよ", "ったね", "りたい", "ってる", "ろう", "らない"]), ("う", ["うよ", "ったね", "いたい", "ってる", "おう", "わない"]),
              ("く", ["くよ", "いたね", "きたい", "いてる", "こう", "かない"]), ("む", ["むよ", "んだね", "みたい", "んでる", "もう", "まない"]),
              ("つ", ["つよ", "ったね", "ちたい", "ってる", "とう", "たない"]), ("ぶ", ["ぶよ", "んだね", "びたい", "んでる", "ぼう", "ばない"]),
              ("す", ["すよ", "したね", "したい", "してる", "そう", "さない"])]

VOWEL_OF = {}
for vowel, row in zip("aiueo", ["あかさたなはまやらわがざだばぱ", "いきしちにひみりぎじぢびぴ", "うくすつぬふむゆるぐずづぶぷ",
                                 "えけせてねへめれげぜでべぺ", "おこそとのほもよろをごぞどぼぽ"]):
    for kana in row:
        VOWEL_OF[kana] = vowel


def verb(rng):
    word = rng.choice(VERBS)
    for stem_end, forms in VERB_FORMS:
        if word.endswith(stem_end):
            return word[: -len(stem_end)] + rng.choice(forms)
    return word


def phrase(rng):
    """A noun and its particle."""
    return rng.choice(NOUNS) + rng.choice(PARTICLES)


def line(rng):
    shape = rng.randrange(5)
    if shape == 0:
        return phrase(rng) + verb(rng)
    if shape == 1:
        return phrase(rng) + phrase(rng) + verb(rng)
    if shape == 2:
        return rng.choice(NOUNS) + "は" + rng.choice(ADVERBS) + rng.choice(ADJECTIVES) + "だ" + rng.choice(ENDINGS)
    if shape == 3:
        return rng.choice(NOUNS) + "が" + rng.choice(I_ADJECTIVES) + rng.choice(ENDINGS)
    return rng.choice(ADVERBS) + phrase(rng) + verb(rng) + rng.choice(["", "の", "から", "けど"])


def lines(n, rng):
    return [line(rng) for _ in range(n)]


def entries(texts, rng, stars=(3, 4, 5)):
    """Entries as the add window writes them; the rating drawn from `stars`."""
    out = []
    for text in texts:
        head = text[0]
        initial = head if "ぁ" <= head <= "ゖ" else None
        out.append({"text": text, "initial": initial, "vowel": VOWEL_OF.get(head) if initial else None,
                    "last_vowel": "", "star": rng.choice(stars)})
    return out


def write_library(path, n, rng, stars=(3, 4, 5)):
    texts = lines(n, rng)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(entries(texts, rng, stars), f, ensure_ascii=False, indent=2)
    return texts
