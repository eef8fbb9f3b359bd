"""The library writer shared by every window that changes texts.json:
changes applied to the file as it is at write time (found by position and
equal content, else the first equal entry; a rating found by everything but
its star), the exact json.dump form, entries
that moved or vanished, a file that gained a line, a window's copy of the
lines kept whole through a read of the file changed since, and failed writes that
leave the old bytes; a line holding a lone surrogate (a "\\ud800" escape
another program wrote, which UTF-8 cannot carry) kept through every change,
written back as that escape; the file keeps its permission bits across the rewrite; entries
found whatever the order of their keys; elements holding an escape
json.dumps never writes written anew in its form; a large file unchanged
since the last read or write not parsed again, one changed in a later piece
parsed; a value
nested as deep as json.dumps goes is written, one level deeper is refused
with json.dumps's own RecursionError."""
import json
import os

import pytest

from fakes import entry, library_form
from _babblory_common_hooks import library as writer


def dump(data):
    return json.dumps(data, ensure_ascii=False, indent=2)


@pytest.fixture
def lib(tmp_path):
    path = tmp_path / "texts.json"

    def write(data):
        path.write_text(dump(data), encoding="utf-8")
        return str(path)

    write.path = path
    return write


A, B, C = entry("あい"), entry("かき"), entry("さし", star=5)


@pytest.mark.parametrize(
    "before, changes, after",
    [
        pytest.param([A, B, C], [("set", 1, B, "star", 1)], [A, entry("かき", 1), C], id="set-field"),
        pytest.param([A, "うた", C], [("replace", 1, "うた", entry("うた"))], [A, entry("うた"), C], id="replace-bare-string"),
        pytest.param([A, B, C], [("delete", 0, A), ("delete", 2, C)], [B], id="delete-two"),
        pytest.param([A, B], [("append", [C, "ねこ"])], [A, B, C, "ねこ"], id="append"),
        pytest.param([A, B], [("set", 0, A, "star", 0), ("append", [C])], [entry("あい", 0), B, C], id="set-and-append"),
        pytest.param([A, B, C], [("replace", 2, C, entry("す")), ("delete", 0, A)], [B, entry("す")], id="replace-and-delete"),
        pytest.param([A, B], [("set", 1, B, "star", None)], [A, {**B, "star": None}], id="set-null"),
    ],
)
def test_changes_are_applied_and_written_in_the_library_form(lib, before, changes, after):
    path = lib(before)
    status, written = writer.apply(path, changes)
    assert status == "written"
    assert written == after
    assert lib.path.read_text(encoding="utf-8") == dump(after)


def test_a_line_added_after_the_window_read_the_file_is_kept(lib):
    # The window read [A, B]; another window has since added C.
    path = lib([A, B, C])
    assert writer.apply(path, [("set", 1, B, "star", 0)])[0] == "written"
    assert json.loads(lib.path.read_text(encoding="utf-8")) == [A, {**B, "star": 0}, C]


@pytest.mark.parametrize("rewrite", ["same-size", "same-size-and-time"])
def test_a_file_changed_in_place_since_the_last_write_is_read_anew(lib, rewrite):
    # The writer does not parse again a file it wrote or read itself, but
    # only when the file still holds exactly that text: another program that
    # rewrote one character in place (same size, and even the same times) is
    # seen.
    path = lib([A, B])
    assert writer.apply(path, [("set", 0, A, "star", 1)])[0] == "written"
    text = lib.path.read_text(encoding="utf-8")
    stat = os.stat(path)
    lib.path.write_text(text.replace("かき", "くけ"), encoding="utf-8")
    if rewrite == "same-size-and-time":
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    assert os.path.getsize(path) == stat.st_size
    status, written = writer.apply(path, [("append", [C])])
    assert status == "written"
    assert written == [entry("あい", 1), entry("くけ"), C]
    assert lib.path.read_text(encoding="utf-8") == dump(written)


@pytest.mark.parametrize("kept_from", ["read", "written"])
def test_a_copy_of_the_lines_keeps_its_texts_through_a_read_of_the_changed_file(lib, kept_from):
    # A window's copy of the lines (the bulk replacement's, the similarity
    # review's) shares the text the reader keeps for the file; a read of the
    # file changed since takes that text again to read into only when nothing
    # else holds it. Same size: it would be read into the very same place.
    path = lib([A, B])
    if kept_from == "written":
        assert writer.apply(path, [("set", 0, A, "star", 1)])[0] == "written"
    before = json.loads(lib.path.read_text(encoding="utf-8"))
    kept = writer.keep_lines(path)
    text = lib.path.read_text(encoding="utf-8")
    lib.path.write_text(text.replace("あい", "うえ").replace("かき", "くけ"), encoding="utf-8")
    assert os.path.getsize(path) == len(text.encode("utf-8"))
    status, written = writer.apply(path, [("append", [C])])
    assert [e["text"] for e in written] == ["うえ", "くけ", "さし"]
    assert kept() == before
    assert writer.keep_lines(path)() == written


