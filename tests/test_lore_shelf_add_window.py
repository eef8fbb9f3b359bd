"""The add-lines window "セリフ追加" with the real engine and analyser:
opening and closing (geometry under "text_add", every window, Tcl command and
variable released, also after both confirmations), the
three split modes, the two input warnings, the three save paths with their
labels and the coloured box, entries written by the engine with their keys in
order at the end of the library, reload_callback (after the write, before the
box and the label change), the window closed while a confirmation is open
(nothing written), exact duplicates never added (typed twice, made by edits
in the confirmation dialog, or added to the file from outside meanwhile, also
by another running copy while the dialog is open or between the window's
read and its write, where the writer's own check finds it; a one-character
line of the library found before the dialog), a line another window added before
the write, entries whose text is null or a
number (never matching, written back unchanged), each entry's text found
whatever its layout and neighbours, the library parsed at most once per save
(not at all when this process read or wrote it and it is unchanged; again when
another program changed it), the words sorted anew against a library
changed during the confirmation (each word analysed once), verdicts equal to
those of the check over the whole library (few words and many, texts stored
as they are and with escapes), and the failures: a library that
cannot be read or used, an analyser error and a failed write (error box,
nothing written, the typed lines kept), also with the window closed while the
error box is shown or by the reload. An error raised inside a Tk callback
fails any test."""
import contextlib
import gc
import json
import os
import random
import sys
import tkinter
import weakref

import pytest

import babblory
from _babblory_common_hooks import library as writer
from fakes import FakePrefs
from reliability_support import run_together
from tk_support import assert_leaves_nothing_behind, button, pooled_rows, toplevels, widgets

LIBRARY = ["おはようございます", "こんにちは", "ありがとうございました"]
MODES = ["分割文字設定で区切る", "分割文字設定を無視する", "分割なし/あり両方取り込む"]


@pytest.fixture
def app(workdir, tk_root):
    """The real main window; an error raised inside a Tk callback (a handler
    of the window or of its dialog) fails the test."""
    app = babblory.BabbloryApp(tk_root)
    app.prefs_ledger = FakePrefs()
    errors = []
    tk_root.report_callback_exception = lambda *exc: errors.append(exc[1])
    yield app
    assert errors == []


def library_path(workdir):
    return workdir / "userfile" / "texts.json"


def write_library(app, workdir, elements):
    """texts.json as the application writes it; plain texts become engine entries."""
    data = [app.text_gen.create_word_entry(e) if isinstance(e, str) else e for e in elements]
    library_path(workdir).write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")
    return data


def library_texts(workdir):
    return [e["text"] if isinstance(e, dict) else e for e in json.loads(library_path(workdir).read_text("utf-8"))]


class AddWindow:
    def __init__(self, app, reload_callback=None):
        before = set(map(str, toplevels(app.root)))
        if reload_callback is None:
            app.lore_shelf.open_add_text_window()
        else:
            app.lore_shelf.open_add_text_window(reload_callback)
        (self.win,) = [w for w in toplevels(app.root) if str(w) not in before]
        self.win.update()
        self.text = self.win.nametowidget("input.text")
        self.result = self.win.nametowidget("result")
        (self.menu,) = widgets(self.win.nametowidget("mode"), tkinter.OptionMenu)

    def type(self, text):
        self.text.delete("1.0", "end")
        self.text.insert("1.0", text)

    def mode(self, name):
        self.menu["menu"].invoke(MODES.index(name))

    def save(self, text=None):
        if text is not None:
            self.type(text)
        button(self.win, "保存").invoke()

    def box(self):
        return self.text.get("1.0", "end-1c")

    def box_lines(self, tag):
        ranges = self.text.tag_ranges(tag)
        return [self.text.get(a, b) for a, b in zip(ranges[::2], ranges[1::2])]

    def lines_in(self, colour):
        """The box's text runs drawn in `colour`, by the tags that carry it."""
        tags = [t for t in self.text.tag_names() if str(self.text.tag_cget(t, "foreground")) == colour]
        return [line for t in tags for line in self.box_lines(t)]

    def label(self):
        return self.result.cget("text"), str(self.result.cget("foreground"))


def row_entries(dialog):
    return [row.nametowidget("entry") for row in pooled_rows(dialog.nametowidget("list.rows_box.rows")).values()]


def rows(dialog):
    return [entry.get() for entry in row_entries(dialog)]


def agree(seen=None, edit=None):
    """A dialog handler: records the dialog's title and rows, applies `edit`
    to the row Entries, then presses "はい"."""

    def act(dialog):
        if seen is not None:
            seen.append((dialog.title(), rows(dialog)))
        if edit is not None:
            edit(row_entries(dialog))
        button(dialog, "はい").invoke()

    return act


