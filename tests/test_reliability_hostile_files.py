"""Hostile surroundings of the user files:
- a write that fails, as the list window's box tells it: a read-only file
  system, a full disk, no right to write the folder, the file or the lock
  file, the lock held by another process; the reason alone, naming the file
  once;
- the lock beside a user file held by another process: a change waits a
  bounded time (set short here through BABBLORY_LOCK_WAIT_SECONDS; set to 0,
  no wait at all), then is given up with a message naming the file; nothing
  changes, and the next change works once the lock is free;
- settings.json's lock held by another process: every window opens and
  closes at once; the randomiser's close saves without a box, written as
  soon as the lock is free (its timer ends then, and with the main window)
  or by the next write of the file, whichever comes first; the main window's
  close with such a save pending hides every window, then writes it with the
  bounded wait, a failure a console line;
- a lock file that cannot be used (a dangling symbolic link, a folder,
  another user's file): the same message, nothing made at a link's target;
- settings.json with a value nested hundreds deep: the application starts,
  the entry is named on the console and set aside, and the file is copied
  before it is first rewritten;
- errors that name the file and the entry: a lone surrogate in the library
  (generation, export, the similarity review's skip), a malformed library;
- a line holding a lone surrogate stops no change in the list window (a
  star, an edit of another line): it is written back as its escape;
- one rule for every reader of the library, the engine and each window: a
  leading byte-order mark makes the file unreadable, as json.load has it,
  with a message saying how to mend it, and only JSON's white space makes a
  blank file."""
import json
import os
import threading
import tkinter

import pytest

import babblory
import phrase_mill
from _babblory_common_hooks import library as writer
from file_rights import run_child, run_with_own_mounts, run_without_file_rights
from knob_support import RandWindow
from list_window_support import ListWindow, entry, library_text, read_library, shelf, write_library  # noqa: F401
from reliability_support import HeldLock, close_window, new_window
from tk_support import FakeOpener, run_until, toplevels

# A wait that does not end (a lock never given up) fails the test, not the run.
pytestmark = pytest.mark.timeout(120)

LOCKED_MESSAGE = "別のウィンドウまたはコピーが texts.json に書き込み中です"


@pytest.fixture
def short_lock_wait(monkeypatch):
    monkeypatch.setenv("BABBLORY_LOCK_WAIT_SECONDS", "0.3")


@pytest.fixture
def held_lock():
    held = []

    def hold(path):
        held.append(HeldLock(path))
        return held[-1]

    yield hold
    for lock in held:
        lock.release()


# ---- a lock held by another process -------------------------------------------------------


def test_a_star_click_gives_up_while_another_process_writes_and_works_after(
        workdir, shelf, boxes, held_lock, short_lock_wait):
    data = [entry("ねこ", star=3), entry("いぬ", star=3)]
    write_library(workdir, data)
    w = ListWindow(shelf)
    before = (workdir / "userfile/texts.json").read_bytes()
    shown = w.stars(w.index_of("ねこ"))
    lock = held_lock(workdir / "userfile/texts.json")

    w.star(w.index_of("ねこ"), 5)

    [(kind, title, message)] = list(boxes)
    assert (kind, title) == ("showerror", "エラー")
    assert LOCKED_MESSAGE in message
    assert (workdir / "userfile/texts.json").read_bytes() == before
    assert w.stars(w.index_of("ねこ")) == shown
    boxes.clear()
    lock.release()

    w.star(w.index_of("ねこ"), 5)
    assert list(boxes) == []
    assert read_library(workdir)[0]["star"] == 5
    assert w.stars(w.index_of("ねこ")) != shown


def test_the_writer_gives_up_naming_the_file_and_changes_nothing(workdir, held_lock, short_lock_wait):
    path = workdir / "userfile/texts.json"
    path.write_text(library_text([entry("ねこ")]), encoding="utf-8")
    lock = held_lock(path)
    with pytest.raises(OSError, match=LOCKED_MESSAGE):
        writer.apply(str(path), [("append", [entry("いぬ")])])
    assert [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))] == ["ねこ"]
    lock.release()
    writer.apply(str(path), [("append", [entry("いぬ")])])
    assert [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))] == ["ねこ", "いぬ"]


