"""The main window with bad files and large input: a settings file that could
not be read is never replaced by the generate action's save while no copy of
it can be kept; an unreadable split_chars.txt does not stop the start; an
unreadable library is reported by the generate action with its reason, and
a library line it cannot use by its position and text; on
one long line the input box's space marks and the output box's word colours
are exactly right in view, stay bounded by what is in view (a paste
included) and follow the view when it moves; an output box the user edited
is not recoloured from positions that no longer fit."""
import shutil
import tkinter

import pytest

import babblory
from file_rights import run_without_file_rights


def userfile(workdir, name):
    return workdir / "userfile" / name


# ---- the settings file -----------------------------------------------------------------


def test_generate_refuses_to_replace_an_unreadable_settings_file_it_cannot_keep(workdir, tk_root, boxes,
                                                                                   monkeypatch):
    settings = userfile(workdir, "settings.json")
    settings.write_text('{"presets": {"mine": {"settings": {"min_words": 9}}}', encoding="utf-8")   # cut short
    before = settings.read_bytes()
    userfile(workdir, "texts.json").write_text('["ねこ"]', encoding="utf-8")

    def disk_full(src, dst):
        raise OSError(28, "No space left on device", dst)

    monkeypatch.setattr(shutil, "copyfile", disk_full)            # no copy can be made, from the start on
    app = babblory.BabbloryApp(tk_root)
    [(kind, _, told)] = boxes                                      # told at start: the file stays as it is
    assert kind == "showwarning" and "元のファイルはそのまま残してあり" in told
    boxes.clear()
    app.random_button.invoke()
    assert list(boxes) == [("showerror", "エラー", "テキスト生成中にエラーが発生しました: "
                            "読み込めなかった設定ファイルの控えを残せないため、上書きしません: "
                            "settings.json.broken はディスクの空きが足りないため保存できません")]
    assert app.babblory.get("1.0", "end-1c").startswith("ねこ")    # the generation itself went through
    assert settings.read_bytes() == before


# ---- split_chars.txt at start-up --------------------------------------------------------


def test_start_with_a_folder_in_place_of_split_chars(workdir, tk_root, capsys):
    userfile(workdir, "split_chars.txt").mkdir()
    app = babblory.BabbloryApp(tk_root)
    out = capsys.readouterr().out.splitlines()
    assert len(out) == 1 and out[0] == "分割文字の読み込みに失敗しました: split_chars.txt はフォルダのため読み込めません"
    assert userfile(workdir, "split_chars.txt").is_dir()
    assert app.text_gen.load_split_chars() == []


def test_start_with_split_chars_that_may_not_be_read(workdir):
    split = userfile(workdir, "split_chars.txt")
    split.write_text("、\n", encoding="utf-8")
    split.chmod(0)
    code = (
        "import tkinter, babblory\n"
        "root = tkinter.Tk()\n"
        "app = babblory.BabbloryApp(root)\n"
        "print('started', app.input_text.winfo_exists())\n"
        "root.destroy()\n"
    )
    lines = run_without_file_rights(code, workdir)
    assert len(lines) == 2
    assert lines[0] == "分割文字の読み込みに失敗しました: split_chars.txt は読む権限がないため読み込めません"
    assert lines[1] == "started 1"
    assert split.read_bytes() == "、\n".encode()


# ---- the library as the generate action reads it --------------------------------------------