def set_entry(entry, text):
    entry.delete(0, "end")
    entry.insert(0, text)


# ---- opening, closing -------------------------------------------------------------


def test_opening_builds_the_window_and_closing_saves_its_size(app, boxes):
    w = AddWindow(app)
    assert w.win.title() == "セリフ追加"
    assert w.win.master is app.root
    assert app.prefs_ledger.asked == [("text_add", "650x620")]
    assert w.menu.cget("text") == "分割文字設定で区切る"
    assert [w.menu["menu"].entrycget(i, "label") for i in range(3)] == MODES
    assert w.label()[0] == ""
    assert [b.cget("text") for b in widgets(w.win, tkinter.Button)] == ["保存", "閉じる"]
    button(w.win, "閉じる").invoke()
    assert not w.win.winfo_exists()
    w2 = AddWindow(app)
    app.root.tk.call(w2.win.protocol("WM_DELETE_WINDOW"))
    assert not w2.win.winfo_exists()
    assert app.prefs_ledger.sizes == ["text_add", "text_add"]
    assert boxes == []


def test_each_opening_is_a_window_of_its_own(app):
    a, b = AddWindow(app), AddWindow(app)
    assert a.win is not b.win and a.win.winfo_exists() and b.win.winfo_exists()


def test_a_failing_size_save_still_closes(app, capsys):
    def broken(name, window):
        raise OSError("disk full")

    app.prefs_ledger.save_window_size = broken
    w = AddWindow(app)
    button(w.win, "閉じる").invoke()
    assert not w.win.winfo_exists()
    assert "disk full" in capsys.readouterr().out