def test_a_wait_set_to_zero_gives_up_at_once(workdir, held_lock, monkeypatch):
    """The write runs on a thread; the lock is let go once the write ended or
    after 5 s, half the default wait: a write still waiting then takes the
    lock and writes."""
    monkeypatch.setenv("BABBLORY_LOCK_WAIT_SECONDS", "0")
    path = workdir / "userfile/texts.json"
    path.write_text(library_text([entry("ねこ")]), encoding="utf-8")
    lock = held_lock(path)
    outcome = []

    def write():
        try:
            outcome.append(writer.apply(str(path), [("append", [entry("いぬ")])])[0])
        except OSError as error:
            outcome.append(str(error))

    thread = threading.Thread(target=write)
    thread.start()
    thread.join(timeout=5)
    lock.release()
    thread.join()
    [said] = outcome
    assert LOCKED_MESSAGE in said
    assert [e["text"] for e in json.loads(path.read_text(encoding="utf-8"))] == ["ねこ"]


def test_a_wait_in_a_process_without_windows_makes_none(workdir, held_lock, short_lock_wait, monkeypatch):
    """No busy cursor to show: tkinter would make a root window for it."""
    monkeypatch.setattr(tkinter, "_default_root", None)
    monkeypatch.setattr(tkinter, "Tk", lambda *args, **kwargs: pytest.fail("a root window was made"))
    path = workdir / "userfile/texts.json"
    path.write_text(library_text([entry("ねこ")]), encoding="utf-8")
    held_lock(path)
    with pytest.raises(OSError, match=LOCKED_MESSAGE):
        writer.apply(str(path), [("append", [entry("いぬ")])])


def test_saving_the_settings_gives_up_while_another_process_writes(workdir, tk_root, boxes, held_lock,
                                                                     short_lock_wait):
    app = babblory.BabbloryApp(tk_root)
    path = workdir / "userfile/settings.json"
    before = path.read_bytes() if path.exists() else None
    lock = held_lock(path)
    with pytest.raises(OSError, match="別のウィンドウまたはコピーが settings.json に書き込み中です"):
        app.prefs_ledger.save_settings()
    assert (path.read_bytes() if path.exists() else None) == before
    lock.release()
    app.prefs_ledger.save_settings()
    assert "settings" in json.loads(path.read_text(encoding="utf-8"))


# ---- why a write failed, as the list window's box says it ------------------------------------


def hold_the_lock(workdir, held_lock):
    held_lock(workdir / "userfile/texts.json")


def folder_without_write_right(workdir, held_lock):
    (workdir / "userfile").chmod(0o555)          # no lock file can be made in it either


def file_without_write_right(workdir, held_lock):
    (workdir / "userfile/texts.json").chmod(0o444)


def lock_file_without_write_right(workdir, held_lock):
    """As one left by a run under another user."""
    (workdir / "userfile/texts.json.lock").write_bytes(b"")
    (workdir / "userfile/texts.json.lock").chmod(0o444)


@pytest.mark.parametrize("cause, prepare, run, reason", [
    pytest.param("read-only-file-system", None, run_with_own_mounts, "texts.json は読み取り専用のため保存できません",
                 id="EROFS"),
    pytest.param("full-disk", None, run_with_own_mounts, "texts.json はディスクの空きが足りないため保存できません",
                 id="ENOSPC"),
    pytest.param("no-write-right", folder_without_write_right, run_without_file_rights,
                 "texts.json は書き込む権限がないため保存できません", id="EACCES-folder"),
    pytest.param("no-write-right", file_without_write_right, run_without_file_rights,
                 "texts.json は書き込む権限がないため保存できません", id="EACCES-file"),
    pytest.param("no-write-right", lock_file_without_write_right, run_without_file_rights,
                 "texts.json はロックファイル texts.json.lock に書き込む権限がないため保存できません", id="EACCES-lock-file"),
    pytest.param("held-lock", hold_the_lock, run_child,
                 LOCKED_MESSAGE + "。しばらくしてからもう一度お試しください（変更は保存していません）", id="held-lock"),
])
def test_a_failed_write_says_why_in_plain_words(workdir, held_lock, short_lock_wait, cause, prepare, run, reason):
    """A star click whose write fails: one box with the reason alone, naming
    the file once (no errno, no path after it), and nothing changed."""
    write_library(workdir, [entry("ねこ", star=3)])
    if prepare:
        prepare(workdir, held_lock)
    try:
        [line] = run(f"import write_failure_child; write_failure_child.main({cause!r})", workdir)
    finally:
        (workdir / "userfile").chmod(0o755)
    shown = json.loads(line)
    assert shown["boxes"] == [["showerror", "エラー", "保存に失敗しました: " + reason]]
    assert shown["unchanged"] and shown["stars"] == "★★★☆☆"