@pytest.mark.parametrize(
    "content, message",
    [
        pytest.param('\ufeff["ねこ"]'.encode(), "テキストデータを読み込めません: texts.json の先頭に BOM があります。"
                     "BOM なしの UTF-8 で保存し直してください", id="byte-order-mark"),
        pytest.param('\u3000["ねこ"]'.encode(), "テキストデータを読み込めません: texts.json: Expecting value: "
                     "line 1 column 1 (char 0)", id="ideographic-space"),
        pytest.param('["ねこ"]'.encode("cp932"), "テキストデータを読み込めません: texts.json: 'utf-8' codec can't decode "
                     "byte 0x82 in position 2: invalid start byte", id="other-encoding"),
        pytest.param(b'[{"text": "ne', "テキストデータを読み込めません: texts.json: Unterminated string starting at: "
                     "line 1 column 11 (char 10)", id="truncated"),
        pytest.param(b'{"text": "ne"}', "テキストデータを読み込めません: JSONの配列ではありません", id="object"),
        pytest.param(None, "テキストデータを読み込めません: texts.json はフォルダのため読み込めません", id="folder"),
        pytest.param(b"[]", "保存されたテキストがありません", id="empty-library"),
        pytest.param('["ねこ", {"text": "いぬ", "star": null}]'.encode(),
                     "テキストデータの 2 件目「いぬ」の☆（null）が数値ではありません", id="line-it-cannot-use"),
        pytest.param(b"", "保存されたテキストがありません", id="empty-file"),
    ],
)
def test_generate_says_why_the_library_could_not_be_read(workdir, tk_root, boxes, content, message):
    app = babblory.BabbloryApp(tk_root)
    texts = userfile(workdir, "texts.json")
    texts.unlink()
    if content is None:
        texts.mkdir()
    else:
        texts.write_bytes(content)
    app.random_button.invoke()
    assert boxes.errors == [("エラー", message)]


def test_words_that_need_no_library_are_generated_without_it(workdir, tk_root, boxes):
    app = babblory.BabbloryApp(tk_root)
    userfile(workdir, "texts.json").write_text("{", encoding="utf-8")
    app._input_hide_placeholder()
    app.input_text.insert("1.0", "ねこ")
    app.input_mode_var.set("sequential")
    app.random_button.invoke()
    assert boxes.errors == [] and app.babblory.get("1.0", "end-1c").startswith("ねこ")
    app.input_text.insert("end", "、＄ね")
    app.random_button.invoke()
    assert boxes.errors == [("エラー", "テキストデータを読み込めません: texts.json: Expecting property name enclosed in double quotes: "
                                 "line 1 column 2 (char 1)")]


def test_missing_library_keeps_its_message(workdir, tk_root, boxes):
    app = babblory.BabbloryApp(tk_root)
    userfile(workdir, "texts.json").unlink()
    app.random_button.invoke()
    assert boxes.errors == [("エラー", "保存されたテキストがありません")]


# ---- one long line ----------------------------------------------------------------------


@pytest.fixture
def shown_app(workdir, tk_root):
    tk_root.deiconify()
    app = babblory.BabbloryApp(tk_root)
    tk_root.update()
    return app


def long_line(words, sep=" "):
    """`words` words of 1 to 7 kana on one line."""
    return sep.join("かきくけこさし"[: 1 + i % 7] for i in range(words))


def ranges(box, tag):
    r = box.tag_ranges(tag)
    return list(zip(r[::2], r[1::2]))


def in_view(box):
    """Index of the first character in view and the text from it to the last."""
    top = box.index("@0,0")
    bottom = box.index(f"@{box.winfo_width()},{box.winfo_height()}")
    return top, box.get(top, f"{bottom} + 1 chars")


def scrollbar_of(box):
    (bar,) = [w for w in box.master.winfo_children() if isinstance(w, tkinter.Scrollbar)]
    return bar


def space_marks(box):
    return len(ranges(box, "space_half")) + len(ranges(box, "space_full"))


def assert_spaces_in_view_marked(box):
    top, shown = in_view(box)
    assert " " in shown
    for k, ch in enumerate(shown):
        tags = box.tag_names(f"{top} + {k} chars")
        assert ("space_half" in tags, "space_full" in tags) == (ch == " ", ch == "\u3000"), (k, ch)


