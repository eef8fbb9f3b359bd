"""Child process of the two-process test in tests/test_common_library_append_new.py.

Round after round adds, through the library writer's "append unless the text
is there", the line "共<i>" that the other child adds too and the line
"<name><i>" of its own; at the end prints, one per line, the texts it was
told were there already.

    python library_append_child.py NAME ROUNDS

Prints "ready", waits for a line on its standard input, writes, exits 0.
"""
import sys

from _babblory_common_hooks import library as writer

PATH = "userfile/texts.json"


def entry(text):
    return {"text": text, "initial": "あ", "vowel": "a", "last_vowel": "a", "star": 3}


def main():
    name, rounds = sys.argv[1], int(sys.argv[2])
    print("ready", flush=True)
    sys.stdin.readline()
    skipped = []
    for i in range(rounds):
        texts = [f"共{i}", f"{name}{i}"]
        _, left_out = writer.append_new(PATH, [entry(t) for t in texts])
        skipped += [texts[k] for k in left_out]
    for text in skipped:
        print(text)


if __name__ == "__main__":
    main()