@pytest.fixture
def long_lock_wait(monkeypatch):
    """A wait for a lock that outlasts the test's time limit: a test that
    finishes waited for none."""
    monkeypatch.setenv("BABBLORY_LOCK_WAIT_SECONDS", "3000")


def stored(workdir):
    path = workdir / "userfile/settings.json"
    return json.loads(path.read_text(encoding="utf-8")) if path.exists() else {}


def stored_sizes(workdir):
    return stored(workdir).get("window_geometry", {})


WINDOWS = [
    pytest.param("text_list", lambda app: app.lore_shelf.show_text_list_window(), id="list"),
    pytest.param("text_add", lambda app: app.lore_shelf.open_add_text_window(), id="add"),
    pytest.param("line_keys", lambda app: babblory.show_line_keys_window(app), id="line-buttons"),
    pytest.param("replace", lambda app: app.open_replacements_window(), id="replacement-rules"),
    pytest.param("step_chart", lambda app: babblory.open_step_chart_window(app), id="flow-diagram"),
    pytest.param("randomizer", lambda app: app.knob_shaker.open_window(app), id="randomiser"),
]


def open_and_close(app, opener):
    before = set(toplevels(app.root))
    opener(app)
    (win,) = [w for w in toplevels(app.root) if w not in before]
    win.update()
    win.tk.call(win.wm_protocol("WM_DELETE_WINDOW"))
    assert not win.winfo_exists()


@pytest.mark.parametrize("name, opener", WINDOWS)
def test_a_window_opens_and_closes_at_once_while_another_process_writes_the_settings(
        workdir, tk_root, boxes, capsys, held_lock, long_lock_wait, name, opener):
    app = babblory.BabbloryApp(tk_root)
    lock = held_lock(workdir / "userfile/settings.json")
    open_and_close(app, opener)
    assert "ウィンドウサイズは次の保存で保存します" in capsys.readouterr().out
    assert name not in stored_sizes(workdir)
    lock.release()
    open_and_close(app, opener)
    assert name in stored_sizes(workdir)
    assert list(boxes) == []


def test_the_main_window_closes_at_once_while_another_process_writes_the_settings(
        workdir, tk_root, boxes, capsys, held_lock, long_lock_wait):
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    tk_root.update()
    held_lock(workdir / "userfile/settings.json")
    app._on_main_window_close()
    with pytest.raises(tkinter.TclError):
        tk_root.winfo_exists()
    assert "ウィンドウサイズは次の保存で保存します" in capsys.readouterr().out
    assert "main" not in stored_sizes(workdir)


def test_a_size_skipped_while_the_settings_were_busy_goes_with_the_next_save(
        workdir, tk_root, boxes, held_lock, long_lock_wait):
    app = babblory.BabbloryApp(tk_root)
    lock = held_lock(workdir / "userfile/settings.json")
    open_and_close(app, lambda app: app.lore_shelf.show_text_list_window())
    lock.release()
    app.prefs_ledger.save_settings()
    assert "text_list" in stored_sizes(workdir)


def after_ids(root):
    """The Tk timers pending in `root`'s interpreter."""
    return set(root.tk.splitlist(root.tk.call("after", "info")))


def close_randomiser_setting(app, low, high):
    """Opens the randomiser window, sets its dakuten range to low..high and
    closes it as the window manager does; returns the timers its close set."""
    rw = RandWindow(app)
    rw.rec["dakuten_probability"]["slider"].set_range(low, high)
    before = after_ids(app.root)
    rw.close()
    assert not rw.win.winfo_exists()
    return after_ids(app.root) - before


def stored_range(workdir):
    entry = stored(workdir).get("randomizer_config", {}).get("dakuten_probability", {})
    return entry.get("min"), entry.get("max")


def saved_app(root):
    """The main window, its settings saved once ("0%"), then "30%" set."""
    app = babblory.BabbloryApp(root)
    app.prefs_ledger.save_settings()
    app.dakuten_probability.set("30%")
    return app