def test_space_marks_on_a_long_line_stay_around_the_view(shown_app, tk_root):
    box = shown_app.input_text
    shown_app._input_hide_placeholder()
    box.insert("1.0", long_line(900).replace("かき ", "かき\u3000"))    # about 4,500 characters
    shown_app.update_input_space_highlight()
    tk_root.update_idletasks()
    assert "\u3000" in in_view(box)[1]
    assert_spaces_in_view_marked(box)
    assert space_marks(box) < 300          # of 900: the view and a margin, not the whole line
    box.see("end")                         # the view moves: the marks follow it
    tk_root.update()
    assert_spaces_in_view_marked(box)
    assert space_marks(box) < 300
    assert scrollbar_of(box).get()[1] == 1.0      # the scrollbar still follows the box


def test_large_paste_is_marked_around_the_view_only(shown_app, tk_root):
    box = shown_app.input_text
    tk_root.clipboard_clear()
    tk_root.clipboard_append(long_line(1200))     # about 6,000 characters
    box.focus_force()
    tk_root.update()                           # the focus takes the placeholder text away
    box.event_generate("<<Paste>>")
    shown_app.update_input_space_highlight()               # as its timer does after the change
    tk_root.update_idletasks()
    assert box.get("1.0", "end-1c") == long_line(1200)
    assert_spaces_in_view_marked(box)
    assert space_marks(box) < 300


class LongResult:
    """Stands in for the engine: `words` words joined by "、", with their
    positions, as generate_babblory returns them."""

    def __init__(self, words):
        texts = ["かきくけこさし"[: 1 + i % 7] for i in range(words)]
        self.text = "、".join(texts)
        self.positions, start = [], 0
        for i, t in enumerate(texts):
            self.positions.append({"start": start, "length": len(t), "index": i})
            start += len(t) + 1
        self.colour = {}                 # offset -> the tag its word gets
        for p in self.positions:
            for k in range(p["start"], p["start"] + p["length"]):
                self.colour[k] = f"word_{p['index'] % 10}"

    def generate_babblory(self, *args):
        return self.text, self.positions, [{"output": ""}] + [{"before": "", "after": ""}] * 12 + [{"output": ""}]


def word_marks(box):
    return sum(len(ranges(box, f"word_{i}")) for i in range(10))


def assert_words_in_view_coloured(box, result, shift=0, or_plain=False):
    """Every character in view has its word's colour and no other (`shift`:
    characters put in front of the text since; `or_plain`: or none)."""
    top, shown = in_view(box)
    first = len(box.get("1.0", top))
    for k in range(len(shown)):
        colours = {t for t in box.tag_names(f"{top} + {k} chars") if t.startswith("word_")}
        expected = result.colour.get(first + k - shift)
        allowed = [{expected} if expected else set()] + ([set()] if or_plain else [])
        assert colours in allowed, (first + k, colours, expected)


def test_output_colours_on_a_long_line_stay_around_the_view(shown_app, tk_root):
    result = shown_app.text_gen = LongResult(900)                 # about 4,500 characters
    shown_app.random_button.invoke()
    box = shown_app.babblory
    assert box.get("1.0", "end-1c") == result.text
    tk_root.update_idletasks()
    assert_words_in_view_coloured(box, result)
    assert word_marks(box) < 400                                  # of 900 words
    box.see("end")                                                # the colours follow the view
    tk_root.update()
    assert_words_in_view_coloured(box, result)
    assert word_marks(box) < 400
    assert scrollbar_of(box).get()[1] == 1.0


def test_output_edited_by_the_user_is_not_recoloured_from_old_positions(shown_app, tk_root):
    result = shown_app.text_gen = LongResult(900)
    shown_app.random_button.invoke()
    box = shown_app.babblory
    box.see("end")
    tk_root.update()
    box.insert("1.0", "X")                 # every word moves one character on
    box.see("1.0")
    tk_root.update()
    assert_words_in_view_coloured(box, result, shift=1, or_plain=True)
    shown_app.random_button.invoke()       # a new generation colours afresh
    tk_root.update_idletasks()
    assert_words_in_view_coloured(box, result)