def test_opening_saving_and_closing_releases_every_window(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    refs = weakref.WeakSet()
    for i in range(4):
        w = AddWindow(app)
        modal.then(lambda d: (refs.add(d), button(d, "はい").invoke()))
        w.save(f"新しい{i}\nこんにちは")
        refs.add(w.win)
        button(w.win, "閉じる").invoke()
        del w
    gc.collect()
    assert len(refs) == 0
    refcount = sys.getrefcount(app.lore_shelf)
    for _ in range(3):
        button(AddWindow(app).win, "閉じる").invoke()
    gc.collect()
    after = sys.getrefcount(app.lore_shelf)
    assert after == refcount


def test_windows_saved_through_both_confirmations_leave_nothing_behind(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    app.root.update()
    for timer in app.root.tk.splitlist(app.root.tk.call("after", "info")):   # the main window's own
        app.root.after_cancel(timer)

    def one_pass():
        w = AddWindow(app)
        modal.then(agree())
        w.save("さようなら\nありがとうございまし\nこんにちは")
        modal.then(agree())
        w.save()
        button(w.win, "閉じる").invoke()
        return w.win

    assert_leaves_nothing_behind(app.root, one_pass)


# ---- splitting ------------------------------------------------------------------------


@pytest.mark.parametrize(
    "mode, text, offered",
    [
        pytest.param(MODES[0], "あ、い", ["あ", "い"], id="separators"),
        pytest.param(MODES[1], "あ、い", ["あ、い"], id="lines-only"),
        pytest.param(MODES[2], "あ、い", ["あ", "い", "あ、い"], id="both"),
        pytest.param(MODES[1], " う \r\nえ\rお\n\n\u3000か\u3000", ["う", "え", "お", "か"], id="line-ends-and-spaces"),
        pytest.param(MODES[0], "あ\nい\nあ", ["あ", "い"], id="typed-twice-separators"),
        pytest.param(MODES[1], "あ\nい\nあ", ["あ", "い"], id="typed-twice-lines-only"),
        pytest.param(MODES[2], "あ\nあ", ["あ"], id="typed-twice-both"),
    ],
)
def test_split_modes_offer_each_word_once(app, modal, mode, text, offered):
    w = AddWindow(app)
    w.mode(mode)
    seen = []
    modal.then(lambda d: (seen.append(rows(d)), button(d, "いいえ").invoke()))
    w.save(text)
    assert seen == [offered]


@pytest.mark.parametrize(
    "text, message",
    [
        pytest.param(" \n\u3000\n", "テキストを入力してください", id="blank"),
        pytest.param("、。、\n", "有効な単語が見つかりませんでした", id="separators-only"),
    ],
)
def test_input_warnings(app, workdir, boxes, text, message):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    w = AddWindow(app)
    w.save(text)
    assert boxes == [("showwarning", "警告", message)]
    assert library_path(workdir).read_bytes() == before
    assert w.box() == text


# ---- the save paths ----------------------------------------------------------------


def test_valid_near_and_duplicate_lines_then_the_second_save(app, workdir, modal):
    old = write_library(app, workdir, LIBRARY)
    calls = []
    w = AddWindow(app, lambda: calls.append("reload"))
    seen = []
    modal.then(agree(seen))
    w.save("さようなら\nこんにちは\nおやすみ\nありがとうございまし\nおはようございます\nいただきます")
    assert seen == [("追加確認", ["さようなら", "おやすみ", "いただきます"])]
    written = json.loads(library_path(workdir).read_text("utf-8"))
    new = [app.text_gen.create_word_entry(t) for t in ["さようなら", "おやすみ", "いただきます"]]
    assert written == old + new
    assert [list(e) for e in written[3:]] == [["text", "initial", "vowel", "last_vowel", "star"]] * 3
    assert all(e["star"] == 3 for e in written[3:])
    assert library_path(workdir).read_text("utf-8") == json.dumps(old + new, ensure_ascii=False, indent=2)
    assert calls == ["reload"]
    assert w.box() == "ありがとうございまし\nこんにちは\nおはようございます\n"
    assert w.box_lines("similar") == ["ありがとうございまし\n"]
    assert w.box_lines("duplicate") == ["こんにちは\nおはようございます\n"]
    assert w.lines_in("blue") == ["ありがとうございまし\n"]
    assert w.lines_in("red") == ["こんにちは\nおはようございます\n"]
    assert w.label() == ("追加: 3件 / 類似: 1件（青） / 重複: 2件（赤）", "black")

    # the same box again: only the near match is offered
    seen.clear()
    modal.then(agree(seen))
    w.save()
    assert seen == [("類似テキストの追加確認", ["ありがとうございまし"])]
    assert library_texts(workdir)[-1] == "ありがとうございまし"
    assert calls == ["reload", "reload"]
    assert w.box() == "こんにちは\nおはようございます\n"
    assert w.box_lines("duplicate") == ["こんにちは\nおはようございます\n"]
    assert w.label() == ("類似 1件を追加しました  重複 2件は追加不可（赤）", "blue")

    # and once more: duplicates only
    before = library_path(workdir).read_bytes()
    w.save()
    assert w.label() == ("重複テキスト 2件のみ（追加不可）", "red")
    assert w.box() == "こんにちは\nおはようございます\n"
    assert library_path(workdir).read_bytes() == before
    assert calls == ["reload", "reload"]


def words_around(texts, rng, count):
    """`count` words near library texts: a text itself, and texts with one or
    two characters dropped, added or changed, so that their lengths lie at,
    within and just beyond the reach of a near match."""
    made = []
    for t in rng.sample(texts, len(texts)):
        made += [t, t[:-1], t[:-2], t + "ん", t + "んん", "ぬ" + t[1:], t[2:]]
    words = list(dict.fromkeys(w for w in made if w))
    return rng.sample(words, count)


@pytest.mark.parametrize("ascii_only", [pytest.param(False, id="as-written"), pytest.param(True, id="escaped")])
@pytest.mark.parametrize("count", [pytest.param(6, id="few-words"), pytest.param(40, id="many-words")])
def test_verdicts_are_those_of_the_whole_library_check(app, workdir, modal, count, ascii_only):
    """The window looks only at library texts whose length allows a match,
    and looks a few words up by comparing bytes, many by hash: its valid,
    near and duplicate words are those of the check over the whole library,
    whether the texts are stored as they are or with escapes."""
    rng = random.Random(count)
    kana = "あいうえおかきくけこさしすせそ"
    texts = ["".join(rng.choice(kana) for _ in range(n)) for n in range(1, 31) for _ in range(4)]
    texts += ['い"う\\え', "ぬ"]
    data = [app.text_gen.create_word_entry(t) for t in texts]
    library_path(workdir).write_text(json.dumps(data, ensure_ascii=ascii_only, indent=2), encoding="utf-8")
    words = words_around(texts[:-2], rng, count) + [texts[40], "ぬ" * 25]
    valid, duplicates, similar = app.lore_shelf.check_duplicate_and_similar(words, data)
    similar = [match[0] for match in similar]
    assert valid and similar and duplicates   # every verdict is tried

    w = AddWindow(app)
    w.mode(MODES[1])
    seen = []
    modal.then(agree(seen, edit=lambda entries: set_entry(entries[0], 'い"う\\え')))   # now a library text
    w.save("\n".join(words))
    assert seen == [("追加確認", valid)]
    assert library_texts(workdir) == texts + valid[1:]
    assert w.box() == "".join(t + "\n" for t in similar + duplicates + ['い"う\\え'])
    assert w.label() == (f"追加: {len(valid) - 1}件 / 類似: {len(similar)}件（青） / 重複: {len(duplicates) + 1}件（赤）",
                         "black")


def test_the_near_match_confirmation_message(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app)
    messages = []

    def read_message(dialog):
        header = dialog.nametowidget("header")
        messages.append([c.cget("text") for c in header.winfo_children() if isinstance(c, tkinter.Label)][0])
        button(dialog, "いいえ").invoke()

    modal.then(read_message)
    w.save("ありがとうございまし")
    assert messages == ["以下 1件 は既存テキストと類似しています。\n追加しますか？"]
    assert w.label()[0] == ""
    assert w.box() == "ありがとうございまし"


@pytest.mark.parametrize(
    "answer, label",
    [
        pytest.param(lambda d: button(d, "いいえ").invoke(), ("追加をキャンセルしました", "gray"), id="declined"),
        pytest.param(lambda d: d.destroy(), ("追加をキャンセルしました", "gray"), id="closed"),
        pytest.param(
            lambda d: ([e.event_generate("<Button-3>") for e in widgets(d, tkinter.Entry) if hasattr(e, "_quilmar_row_data")],
                       button(d, "はい").invoke()),
            ("追加対象がありませんでした", "gray"),
            id="all-excluded",
        ),
    ],
)
def test_first_confirmation_without_words_writes_nothing(app, workdir, modal, answer, label):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    calls = []
    w = AddWindow(app, lambda: calls.append(1))
    modal.then(answer)
    w.save("さようなら\nおやすみ")
    assert w.label() == label
    assert w.box() == "さようなら\nおやすみ"
    assert library_path(workdir).read_bytes() == before
    assert calls == []


def test_second_confirmation_with_every_row_excluded_still_rewrites(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    calls = []
    w = AddWindow(app, lambda: calls.append(1))
    w.type("ありがとうございまし\nこんにちは")

    def exclude_all(dialog):
        for e in widgets(dialog, tkinter.Entry):
            if hasattr(e, "_quilmar_row_data"):
                e.event_generate("<Button-3>")
        button(dialog, "はい").invoke()

    modal.then(exclude_all)
    w.save()
    assert library_path(workdir).read_bytes() == before
    assert calls == [1]
    assert w.box() == "こんにちは\n"
    assert w.label() == ("類似 0件を追加しました  重複 1件は追加不可（赤）", "blue")


def test_declining_the_second_confirmation_changes_nothing(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら\nありがとうございまし")
    label, before = w.label(), library_path(workdir).read_bytes()
    modal.then(lambda d: button(d, "いいえ").invoke())
    w.save()
    assert w.label() == label
    assert w.box() == "ありがとうございまし\n"
    assert library_path(workdir).read_bytes() == before


def test_reload_callback_comes_after_the_write_and_before_the_box_and_label(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app, lambda: seen.append((library_texts(workdir), w.box(), w.label()[0])))
    seen = []
    modal.then(agree())
    w.save("さようなら\nこんにちは")
    assert seen == [(LIBRARY + ["さようなら"], "さようなら\nこんにちは", "")]
    assert w.box() == "こんにちは\n"


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("さようなら", id="first-confirmation"),
        pytest.param("ありがとうございまし", id="near-match-confirmation"),
    ],
)
def test_closing_the_window_during_a_confirmation_writes_nothing(app, workdir, modal, boxes, text):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    calls = []
    w = AddWindow(app, lambda: calls.append(1))

    def close_the_add_window(dialog):
        app.root.tk.call(w.win.protocol("WM_DELETE_WINDOW"))
        assert not dialog.winfo_exists()

    modal.then(close_the_add_window)
    w.save(text)
    assert not w.win.winfo_exists()
    assert library_path(workdir).read_bytes() == before
    assert calls == [] and boxes == []
    assert app.prefs_ledger.sizes == ["text_add"]


def test_missing_library_is_created_and_no_callback_is_needed(app, workdir, modal):
    library_path(workdir).unlink()
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら")
    assert library_texts(workdir) == ["さようなら"]
    assert w.label() == ("追加: 1件", "black")
    assert w.box() == ""


def test_bare_strings_and_odd_fields_of_the_library_are_kept(app, workdir, modal):
    odd = ["こんにちは", {"star": None, "text": "さようなら"}, {"text": "おやすみ", "star": "多い", "extra": [1]}]
    write_library(app, workdir, [])
    library_path(workdir).write_text(json.dumps(odd, ensure_ascii=False, indent=2), encoding="utf-8")
    w = AddWindow(app)
    modal.then(agree())
    w.save("こんにちは\nさようなら\nいただきます")
    written = json.loads(library_path(workdir).read_text("utf-8"))
    assert written[:3] == odd and [list(e) for e in written[1:3]] == [["star", "text"], ["text", "star", "extra"]]
    assert [e["text"] for e in written[3:]] == ["いただきます"]
    assert w.label() == ("追加: 1件 / 重複: 2件（赤）", "black")


# ---- exact duplicates are never added ------------------------------------------------


def test_edited_rows_equal_to_the_library_or_to_each_other_are_added_once(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app)

    def edit(entries):
        set_entry(entries[0], "こんにちは")      # now a library text
        set_entry(entries[2], " いただきます ")   # now equal to row 2 once trimmed

    modal.then(agree(edit=edit))
    w.save("さようなら\nいただきます\nおやすみ")
    assert library_texts(workdir) == LIBRARY + ["いただきます"]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")
    assert w.box_lines("duplicate") == ["こんにちは\n"]


def test_a_line_added_from_outside_before_the_write_is_kept(app, workdir, modal):
    old = write_library(app, workdir, LIBRARY)
    outside = [app.text_gen.create_word_entry("またね"), app.text_gen.create_word_entry("おやすみ")]

    def add_from_outside(dialog):
        library_path(workdir).write_text(json.dumps(old + outside, ensure_ascii=False, indent=2), encoding="utf-8")
        button(dialog, "はい").invoke()

    w = AddWindow(app)
    modal.then(add_from_outside)
    w.save("さようなら\nおやすみ")
    written = json.loads(library_path(workdir).read_text("utf-8"))
    assert written == old + outside + [app.text_gen.create_word_entry("さようなら")]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")
    assert w.box() == "おやすみ\n"


class OtherCopyAddsMeanwhile:
    """An engine whose reading of `word` is slow: meanwhile another copy of
    the application appends `word` to texts.json (after the window's own
    check at write time, before its write)."""

    def __init__(self, app, workdir, word):
        self.engine, self.workdir, self.word = app.text_gen, workdir, word

    def create_word_entry(self, word):
        entry = self.engine.create_word_entry(word)
        if word == self.word:
            old = json.loads(library_path(self.workdir).read_text("utf-8"))
            library_path(self.workdir).write_text(json.dumps(old + [entry], ensure_ascii=False, indent=2),
                                                  encoding="utf-8")
        return entry

    def __getattr__(self, name):
        return getattr(self.engine, name)


def test_a_line_another_copy_adds_just_before_the_write_is_counted_as_a_duplicate(app, workdir, modal):
    old = write_library(app, workdir, LIBRARY)
    app.text_gen = OtherCopyAddsMeanwhile(app, workdir, "おやすみ")
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら\nおやすみ")
    written = json.loads(library_path(workdir).read_text("utf-8"))
    assert [e["text"] for e in written[len(old):]] == ["おやすみ", "さようなら"]   # once, the other copy's
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")
    assert w.lines_in("red") == ["おやすみ\n"]


APPEND_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "library_append_child.py")


def another_copy_adds(workdir):
    """Another running copy appends "共0" and "外0" through its library writer."""
    run_together(APPEND_CHILD, workdir, 1, ("外",), timeout=60)


class AnalysisHook:
    """The engine, running `then` when it first analyses `word`."""

    def __init__(self, engine, word, then):
        self.engine, self.word, self.then = engine, word, then

    def create_word_entry(self, word):
        if word == self.word and self.then:
            then, self.then = self.then, None
            then()
        return self.engine.create_word_entry(word)

    def __getattr__(self, name):
        return getattr(self.engine, name)


def adds_while_the_dialog_is_open(app, workdir, dialog):
    another_copy_adds(workdir)


def adds_between_the_read_and_the_write(app, workdir, dialog):
    """The user puts the library line 共0 into a row while another copy
    deletes it, so the window reads the file again and analyses 共0 for the
    write; meanwhile that copy adds it again. Only the writer's check under
    the lock sees it."""
    set_entry(row_entries(dialog)[1], "共0")
    kept = [e for e in json.loads(library_path(workdir).read_text("utf-8")) if e["text"] != "共0"]
    library_path(workdir).write_text(json.dumps(kept, ensure_ascii=False, indent=2), encoding="utf-8")
    app.text_gen = AnalysisHook(app.text_gen, "共0", lambda: another_copy_adds(workdir))


@pytest.mark.parametrize(
    "library, typed, meanwhile",
    [
        pytest.param(LIBRARY, "さようなら\n共0", adds_while_the_dialog_is_open, id="while-the-dialog-is-open"),
        pytest.param(LIBRARY + ["共0"], "さようなら\nおやすみ", adds_between_the_read_and_the_write,
                     id="between-the-read-and-the-write"),
    ],
)
def test_a_line_another_running_copy_adds_is_a_duplicate_and_not_counted(app, workdir, modal, library, typed,
                                                                       meanwhile):
    write_library(app, workdir, library)
    w = AddWindow(app)
    modal.then(lambda dialog: (meanwhile(app, workdir, dialog), button(dialog, "はい").invoke()))
    w.save(typed)
    assert library_texts(workdir) == LIBRARY + ["共0", "外0", "さようなら"]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")
    assert w.lines_in("red") == ["共0\n"]


@pytest.mark.parametrize(
    "typed, offered, label, box",
    [
        pytest.param("ね", [], ("重複テキスト 1件のみ（追加不可）", "red"), "ね", id="alone"),
        pytest.param("ね\nさようなら", [("追加確認", ["さようなら"])], ("追加: 1件 / 重複: 1件（赤）", "black"), "ね\n",
                     id="with-a-new-line"),
    ],
)
def test_a_one_character_line_of_the_library_is_a_duplicate_before_the_dialog(app, workdir, modal, typed, offered,
                                                                            label, box):
    write_library(app, workdir, LIBRARY + ["ね"])
    w = AddWindow(app)
    seen = []
    if offered:
        modal.then(agree(seen))
    w.save(typed)
    assert seen == offered
    assert w.label() == label and w.box() == box
    assert library_texts(workdir) == LIBRARY + ["ね"] + [t for _, rows in offered for t in rows]


# ---- reading the library -----------------------------------------------------------------

# Entries whose "text" is easy to misread when only that member is looked
# for, with the text each holds (None: none that a word can equal).
TEXT_LAYOUTS = [
    pytest.param({"text": 'い"う\\え', "star": 3}, 'い"う\\え', id="escapes"),
    pytest.param({"star": 3, "initial": "こ", "text": "こんにちは"}, "こんにちは", id="text-not-first"),
    pytest.param({"extra": {"text": "またね"}, "text": "こんにちは"}, "こんにちは", id="nested-text-first"),
    pytest.param({"text": "こんにちは", "extra": [{"text": "またね"}]}, "こんにちは", id="nested-text-after"),
    pytest.param({"note": '\n    "text": "またね",', "text": "こんにちは"}, "こんにちは", id="text-like-note"),
    pytest.param({"text": {"text": "またね"}, "star": 3}, None, id="object-as-text"),
    pytest.param({"text": ["またね"]}, None, id="list-as-text"),
    pytest.param({"text": ""}, None, id="empty-text"),
    pytest.param("またね", "またね", id="bare-string"),
]


@pytest.mark.parametrize("indent", [pytest.param(2, id="as-written"), pytest.param(None, id="one-line")])
@pytest.mark.parametrize("element, text", TEXT_LAYOUTS)
def test_each_entry_text_is_found_whatever_its_layout(app, workdir, modal, boxes, element, text, indent):
    old = [{"text": "おはよう", "star": 2}, element, {"text": "おやすみ", "star": 4}]
    library_path(workdir).write_text(json.dumps(old, ensure_ascii=False, indent=indent), encoding="utf-8")
    typed = ["またね", "こんにちは", 'い"う\\え', "おやすみ"]
    fresh = [t for t in typed if t not in (text, "おやすみ")]
    w = AddWindow(app)
    w.mode("分割文字設定を無視する")
    seen = []
    modal.then(agree(seen))
    w.save("\n".join(typed))       # the texts as read from the file
    assert seen == [("追加確認", fresh)]
    assert json.loads(library_path(workdir).read_text("utf-8")) == old + [app.text_gen.create_word_entry(t) for t in fresh]
    w.save("\n".join(typed))       # as this process wrote them
    assert w.label() == ("重複テキスト 4件のみ（追加不可）", "red")
    assert boxes == []


def test_an_object_with_text_only_inside_a_member_has_no_text(app, workdir, modal, boxes):
    element = {"extra": {"text": "またね"}, "star": 3}
    library_path(workdir).write_text(json.dumps(["あ", element], ensure_ascii=False, indent=2), encoding="utf-8")
    w = AddWindow(app)
    w.save("さようなら")
    assert boxes.errors[0][1] == "読み込みに失敗しました: texts.json の形式が正しくありません（2 件目にセリフの文字列がありません）"


def parses():
    return writer.parse_count()


def test_a_save_parses_the_library_at_most_once_and_not_again_while_unchanged(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app)
    counts = []

    def save(text):
        before = parses()
        modal.then(agree())
        w.save(text)
        counts.append(parses() - before)

    save("さようなら")            # written by another program: read once
    save("おやすみ")              # as this process wrote it: the texts it kept
    save("こんにちは\nまたね")     # the duplicate seen without reading
    assert counts == [1, 0, 0]
    assert library_texts(workdir) == LIBRARY + ["さようなら", "おやすみ", "またね"]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")

    # another program's change between two saves, of the same size and time
    path = library_path(workdir)
    stat = path.stat()
    path.write_text(path.read_text("utf-8").replace("さようなら", "ごきげんよ"), encoding="utf-8")
    os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    assert path.stat().st_size == stat.st_size
    save("ごきげんよ\nさようなら")
    assert counts[-1] == 1
    assert library_texts(workdir)[3:] == ["ごきげんよ", "おやすみ", "またね", "さようなら"]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")


def test_a_library_changed_during_the_confirmation_is_parsed_again(app, workdir, modal):
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら")
    outside = json.loads(library_path(workdir).read_text("utf-8")) + [app.text_gen.create_word_entry("またね")]

    def change_then_agree(dialog):
        library_path(workdir).write_text(json.dumps(outside, ensure_ascii=False, indent=2), encoding="utf-8")
        button(dialog, "はい").invoke()

    before = parses()
    modal.then(change_then_agree)
    w.save("またね\nおやすみ")
    assert parses() - before == 1
    assert json.loads(library_path(workdir).read_text("utf-8")) == outside + [app.text_gen.create_word_entry("おやすみ")]
    assert w.label() == ("追加: 1件 / 重複: 1件（赤）", "black")


class CountingEngine:
    """The engine, counting the entries it makes per word."""

    def __init__(self, engine):
        self.engine, self.made = engine, []

    def create_word_entry(self, word):
        self.made.append(word)
        return self.engine.create_word_entry(word)

    def __getattr__(self, name):
        return getattr(self.engine, name)


def test_words_are_sorted_anew_against_a_library_changed_during_the_confirmation(app, workdir, modal):
    """A text removed meanwhile is no duplicate any more; a line added
    meanwhile stays; each word is analysed once."""
    old = write_library(app, workdir, LIBRARY)
    engine = app.text_gen = CountingEngine(app.text_gen)
    changed = [e for e in old if e["text"] != "こんにちは"] + [engine.create_word_entry("またね")]
    engine.made.clear()

    def change_then_agree(dialog):
        set_entry(row_entries(dialog)[1], "こんにちは")   # a library text when the dialog opened
        library_path(workdir).write_text(json.dumps(changed, ensure_ascii=False, indent=2), encoding="utf-8")
        button(dialog, "はい").invoke()

    w = AddWindow(app)
    modal.then(change_then_agree)
    w.save("さようなら\nおやすみ")
    assert library_texts(workdir) == ["おはようございます", "ありがとうございました", "またね", "さようなら", "こんにちは"]
    assert w.label() == ("追加: 2件", "black")
    assert sorted(engine.made) == sorted(["さようなら", "こんにちは"])


# ---- failures --------------------------------------------------------------------------


@pytest.mark.parametrize(
    "content, message",
    [
        pytest.param(b"[\n  {", "読み込みに失敗しました: texts.json: Expecting", id="broken-json"),
        pytest.param("\u3000".encode("utf-8"), "読み込みに失敗しました: texts.json: Expecting value", id="ideographic-space"),
        pytest.param(b'{"text": "a"}', "読み込みに失敗しました: texts.json の形式が正しくありません（配列ではありません）", id="object"),
        pytest.param(
            '["あ", {"star": 3}]'.encode("utf-8"),
            "読み込みに失敗しました: texts.json の形式が正しくありません（2 件目にセリフの文字列がありません）",
            id="entry-without-text",
        ),
    ],
)
def test_a_library_that_cannot_be_used_is_never_overwritten(app, workdir, boxes, content, message):
    library_path(workdir).write_bytes(content)
    calls = []
    w = AddWindow(app, lambda: calls.append(1))
    w.save("さようなら\nおやすみ")       # no confirmation dialog is shown
    assert [(k, t) for k, t, m in boxes] == [("showerror", "エラー")]
    assert boxes[0][2].startswith(message)
    assert boxes.parents == [w.win]
    assert library_path(workdir).read_bytes() == content
    assert w.box() == "さようなら\nおやすみ"
    assert calls == []


@pytest.mark.parametrize(
    "odd",
    [
        pytest.param({"text": None, "initial": None, "star": 3}, id="null-text"),
        pytest.param({"text": 5, "star": 1}, id="number-text"),
        pytest.param({"text": 1.5e300}, id="real-text"),
        pytest.param(None, id="null-element"),
        pytest.param(7, id="number-element"),
    ],
)
def test_an_entry_whose_text_is_no_string_never_matches_and_is_kept(app, workdir, modal, boxes, odd):
    old = [odd, {"text": "こんにちは", "star": 2}, odd]
    library_path(workdir).write_text(json.dumps(old, ensure_ascii=False, indent=2), encoding="utf-8")
    before = library_path(workdir).read_text(encoding="utf-8")
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら\nこんにちは\n5")
    assert boxes == []
    text = library_path(workdir).read_text(encoding="utf-8")
    assert text.startswith(before[:-2])      # the old elements exactly as they were, then the new ones
    assert json.loads(text) == old + [app.text_gen.create_word_entry(w) for w in ("さようなら", "5")]
    assert w.label() == ("追加: 2件 / 重複: 1件（赤）", "black")


def test_a_library_that_became_unreadable_during_the_confirmation(app, workdir, modal, boxes):
    write_library(app, workdir, LIBRARY)

    def break_file(dialog):
        library_path(workdir).write_bytes(b"[")
        button(dialog, "はい").invoke()

    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら")
    assert w.label()[0].startswith("追加: 1件")
    modal.then(break_file)
    w.save("おやすみ")
    assert boxes.errors[0][1].startswith("読み込みに失敗しました: ")
    assert library_path(workdir).read_bytes() == b"["
    assert w.box() == "おやすみ"
    assert w.label()[0] == ""


class FailingEngine:
    def __init__(self, engine):
        self.engine = engine

    def split_and_clean_text(self, text):
        return self.engine.split_and_clean_text(text)

    def create_word_entry(self, word):
        raise RuntimeError("解析器が止まりました")


def test_an_analyser_error_writes_nothing(app, workdir, modal, boxes):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    app.text_gen = FailingEngine(app.text_gen)
    w = AddWindow(app)
    modal.then(agree())
    w.save("さようなら\nおやすみ")
    assert boxes.errors == [("エラー", "読みの解析に失敗しました: 解析器が止まりました")]
    assert library_path(workdir).read_bytes() == before
    assert w.box() == "さようなら\nおやすみ"
    assert w.label()[0] == ""


def test_a_failed_write_is_shown_and_keeps_the_lines(app, workdir, modal, boxes, failing_writes):
    write_library(app, workdir, LIBRARY)
    before = library_path(workdir).read_bytes()
    calls = []
    w = AddWindow(app, lambda: calls.append(1))
    modal.then(agree())
    w.save("さようなら")
    modal.then(agree())
    w.type("おやすみ\nこんにちは")
    files = sorted(p.name for p in (workdir / "userfile").iterdir())
    with failing_writes():
        w.save()
    assert [(t, m.split(": ")[0]) for t, m in boxes.errors] == [("エラー", "保存に失敗しました")]
    assert "File too large" in boxes.errors[0][1]
    after_first = json.loads(library_path(workdir).read_text("utf-8"))
    assert [e["text"] for e in after_first] == LIBRARY + ["さようなら"]
    assert len(library_path(workdir).read_bytes()) > len(before)
    assert w.box() == "おやすみ\nこんにちは"
    assert w.label()[0] == ""
    assert calls == [1]
    assert sorted(p.name for p in (workdir / "userfile").iterdir()) == files


def close_while_shown(w, monkeypatch, kind="showerror"):
    """While the next box of `kind` is shown, the user closes the window."""
    shown = getattr(tkinter.messagebox, kind)

    def closing(*args, **options):
        w.win.tk.call(w.win.protocol("WM_DELETE_WINDOW"))
        return shown(*args, **options)

    monkeypatch.setattr(tkinter.messagebox, kind, closing)


def break_library(app, workdir):
    library_path(workdir).write_bytes(b"[")


def stop_the_analyser(app, workdir):
    app.text_gen = FailingEngine(app.text_gen)


@pytest.mark.parametrize(
    "prepare, confirmed, failing",
    [
        pytest.param(break_library, False, False, id="unreadable-library"),
        pytest.param(stop_the_analyser, True, False, id="analyser-error"),
        pytest.param(lambda app, workdir: None, True, True, id="failed-write"),
    ],
)
def test_closing_the_window_while_its_error_box_is_shown(app, workdir, modal, boxes, monkeypatch, failing_writes,
                                                         prepare, confirmed, failing):
    write_library(app, workdir, LIBRARY)
    prepare(app, workdir)
    before = library_path(workdir).read_bytes()
    calls = []
    w = AddWindow(app, lambda: calls.append(1))
    close_while_shown(w, monkeypatch)
    if confirmed:
        modal.then(agree())
    w.type("さようなら")
    with failing_writes() if failing else contextlib.nullcontext():
        w.save()
    assert [t for t, m in boxes.errors] == ["エラー"]
    assert not w.win.winfo_exists()
    assert app.prefs_ledger.sizes == ["text_add"]
    assert library_path(workdir).read_bytes() == before
    assert calls == []


@pytest.mark.parametrize("line", [pytest.param("さようなら", id="added"), pytest.param("ありがとうございまし", id="near-match")])
def test_a_reload_that_closes_the_window_ends_the_save_quietly(app, workdir, modal, line):
    """The list window's reload may show a box of its own, during which the
    user can close the add-lines window."""
    write_library(app, workdir, LIBRARY)
    w = AddWindow(app, lambda: w.win.tk.call(w.win.protocol("WM_DELETE_WINDOW")))
    modal.then(agree())
    w.save(line + "\nこんにちは")
    assert library_texts(workdir) == LIBRARY + [line]
    assert not w.win.winfo_exists()