def test_the_randomisers_close_saves_once_the_lock_is_free(workdir, tk_root, boxes, capsys, held_lock, long_lock_wait):
    app = saved_app(tk_root)
    before = stored(workdir)
    lock = held_lock(workdir / "userfile/settings.json")
    retry = close_randomiser_setting(app, 35, 45)
    assert list(boxes) == []
    assert "設定は書き込めるようになりしだい保存します" in capsys.readouterr().out
    run_until(tk_root, lambda: not retry & after_ids(tk_root))     # tried again, in vain
    assert stored(workdir) == before
    lock.release()
    run_until(tk_root, lambda: stored_range(workdir) == (35, 45))
    assert stored(workdir)["settings"]["dakuten_probability"] == "30%"
    assert "randomizer" in stored_sizes(workdir)
    run_until(tk_root, lambda: not after_ids(tk_root))              # written: it tries no more


def open_presets(app):
    from test_prefs_ledger_presets import PresetWindow
    return PresetWindow(app)


@pytest.mark.parametrize("open_other, write", [
    pytest.param(open_presets, lambda presets: presets.save("いつもの"), id="a-preset-saved"),
    pytest.param(lambda app: new_window(app.root, app.lore_shelf.show_text_list_window), close_window,
                 id="another-windows-size"),
])
def test_a_save_left_pending_goes_with_the_next_write_of_the_settings(
        workdir, tk_root, boxes, held_lock, long_lock_wait, open_other, write):
    app = saved_app(tk_root)
    other = open_other(app)            # opened first: no event loop runs from the lock's release to the write
    lock = held_lock(workdir / "userfile/settings.json")
    retry = close_randomiser_setting(app, 35, 45)
    lock.release()
    write(other)
    assert stored_range(workdir) == (35, 45)
    assert stored(workdir)["settings"]["dakuten_probability"] == "30%"
    # Written once: the timer, come due, leaves another copy's later save alone.
    later = stored(workdir)
    later["settings"]["dakuten_probability"] = "80%"
    (workdir / "userfile/settings.json").write_text(json.dumps(later, ensure_ascii=False), encoding="utf-8")
    run_until(tk_root, lambda: not retry & after_ids(tk_root))
    assert stored(workdir) == later
    assert list(boxes) == []


@pytest.mark.parametrize("freed, said", [
    pytest.param(True, "", id="freed-meanwhile-written"),
    pytest.param(False, "設定を保存できませんでした: 別のウィンドウまたはコピーが settings.json に書き込み中です",
                 id="held-throughout-a-console-line"),
])
def test_the_main_windows_close_hides_every_window_then_writes_a_save_left_pending(
        workdir, tk_root, boxes, capsys, held_lock, short_lock_wait, monkeypatch, freed, said):
    app = saved_app(tk_root)
    tk_root.deiconify()
    other = new_window(tk_root, app.lore_shelf.show_text_list_window)
    before = stored(workdir)
    lock = held_lock(workdir / "userfile/settings.json")
    close_randomiser_setting(app, 35, 45)
    seen = []
    withdraw = tk_root.withdraw

    def hide():                        # the root goes last, before the write
        seen.append((other.wm_state(), stored(workdir)))
        withdraw()
        if freed:
            lock.release()

    monkeypatch.setattr(tk_root, "withdraw", hide)
    capsys.readouterr()
    app._on_main_window_close()
    with pytest.raises(tkinter.TclError):
        tk_root.winfo_exists()
    assert seen == [("withdrawn", before)]
    if freed:
        assert stored_range(workdir) == (35, 45)
        assert stored(workdir)["settings"]["dakuten_probability"] == "30%"
        assert "main" in stored_sizes(workdir)
    else:
        assert stored(workdir) == before
    assert said in capsys.readouterr().out
    assert list(boxes) == []
    assert not after_ids(tk_root)      # no timer outlives the root


def test_a_preset_save_waits_for_the_settings_and_reports_giving_up(workdir, tk_root, boxes, held_lock,
                                                                     short_lock_wait):
    from test_prefs_ledger_presets import PresetWindow
    app = babblory.BabbloryApp(tk_root)
    lock = held_lock(workdir / "userfile/settings.json")
    window = PresetWindow(app)
    window.save("いつもの")
    [(kind, title, message)] = list(boxes)
    assert (kind, title) == ("showerror", "エラー")
    assert message.startswith("保存に失敗しました: ")
    assert "別のウィンドウまたはコピーが settings.json に書き込み中です" in message
    assert window.names() == []
    lock.release()
    window.save("いつもの")
    assert window.names() == ["いつもの"]
    assert "いつもの" in json.loads((workdir / "userfile/settings.json").read_text(encoding="utf-8"))["presets"]


