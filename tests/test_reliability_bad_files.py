"""Bad user files: each of texts.json, settings.json, replacements.txt,
split_chars.txt and the similarity skip list is empty, starts with a
byte-order mark, is not UTF-8, holds the wrong JSON type (JSON files), is
nested 100,000 arrays deep (JSON files), is a folder or is a named pipe
(FIFO: opening it for reading would wait for good). For each, the
application starts as launch.py starts it, generates once (direct input
with a placeholder and the replacement on, so that the library, the split
characters and the rules are all read), opens and closes the windows that
read that file (saving in the add-lines and bulk replacement windows, which
read the library when they save; running the similarity check up to its
review window) and is closed as the window manager closes it. Every question is answered "no", as a careful user would. Then:
- nothing raised and no traceback was printed;
- a file that could not be used was reported, in a console line or a box
  that names the file or gives the reason;
- such a file is as it was, byte for byte (a folder still a folder with its
  content), or, where the application replaces it only after keeping it
  aside, an exact copy "<name>.broken..." is next to it;
- an empty or byte-order-marked text file (rules, split characters), and a
  byte-order-marked library, is content the application can read: what it
  says is kept;
- a named pipe is refused unopened and stays a named pipe.
A second unreadable settings file keeps the copy of the first one too."""
import json
import os
import stat

import pytest

import babblory
import line_keys
import phrase_mill
from reliability_support import close_window as close
from check_support import run_check
from reliability_support import new_window
from tk_support import button

LIBRARY = [
    {"text": "あさひ", "initial": "あ", "vowel": "a", "last_vowel": "i", "star": 3},
    {"text": "かわら", "initial": "か", "vowel": "a", "last_vowel": "a", "star": 4},
    "はだかのもじ",
    {"text": "あいうえおか", "initial": "あ", "vowel": "a", "last_vowel": "a", "star": 3},
    {"text": "あいうえおき", "initial": "あ", "vowel": "a", "last_vowel": "i", "star": 3},     # a similar group
]
SETTINGS = {"settings": {"min_words": 2}, "randomizer_config": {}, "window_geometry": {"main": "800x900"},
            "presets": {"いつもの": {"settings": {"min_words": 3}}}}
RULES = "# 置換設定ファイル\n# 形式: 元文字,置換文字\n＃主人公A＃,タロウ,1\nあ,ア,1,50\n"
SPLIT = "# 分割文字\n# コメント\n、\n。\n"
SKIP = [["あさひ", "あさび"]]

HEALTHY = {
    "texts.json": json.dumps(LIBRARY, ensure_ascii=False, indent=2),
    "settings.json": json.dumps(SETTINGS, ensure_ascii=False, indent=2),
    "replacements.txt": RULES,
    "split_chars.txt": SPLIT,
    "texts_similarity_skip.json": json.dumps(SKIP, ensure_ascii=False, indent=2),
}
WRONG_TYPE = {
    "texts.json": '{"text": "あさひ", "star": 3}',
    "settings.json": '[["presets", "いつもの"]]',
    "texts_similarity_skip.json": '{"あさひ": ["あさび"]}',
}
NESTED = "[" * 100_000 + "]" * 100_000
FIFO = b"<named pipe>"


def bad_content(name, kind):
    """The bytes of `name` for `kind`, None for a folder, FIFO for a named pipe."""
    healthy = HEALTHY[name]
    return {
        "empty": b"",
        "bom": b"\xef\xbb\xbf" + healthy.encode("utf-8"),
        "not-utf8": healthy.encode("cp932"),
        "wrong-type": WRONG_TYPE.get(name, "").encode("utf-8"),
        "nested": NESTED.encode("ascii"),
        "folder": None,
        "fifo": FIFO,
    }[kind]


JSON_FILES = ("texts.json", "settings.json", "texts_similarity_skip.json")
KINDS = ("empty", "bom", "not-utf8", "wrong-type", "nested", "folder", "fifo")
CASES = [(name, kind) for name in HEALTHY for kind in KINDS
         if name in JSON_FILES or kind not in ("wrong-type", "nested")]


# ---- what the user does ------------------------------------------------------------------


def generate(app):
    app._input_hide_placeholder()
    app.input_text.insert("1.0", "＄あ、かわら")
    app.replacement_enabled_var.set(True)
    app.show_babblory()


def use_list_window(app, modal):
    close(new_window(app.root, app.lore_shelf.show_text_list_window))


def use_line_buttons(app, modal):
    close(new_window(app.root, lambda: line_keys.show_line_keys_window(app)))


def use_add_window(app, modal):
    """Saves a line the library already has: a readable library gains nothing."""
    win = new_window(app.root, app.lore_shelf.open_add_text_window)
    win.nametowidget("input.text").insert("1.0", "あさひ")
    button(win, "保存").invoke()
    close(win)


def use_bulk_replacement(app, modal):
    """Looks for a text no line has: nothing to replace."""
    win = new_window(app.root, app.lore_shelf.show_replace_window)
    win.nametowidget("custom.row0.source").insert(0, "どこにもない")
    win.nametowidget("custom.row0.replacement").insert(0, "x")
    button(win, "確認").invoke()
    close(win)


def use_delete_last_word(app, modal):
    app.delete_last_word()


def use_similarity_check(app, modal):
    """Runs the check with the parameters dialog's defaults and closes the
    review window, when the check opens one."""
    app.callback_errors = []
    app.root.report_callback_exception = lambda *exc: app.callback_errors.append(exc[1])
    modal.then(lambda dialog: button(dialog, "実行").invoke())
    review = run_check(app.lore_shelf)
    if review is not None:
        close(review.win)