def test_an_entry_that_moved_is_found_by_content(lib):
    # The window saw B at 1; another window inserted a line before it.
    path = lib([C, A, B])
    status, written = writer.apply(path, [("set", 1, B, "star", 4)])
    assert status == "written"
    assert written == [C, A, {**B, "star": 4}]


def test_of_two_equal_entries_the_one_at_the_position_is_changed(lib):
    path = lib([A, B, A])
    assert writer.apply(path, [("delete", 2, A)])[1] == [A, B]
    path = lib([A, B, A])
    assert writer.apply(path, [("set", 2, A, "star", 1)])[1] == [A, B, {**A, "star": 1}]


def test_equal_entries_each_claim_their_own_element(lib):
    # Both copies deleted although the positions no longer match.
    path = lib([B, A, A])
    assert writer.apply(path, [("delete", 0, A), ("delete", 1, A)])[1] == [B]


def test_an_entry_that_vanished_writes_nothing(lib):
    path = lib([A, C])
    before = lib.path.read_bytes()
    status, missing = writer.apply(path, [("set", 0, A, "star", 1), ("delete", 1, B)])
    assert (status, missing) == ("gone", [1])
    assert lib.path.read_bytes() == before


def test_an_entry_whose_content_changed_counts_as_gone(lib):
    path = lib([{**B, "star": 5}])
    assert writer.apply(path, [("set", 0, B, "star", 1)])[0] == "gone"


def test_an_entry_found_whatever_the_order_of_its_keys_in_the_file(lib):
    # Objects are equal as dicts are: by key, not by where each key stands.
    path = lib([A])
    lib.path.write_text('[{"star": 3, "text": "あ"}]', encoding="utf-8")
    status, written = writer.apply(path, [("set", 0, {"text": "あ", "star": 3}, "star", 5)])
    assert (status, written) == ("written", [{"star": 5, "text": "あ"}])
    assert lib.path.read_text(encoding="utf-8") == dump([{"star": 5, "text": "あ"}])


# Escapes json.dumps (ensure_ascii=False) never writes, as another program may:
# the element is not in the writer's own form and is written anew.
ESCAPES = [
    pytest.param(r"\u0008", "\b", id="u0008"),
    pytest.param(r"\u000c", "\f", id="u000c"),
    pytest.param(r"\u000a", "\n", id="u000a"),
    pytest.param(r"\u000d", "\r", id="u000d"),
    pytest.param(r"\u0009", "\t", id="u0009"),
    pytest.param(r"\u0022", '"', id="u0022"),
    pytest.param(r"\u005c", "\\", id="u005c"),
    pytest.param(r"\u002f", "/", id="u002f"),
    pytest.param(r"\/", "/", id="solidus"),
    pytest.param(r"\u0041", "A", id="u0041"),
    pytest.param(r"\u00e9", "é", id="u00e9"),
    pytest.param(r"\u3042", "あ", id="u3042"),
    pytest.param(r"\u001F", "\x1f", id="u001F-upper-case"),
    pytest.param(r"\u007f", "\x7f", id="u007f"),
    pytest.param(r"\ud83d\ude00", "😀", id="surrogate-pair"),
]


@pytest.mark.parametrize("escape, char", ESCAPES)
@pytest.mark.parametrize("shape", ["bare", "object"])
def test_an_element_with_an_escape_json_dumps_never_writes_is_written_anew(lib, escape, char, shape):
    path = lib([])
    if shape == "bare":
        lib.path.write_text('[\n  "' + escape + '"\n]', encoding="utf-8")
        element = char
    else:
        lib.path.write_text('[\n  {\n    "text": "a' + escape + 'b",\n    "star": 3\n  }\n]', encoding="utf-8")
        element = {"text": "a" + char + "b", "star": 3}
    assert writer.apply(path, [("append", ["x"])]) == ("written", [element, "x"])
    assert lib.path.read_text(encoding="utf-8") == dump([element, "x"])