def test_the_start_leaves_the_split_character_comment_to_a_later_one_while_its_lock_is_held(
        workdir, tk_root, boxes, capsys, held_lock, long_lock_wait):
    path = workdir / "userfile/split_chars.txt"
    path.write_text("、\n。", encoding="utf-8")
    lock = held_lock(path)
    babblory.BabbloryApp(tk_root)
    assert path.read_text(encoding="utf-8") == "、\n。"
    assert "分割文字のコメントは次の起動で追加します" in capsys.readouterr().out
    lock.release()
    later = tkinter.Tk()
    later.withdraw()
    try:
        babblory.BabbloryApp(later)
    finally:
        later.destroy()
    assert path.read_text(encoding="utf-8").startswith("# [推奨]")
    assert path.read_text(encoding="utf-8").endswith("\n、\n。")


# ---- a lock file that cannot be used -----------------------------------------------------


def dangling_link(lock, outside):
    os.symlink(outside / "made-here.lock", lock)


def folder(lock, outside):
    lock.mkdir()


def other_users(lock, outside):
    if os.geteuid() != 0:
        pytest.skip("only root can give a file to another user")
    lock.write_bytes(b"")
    os.chown(lock, 54321, 54321)


@pytest.mark.parametrize("make, reason", [
    pytest.param(dangling_link, "シンボリックリンク", id="dangling-link"),
    pytest.param(folder, "フォルダ", id="folder"),
    pytest.param(other_users, "別のユーザー", id="other-user"),
])
def test_a_lock_file_that_cannot_be_used_is_reported_and_nothing_changes(workdir, shelf, boxes, tmp_path_factory,
                                                                        make, reason):
    outside = tmp_path_factory.mktemp("outside")
    write_library(workdir, [entry("ねこ", star=3)])
    before = (workdir / "userfile/texts.json").read_bytes()
    make(workdir / "userfile/texts.json.lock", outside)
    with pytest.raises(OSError, match=LOCKED_MESSAGE + ".*" + reason):
        writer.apply("userfile/texts.json", [("append", [entry("いぬ")])])
    w = ListWindow(shelf)
    shown = w.stars(w.index_of("ねこ"))
    w.star(w.index_of("ねこ"), 5)
    [(kind, _, message)] = list(boxes)
    assert kind == "showerror" and LOCKED_MESSAGE in message and reason in message
    assert (workdir / "userfile/texts.json").read_bytes() == before
    assert w.stars(w.index_of("ねこ")) == shown
    assert os.listdir(outside) == []                      # nothing made at a link's target


# ---- read errors that name the file ------------------------------------------------------


def test_a_malformed_library_is_named_in_the_list_windows_message(workdir, shelf, boxes):
    (workdir / "userfile/texts.json").write_text('[{"text": "ねこ"},]', encoding="utf-8")
    shelf.show_text_list_window()
    [(kind, _, message)] = list(boxes)
    assert kind == "showerror"
    assert message.startswith("読み込みに失敗しました: texts.json: Illegal trailing comma")


def test_the_engine_names_the_file_it_cannot_read(workdir):
    (workdir / "userfile/texts.json").write_text('[{"text": "ねこ"},]', encoding="utf-8")
    mill = phrase_mill.PhraseMill("userfile/texts.json", "userfile/split_chars.txt", "userfile/replacements.txt")
    with pytest.raises(ValueError, match="^テキストデータを読み込めません: texts.json: Illegal trailing comma"):
        mill.generate_babblory(min_val=1, max_val=1, separator="", sep_min=1, sep_max=1, vowel_min=0,
                               vowel_max=0, char_type="original", vowel_char_type="hiragana",
                               repeat_probability=0, repeat_separator="")


# ---- the byte-order mark and blank files, for every reader --------------------------------

ONE = dict(min_val=1, max_val=1, separator="", sep_min=1, sep_max=1, vowel_min=0, vowel_max=0,
           char_type="original", vowel_char_type="hiragana", repeat_probability=0, repeat_separator="")