def use_rules_window(app, modal):
    close(new_window(app.root, app.open_replacements_window))


def use_preset_window(app, modal):
    close(new_window(app.root, app.prefs_ledger.open_settings_window))


def use_randomiser(app, modal):
    close(new_window(app.root, lambda: app.knob_shaker.open_window(app)))


READERS = {
    "texts.json": (use_list_window, use_line_buttons, use_add_window, use_bulk_replacement, use_similarity_check),
    "settings.json": (use_preset_window, use_randomiser),
    "replacements.txt": (use_rules_window,),
    "split_chars.txt": (use_add_window, use_delete_last_word),
    "texts_similarity_skip.json": (use_similarity_check,),
}
TEXT_FILES = ("replacements.txt", "split_chars.txt")


# ---- the check ---------------------------------------------------------------------------


def meaning(folder, name):
    """What the engine reads from a text file now: the separators, or the
    rules that do something (the rules window adds disabled empty name-tag
    rows when it saves)."""
    engine = phrase_mill.PhraseMill(str(folder / "texts.json"), str(folder / "split_chars.txt"),
                                    str(folder / "replacements.txt"))
    if name == "split_chars.txt":
        return engine.load_split_chars()
    return sorted(rule for rule in engine.load_all_replacements() if rule[1] or rule[2])


def kept_aside(folder, name, raw):
    """An exact copy of `raw` next to `name` ("<name>.broken", "-2", ...)."""
    return any(p.read_bytes() == raw for p in folder.glob(name + ".broken*") if p.is_file())


def put(folder, name, raw):
    """Writes the healthy user files, then `raw` as `name` (None: a folder,
    FIFO: a named pipe)."""
    for other, text in HEALTHY.items():
        (folder / other).write_text(text, encoding="utf-8")
    target = folder / name
    target.unlink()
    if raw is FIFO:
        os.mkfifo(target)
    elif raw is None:
        target.mkdir()
        (target / "inside.txt").write_text("中身", encoding="utf-8")
    else:
        target.write_bytes(raw)
    return target


def run_the_application(tk_root, modal, name):
    """Start, one generation, the windows that read `name`, the close."""
    app = babblory.BabbloryApp(tk_root)
    generate(app)
    for use in READERS[name]:
        use(app, modal)
    tk_root.tk.call(tk_root.protocol("WM_DELETE_WINDOW"))


# What a report must hold, the file's name aside, for each kind of trouble (one of).
REASONS = {
    "empty": ("Expecting value",),
    "bom": ("BOM",),
    "not-utf8": ("can't decode",),
    "wrong-type": ("形式", "配列"),
    "nested": ("recursion",),
    "folder": ("Is a directory",),
    "fifo": ("通常のファイルではない",),
}
XFAIL = {}


def case(name, kind):
    marks = [pytest.mark.xfail(strict=True, reason=XFAIL[(name, kind)])] if (name, kind) in XFAIL else []
    if kind == "fifo":
        marks.append(pytest.mark.timeout(60))   # a reader that opens the pipe waits for good
    return pytest.param(name, kind, id=f"{name}-{kind}", marks=marks)


@pytest.mark.parametrize("name, kind", [case(n, k) for n, k in CASES])
def test_a_bad_user_file_is_reported_and_never_overwritten(workdir, tk_root, boxes, modal, capfd, name, kind):
    folder = workdir / "userfile"
    raw = bad_content(name, kind)
    target = put(folder, name, raw)
    readable = (name in TEXT_FILES and kind in ("empty", "bom")) or (name, kind) == ("texts.json", "bom")
    boxes.answers = [False] * 50
    if (name, kind) == ("texts.json", "empty"):
        # A blank library is an empty one: the add window asks to confirm
        # its line, and is told no.
        readable = True
        modal.cancel()

    run_the_application(tk_root, modal, name)

    out, err = capfd.readouterr()
    assert "Traceback" not in out + err, err
    said = [line for line in out.splitlines() if line.strip()]
    said += [message for kind_, _, message in boxes if kind_ in ("showerror", "showwarning")]
    if not readable:
        assert any(hint in line for line in said for hint in (name, *REASONS[kind])), f"nothing told: {said}"
    if raw is FIFO:
        assert stat.S_ISFIFO(os.lstat(target).st_mode)
    elif raw is None:
        assert target.is_dir() and [p.name for p in target.iterdir()] == ["inside.txt"]
    elif not readable or name not in TEXT_FILES:
        assert target.read_bytes() == raw or kept_aside(folder, name, raw)
    elif kind == "bom":
        healthy = workdir / "healthy"
        healthy.mkdir()
        put(healthy, name, HEALTHY[name].encode("utf-8"))
        assert meaning(folder, name) == meaning(healthy, name)
        if name == "split_chars.txt":               # starts with its comment lines: nothing to add
            assert target.read_bytes() == raw


def test_a_second_unreadable_settings_file_keeps_the_first_copy_too(workdir, tk_root, boxes, modal):
    folder = workdir / "userfile"
    put(folder, "settings.json", b'{"presets": {"\xe3\x81\x82": ')         # cut short
    earlier = b'{"presets": {"earlier": {"settings": {"min_words": 4}}'      # kept aside once before
    (folder / "settings.json.broken").write_bytes(earlier)
    boxes.answers = [False] * 50
    run_the_application(tk_root, modal, "settings.json")
    assert kept_aside(folder, "settings.json", earlier)
    assert kept_aside(folder, "settings.json", b'{"presets": {"\xe3\x81\x82": ')