def test_an_element_as_json_dumps_writes_it_is_kept_as_it_stands(lib):
    path = lib([])
    lib.path.write_text('[\n  "\\b\\f\\n\\r\\t\\"\\\\\\u0000\\u001f"\n]', encoding="utf-8")
    writer.apply(path, [("append", ["x"])])
    assert lib.path.read_text(encoding="utf-8") == dump(["\b\f\n\r\t\"\\\x00\x1f", "x"])


def big_library(size):
    """Entries enough for a file of at least `size` bytes."""
    one = len(dump([entry("あいうえおかきくけこ-0000000", 3)]))
    return [entry(f"あいうえおかきくけこ-{i:07d}", 3) for i in range(size // one + 1)]


def test_an_unchanged_large_file_is_not_parsed_again_and_a_changed_one_is(lib):
    # The file is compared with the text last read or written piece by piece
    # (1 MiB at a time); each piece against its own place in that text.
    data = big_library(4 << 20)
    path = lib(data)
    assert lib.path.stat().st_size >= 4 << 20
    assert writer.apply(path, [("set", 0, data[0], "star", 1)], "size")[0] == "written"
    parses = writer.parse_count()
    data[0] = {**data[0], "star": 1}
    assert writer.apply(path, [("set", 1, data[1], "star", 2)], "size")[0] == "written"
    assert writer.parse_count() == parses                 # unchanged since this process wrote it
    data[1] = {**data[1], "star": 2}
    # Another program changes one character in the last piece, same size.
    text = lib.path.read_text(encoding="utf-8")
    at = text.rindex('"star": 3')
    lib.path.write_text(text[:at] + '"star": 4' + text[at + 9:], encoding="utf-8")
    assert writer.apply(path, [("set", 2, data[2], "star", 0)], "size")[0] == "written"
    assert writer.parse_count() == parses + 1
    assert json.loads(lib.path.read_text(encoding="utf-8"))[-1]["star"] == 4


@pytest.mark.parametrize(
    "now, change, after",
    [
        pytest.param([{**B, "star": 5}], ("rate", 0, B, 1), [{**B, "star": 1}], id="star-changed-elsewhere"),
        pytest.param([{k: v for k, v in B.items() if k != "star"}], ("rate", 0, B, 2), [{**B, "star": 2}],
                     id="star-gone-elsewhere"),
        pytest.param([{**B, "star": None}], ("rate", 0, {**B, "star": "x"}, 4), [{**B, "star": 4}], id="odd-stars"),
        pytest.param([C, A, {**B, "star": 0}], ("rate", 0, B, 4), [C, A, {**B, "star": 4}], id="moved-and-re-rated"),
        pytest.param([{**B, "star": 5}, B], ("rate", 0, B, 1), [{**B, "star": 1}, B], id="the-one-at-the-position"),
        pytest.param([{**B, "star": 5}, {**B, "text": "かきく"}], ("rate", 1, {**B, "text": "かきく", "star": 2}, 4),
                     [{**B, "star": 5}, {**B, "text": "かきく", "star": 4}], id="by-its-text"),
    ],
)
def test_a_rating_finds_its_line_whatever_rating_it_has_now(lib, now, change, after):
    path = lib(now)
    assert writer.apply(path, [change]) == ("written", after)


@pytest.mark.parametrize(
    "now",
    [
        pytest.param([{**B, "text": "かきく"}], id="text-changed"),
        pytest.param([{**B, "vowel": "o", "star": 5}], id="reading-changed"),
        pytest.param(["かき"], id="now-a-bare-string"),
        pytest.param([{**B, "extra": 1}], id="a-field-added"),
    ],
)
def test_a_rating_of_a_line_changed_otherwise_counts_as_gone(lib, now):
    path = lib(now)
    before = lib.path.read_bytes()
    assert writer.apply(path, [("rate", 0, B, 1)]) == ("gone", [0])
    assert lib.path.read_bytes() == before


def test_the_callers_entry_is_not_changed_by_a_set(lib):
    path = lib([A])
    mine = dict(A)
    writer.apply(path, [("set", 0, mine, "star", 0)])
    assert mine == A


@pytest.mark.parametrize("blank", [b"", b" \n\t"], ids=["empty", "blanks"])
def test_a_blank_file_is_an_empty_library(tmp_path, blank):
    path = tmp_path / "texts.json"
    path.write_bytes(blank)
    assert writer.read(str(path)) == []
    assert writer.apply(str(path), [("append", [A])]) == ("written", [A])


def test_a_missing_file_is_an_empty_library(tmp_path):
    path = str(tmp_path / "texts.json")
    assert writer.read(path) == []
    assert writer.apply(path, [("append", [A])]) == ("written", [A])
    assert writer.apply(str(tmp_path / "none.json"), [("delete", 0, A)]) == ("gone", [0])


@pytest.mark.parametrize(
    "content, error",
    [
        pytest.param(b'{"text": "x"}', ValueError, id="object"),
        pytest.param(b"[", ValueError, id="truncated"),
        pytest.param("\u3000[]".encode(), ValueError, id="ideographic-space"),
        pytest.param('["あ"]'.encode("cp932"), ValueError, id="not-utf8"),
    ],
)
def test_an_unreadable_file_is_reported_and_left_alone(tmp_path, content, error):
    path = tmp_path / "texts.json"
    path.write_bytes(content)
    with pytest.raises(error):
        writer.apply(str(path), [("append", [A])])
    assert path.read_bytes() == content


def test_a_set_on_a_bare_string_is_refused(lib):
    path = lib(["うた"])
    with pytest.raises(ValueError):
        writer.apply(path, [("set", 0, "うた", "star", 1)])
    assert json.loads(lib.path.read_text(encoding="utf-8")) == ["うた"]


def test_a_failed_write_leaves_the_old_bytes_and_no_temporary(lib, failing_writes):
    path = lib([A, B])
    before = lib.path.read_bytes()
    with failing_writes(), pytest.raises(OSError):
        writer.apply(path, [("set", 0, A, "star", 1)])
    assert lib.path.read_bytes() == before
    assert sorted(os.listdir(lib.path.parent)) == ["texts.json", "texts.json.lock"]


# A line of another program's: "\ud800" escaped, which json.load reads as a
# lone surrogate.
ODD = entry("\ud800あ", star=2)


@pytest.mark.parametrize("form", ["another-program", "this-writer"])
@pytest.mark.parametrize(
    "change, after",
    [
        pytest.param(lambda p: writer.apply(p, [("rate", 1, A, 5)])[1], [ODD, entry("あい", 5), B], id="star"),
        pytest.param(lambda p: writer.apply(p, [("rate", 0, ODD, 4)])[1], [entry("\ud800あ", 4), A, B],
                     id="star-of-the-odd-line"),
        pytest.param(lambda p: writer.apply(p, [("append", [C])])[1], [ODD, A, B, C], id="append"),
        pytest.param(lambda p: writer.append_new(p, [C, A])[0], [ODD, A, B, C], id="add"),
        pytest.param(lambda p: writer.apply(p, [("replace", 2, B, entry("かきく"))])[1], [ODD, A, entry("かきく")],
                     id="edit"),
        pytest.param(lambda p: writer.apply(p, [("delete", 1, A)])[1], [ODD, B], id="delete"),
        pytest.param(lambda p: writer.apply(p, [("replace", 1, A, entry("あいい")), ("replace", 2, B, entry("かきき"))])[1],
                     [ODD, entry("あいい"), entry("かきき")], id="bulk-replace"),
        pytest.param(lambda p: writer.apply(p, [("delete", 1, A), ("delete", 2, B)])[1], [ODD], id="delete-all-others"),
        pytest.param(lambda p: writer.apply(p, [("delete", 0, ODD), ("delete", 1, A), ("delete", 2, B)])[1], [],
                     id="delete-all"),
    ],
)
def test_a_line_holding_a_lone_surrogate_is_kept_through_every_change(lib, form, change, after):
    path = lib([])
    text = json.dumps([ODD, A, B]) if form == "another-program" else library_form([ODD, A, B])
    lib.path.write_text(text, encoding="utf-8")
    assert change(path) == after
    raw = lib.path.read_bytes()
    assert raw.decode("utf-8") == library_form(after)      # valid UTF-8: the escape, never the character
    assert json.loads(raw) == after
    assert (b'"text": "\\ud800\xe3\x81\x82"' in raw) == any(e["text"] == ODD["text"] for e in after)


@pytest.mark.parametrize(
    "element",
    [
        pytest.param({"text": "あいうえおかきくけこさしすせそたちつてと\ud800なにぬ", "star": 3}, id="long-text"),
        pytest.param("ね\udc00こ", id="bare-string"),
        pytest.param({"text": "ok", "note": ["\ud83d"]}, id="in-another-field"),
        pytest.param({"text": "ok", "\udfff": 1}, id="in-a-key"),
        pytest.param({"text": "ok\udbff", "star": 1.5}, id="file-read-by-the-interpreter"),
    ],
)
def test_a_lone_surrogate_anywhere_is_written_back_as_its_escape(lib, element):
    path = lib([A, B])
    lib.path.write_text(json.dumps([A, B, element]), encoding="utf-8")
    assert writer.apply(path, [("set", 0, A, "star", 1)]) == ("written", [{**A, "star": 1}, B, element])
    assert lib.path.read_text(encoding="utf-8") == library_form([{**A, "star": 1}, B, element])
    assert json.loads(lib.path.read_bytes())[2] == element


def nested(kind, n):
    """0 inside n lists or n dicts."""
    value = 0
    for _ in range(n):
        value = [value] if kind == "list" else {"k": value}
    return value


def deepest(make):
    """The largest n for which json.dumps takes make(n), called from here.
    Found without indent: the encoder counts the same levels either way,
    and the indented text of 10,000 levels is 200 MB."""
    lo, hi = 1, 20000
    while lo < hi:
        mid = (lo + hi + 1) // 2
        try:
            json.dumps(make(mid), ensure_ascii=False)
            lo = mid
        except RecursionError:
            hi = mid - 1
    return lo


@pytest.mark.parametrize("make", [
    pytest.param(lambda n: nested("list", n), id="lists"),
    pytest.param(lambda n: nested("dict", n), id="dicts"),
    pytest.param(lambda n: (nested("list", n),), id="in-a-tuple"),
    pytest.param(lambda n: {**entry("ふかい"), "note": nested("dict", n)}, id="in-an-entry"),
])
def test_a_value_nested_deeper_than_json_dumps_goes_is_refused_with_its_error(lib, make):
    path = lib([A])
    before = lib.path.read_bytes()
    n = deepest(lambda k: [A, make(k)])
    with pytest.raises(RecursionError) as expected:
        dump([A, make(n + 1)])
    with pytest.raises(RecursionError) as raised:
        writer.apply(path, [("append", [make(n + 1)])])
    assert str(raised.value) == str(expected.value) == "maximum recursion depth exceeded while encoding a JSON object"
    assert lib.path.read_bytes() == before


@pytest.mark.parametrize("make", [
    pytest.param(lambda n: nested("list", n), id="lists"),
    pytest.param(lambda n: (nested("list", n),), id="in-a-tuple"),   # handed to json.dumps whole
])
def test_a_value_as_deep_as_json_dumps_goes_is_written(lib, make):
    path = lib([A])
    n = deepest(lambda k: [A, make(k)])
    assert writer.apply(path, [("append", [make(n)])], "size") == ("written", 2)
    assert lib.path.read_text(encoding="utf-8") == dump([A, make(n)])


def test_odd_values_round_trip_exactly(lib):
    odd = [{"text": "𠮷\u3000\"\\", "initial": None, "vowel": None, "last_vowel": "", "star": 7}, "ら", None, 3]
    path = lib(odd + [A])
    status, written = writer.apply(path, [("delete", 4, A)])
    assert lib.path.read_text(encoding="utf-8") == dump(odd)


def test_a_write_removes_temporaries_that_killed_writers_left(lib):
    import subprocess
    import sys

    done = subprocess.run([sys.executable, "-c", "import os; print(os.getpid())"], capture_output=True, text=True)
    dead = int(done.stdout)
    folder = lib.path.parent
    stale = [f".texts.json.tmp-{dead}-a1b2c3", ".texts.json.tmp-Zx81Qa", f".texts.json.tmp-{os.getpid()}-q9w8e7"]
    kept = [f".texts.json.tmp-{os.getppid()}-live01", ".settings.json.tmp-Zx81Qa", "texts.json.tmp-plain"]
    for name in stale + kept:
        (folder / name).write_text("partial", encoding="utf-8")
    path = lib([A])
    assert writer.apply(path, [("append", [B])])[0] == "written"
    assert sorted(os.listdir(folder)) == sorted(kept + ["texts.json", "texts.json.lock"])


@pytest.mark.parametrize(
    "element, text, star",
    [
        pytest.param(entry("あい", 5), "あい", 5, id="entry"),
        pytest.param("うた", "うた", 3, id="bare-string"),
        pytest.param({"text": "か"}, "か", 3, id="no-star"),
        pytest.param({"text": "か", "star": None}, "か", 3, id="null-star"),
        pytest.param({"text": "か", "star": "4"}, "か", 4, id="star-text-number"),
        pytest.param({"text": "か", "star": "よん"}, "か", 3, id="star-text-word"),
        pytest.param({"text": "か", "star": 2.7}, "か", 2, id="star-real"),
        pytest.param({"text": "か", "star": float("nan")}, "か", 3, id="star-nan"),
        pytest.param({"text": "か", "star": 7}, "か", 7, id="star-out-of-range-kept"),
        pytest.param({"text": 12, "star": 1}, None, 1, id="text-not-string"),
        pytest.param({"star": 1}, None, 1, id="no-text"),
        pytest.param(None, None, 3, id="null"),
        pytest.param(3, None, 3, id="number"),
    ],
)
def test_odd_elements_read_as_the_defaults_say(element, text, star):
    assert writer.entry_text(element) == text
    assert writer.entry_star(element) == star


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o644, 0o604, 0o755], ids=oct)
def test_a_rewrite_keeps_the_file_mode(lib, mode):
    path = lib([A, B])
    os.chmod(path, mode)
    status, _ = writer.apply(path, [("set", 0, A, "star", 1)])
    assert status == "written"
    assert os.stat(path).st_mode & 0o7777 == mode