BOM = b"\xef\xbb\xbf"
LINE = library_text([entry("ねこ")]).encode("utf-8")

# What every reader makes of the file: its lines, [] for a blank file, or
# the start of the error naming it (json.load's, or how to mend a mark).
MARKED = "texts.json の先頭に BOM があります。BOM なしの UTF-8 で保存し直してください"
BLANK_CASES = [
    pytest.param(BOM + LINE, MARKED, id="mark-then-library"),
    pytest.param(BOM, MARKED, id="mark-alone"),
    pytest.param(BOM + b" \r\n\t", MARKED, id="mark-then-blanks"),
    pytest.param(b" \r\n\t", [], id="json-white-space"),
    pytest.param("\u3000".encode(), "texts.json: Expecting value", id="ideographic-space"),
    pytest.param("\u00a0\n".encode(), "texts.json: Expecting value", id="no-break-space"),
    pytest.param("\u2028".encode(), "texts.json: Expecting value", id="line-separator"),
    pytest.param(" \u3000 ".encode(), "texts.json: Expecting value", id="ideographic-space-among-blanks"),
    pytest.param(BOM + BOM + LINE, MARKED, id="two-marks"),
]


def engine_lines(workdir):
    mill = phrase_mill.PhraseMill("userfile/texts.json", "userfile/split_chars.txt", "userfile/replacements.txt")
    try:
        _, _, steps = mill.generate_babblory(**ONE)
    except ValueError as e:
        if str(e) == "保存されたテキストがありません":
            return []
        raise
    return [steps[0]["output"]]


def writer_lines(workdir):
    return [e["text"] if isinstance(e, dict) else e for e in writer.read("userfile/texts.json")]


@pytest.mark.parametrize("raw, expected", BLANK_CASES)
@pytest.mark.parametrize("read", [engine_lines, writer_lines], ids=["engine", "writer"])
def test_every_reader_takes_the_mark_and_blanks_alike(workdir, raw, expected, read):
    (workdir / "userfile/texts.json").write_bytes(raw)
    if isinstance(expected, list):
        assert read(workdir) == expected
    else:
        with pytest.raises(ValueError, match=expected):
            read(workdir)


@pytest.mark.parametrize("raw, expected", BLANK_CASES)
def test_the_list_window_takes_the_mark_and_blanks_alike(workdir, shelf, boxes, raw, expected):
    (workdir / "userfile/texts.json").write_bytes(raw)
    if isinstance(expected, list):
        assert ListWindow(shelf).texts() == expected
        assert list(boxes) == []
    else:
        shelf.show_text_list_window()
        [(kind, _, message)] = list(boxes)
        assert kind == "showerror" and expected in message


@pytest.mark.parametrize("raw, expected", BLANK_CASES)
def test_a_change_refuses_what_every_reader_refuses(workdir, raw, expected):
    path = workdir / "userfile/texts.json"
    path.write_bytes(raw)
    if isinstance(expected, list):
        writer.apply("userfile/texts.json", [("append", [entry("いぬ")])])
        written = path.read_bytes()
        assert [e["text"] for e in json.loads(written)] == expected + ["いぬ"]
    else:
        with pytest.raises(ValueError, match=expected):
            writer.apply("userfile/texts.json", [("append", [entry("いぬ")])])
        assert path.read_bytes() == raw


# ---- settings nested too deep --------------------------------------------------------------

DEEP = "[" * 600 + "]" * 600


@pytest.mark.parametrize("where, named", [
    pytest.param('"presets": {"深い": {"settings": {"x": %s}}, "いつもの": {"settings": {"min_words": 3}}}',
                 "「presets」の「深い」", id="preset"),
    pytest.param('"window_geometry": {"main": %s}', "「window_geometry」の「main」", id="window-size"),
    pytest.param('"settings": {"min_words": %s}', "「settings」の「min_words」", id="setting"),
    pytest.param('"randomizer_config": {"min_words": %s}', "「randomizer_config」の「min_words」", id="randomiser"),
    pytest.param('"someday": %s', "「someday」", id="unknown-key"),
])
def test_a_setting_nested_too_deep_is_set_aside_and_the_application_starts(workdir, tk_root, boxes, capsys,
                                                                           where, named):
    path = workdir / "userfile/settings.json"
    raw = ("{" + where % DEEP + "}").encode("utf-8")
    path.write_bytes(raw)
    app = babblory.BabbloryApp(tk_root)
    out = capsys.readouterr().out
    assert named in out and "入れ子が深すぎます" in out
    assert path.read_bytes() == raw                           # untouched until the next save
    app.prefs_ledger.save_settings()
    assert (workdir / "userfile/settings.json.broken").read_bytes() == raw
    saved = json.loads(path.read_text(encoding="utf-8"))
    if "いつもの" in where:
        assert saved["presets"] == {"いつもの": {"settings": {"min_words": 3}}}
    assert DEEP not in path.read_text(encoding="utf-8")


# ---- lone surrogates: the line is named where it cannot go, kept where it can --------------

LONE = "い\ud800ぬ"      # a "\ud800" escape another program wrote


def test_a_generation_picking_a_lone_surrogate_names_the_line(workdir, tk_root, boxes):
    (workdir / "userfile/texts.json").write_text(json.dumps([entry("ねこ", star=0), entry(LONE)]), encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    for _ in range(3):
        app.show_babblory()
    assert boxes.errors == [("エラー", "テキストデータの 2 件目「い\ufffdぬ」のテキストに UTF-8 で扱えない文字があります"
                                      "（texts.json を直してください）")] * 3


def test_the_export_names_the_line_it_cannot_write(workdir, shelf, boxes, monkeypatch):
    FakeOpener(monkeypatch)
    (workdir / "userfile/texts.json").write_text(json.dumps([entry("ねこ"), entry("かさ"), entry(LONE)]),
                                                 encoding="utf-8")
    ListWindow(shelf).press("エクスポート")
    [(kind, _, message)] = list(boxes)
    assert kind == "showerror" and message.startswith("エクスポートに失敗しました: ")
    assert "texts.json の3件目のセリフ 'い\\ud800ぬ' に UTF-8 で保存できない文字があります" in message
    assert not (workdir / "userfile/export.txt").exists()


def test_keeping_a_group_with_a_lone_surrogate_names_it_and_later_groups_are_kept(workdir, tk_root, boxes):
    from check_support import App, Review, run_check, stub_params
    from lore_shelf import LoreShelf
    (workdir / "userfile/texts.json").write_text(
        json.dumps(["あいうえお", "あいうえか", "かきくけ" + LONE, "かきくけこ" + LONE]), encoding="utf-8")
    checker = LoreShelf(App(tk_root))
    stub_params(checker, (4, 0.7))
    review = run_check(checker)
    assert review is not None
    review.skip()
    review.skip()
    errors = [m for k, _, m in boxes if k == "showerror"]
    assert len(errors) == 1 and errors[0].startswith("スキップリストの保存に失敗しました: ")
    assert "texts.json の" in errors[0] and "件目のセリフ 'かきくけ" in errors[0]
    kept = json.loads((workdir / "userfile/texts_similarity_skip.json").read_text(encoding="utf-8"))
    assert [sorted(group) for group in kept] == [sorted(["あいうえお", "あいうえか"])]


def star_other(lw):
    lw.star(lw.index_of("ねこ"), 5)


def star_odd(lw):
    lw.star(lw.index_of("い\ufffdぬ"), 5)


def edit_other(lw):
    lw.edit_text("ねこ", "ねこだ")


@pytest.mark.parametrize(
    "action, after",
    [
        pytest.param(star_other, [("ねこ", 5), (LONE, 3)], id="star-another-line"),
        pytest.param(star_odd, [("ねこ", 3), (LONE, 5)], id="star-the-odd-line"),
        pytest.param(edit_other, [("ねこだ", 3), (LONE, 3)], id="edit-another-line"),
    ],
)
def test_a_line_with_a_lone_surrogate_stops_no_change_in_the_list_window(workdir, shelf, boxes, action, after):
    path = workdir / "userfile/texts.json"
    odd = entry(LONE)
    path.write_text(json.dumps([entry("ねこ"), odd]), encoding="utf-8")
    action(ListWindow(shelf))
    assert list(boxes) == []
    raw = path.read_bytes()
    written = json.loads(raw.decode("utf-8"))
    assert [(e["text"], e["star"]) for e in written] == after
    assert written[1] == {**odd, "star": after[1][1]}
    assert '"text": "い\\ud800ぬ"'.encode() in raw