@pytest.mark.parametrize("umask, mode", [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)], ids=oct)
def test_a_new_file_gets_the_mode_the_umask_allows(tmp_path, umask, mode):
    path = str(tmp_path / "texts.json")
    old = os.umask(umask)
    try:
        assert writer.apply(path, [("append", [A])]) == ("written", [A])
    finally:
        os.umask(old)
    assert os.stat(path).st_mode & 0o7777 == mode


def shown_cursor(win):
    """The cursor over `win`: that of Tk's busy window while it is busy."""
    call = win.tk.call
    if int(call("tk", "busy", "status", str(win))):
        return str(call("tk", "busy", "cget", str(win), "-cursor"))
    return str(win.cget("cursor"))


class CursorProbe:
    """A path that notes the cursor over `win` and over the root each time
    the writer asks for its name: what the user sees while the file is read
    and written."""

    def __init__(self, path, win):
        self.path, self.win, self.seen = str(path), win, []

    def __fspath__(self):
        self.seen.append((shown_cursor(self.win), shown_cursor(self.win._root())))
        return self.path


@pytest.mark.parametrize(
    "prefix, setup, changes, box, reloads",
    [
        pytest.param("保存に失敗しました: ", "fail", [("set", 0, A, "star", 1)], "保存に失敗しました: ", 0, id="write-error"),
        pytest.param("重複統合の保存に失敗しました: ", "fail", [("delete", 1, B)], "重複統合の保存に失敗しました: ", 0,
                     id="write-error-own-prefix"),
        pytest.param("保存に失敗しました: ", "", [("delete", 0, C)], None, 1, id="entry-gone"),
    ],
)
def test_a_reported_write_shows_its_failures_over_the_window(lib, tk_root, boxes, failing_writes, prefix, setup, changes,
                                                             box, reloads):
    import contextlib
    import tkinter

    win = tkinter.Toplevel(tk_root)
    path = lib([A, B])
    before = lib.path.read_bytes()
    reloaded = []
    with failing_writes() if setup == "fail" else contextlib.nullcontext():
        assert writer.apply_reporting(win, path, changes, prefix, lambda: reloaded.append(1)) is None
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー")
    if box:
        assert message.startswith(box) and len(message) > len(box)
    else:
        assert "見つかりませんでした" in message
    assert boxes.parents == [win]
    assert len(reloaded) == reloads
    assert lib.path.read_bytes() == before


def test_a_reported_write_hands_back_the_library_and_shows_nothing(lib, tk_root, boxes):
    path = lib([A, B])
    assert writer.apply_reporting(tk_root, path, [("delete", 0, A)], "保存に失敗しました: ", None) == [B]
    assert boxes == []


@pytest.mark.parametrize("count, busy", [pytest.param(10, False, id="small"), pytest.param(14_000, True, id="large")])
def test_a_large_write_shows_the_busy_cursor_until_it_is_done(lib, tk_root, boxes, count, busy):
    import tkinter

    win = tkinter.Toplevel(tk_root)
    win.configure(cursor="hand2")
    lib([entry(f"ながいセリフの{i}番目です") for i in range(count)])
    probe = CursorProbe(lib.path, win)
    assert writer.apply_reporting(win, probe, [("append", [A])], "保存に失敗しました: ", None) is not None
    # Over every window, the one acted in and the main one alike.
    assert (("watch", "watch") in probe.seen) == busy
    assert shown_cursor(win) == "hand2" and shown_cursor(tk_root) != "watch"
