"""The list window's edit dialog: what it opens with, what a save stores
(with the text changed, untouched row and vowel menus take the new reading's
initial and vowel together; with the text unchanged every stored value
stays; a missing last vowel is added as ""; a changed row stores its
representative kana; texts starting with っ or ヴ), the validation of texts starting with
kana, refused input, the keys, a bare string, a failed write, an entry
gone from the file, and a list closed with its dialog open."""
import gc
import sys

import pytest

import lore_shelf
from list_window_support import LIBRARY, ListWindow, read_library, shelf, write_library  # noqa: F401 (fixture)

A, I, U, O = "a　(あ/ア行)", "i　(い/イ行)", "u　(う/ウ行)", "o　(お/オ行)"
TSU = "tsu (っ)"
AUTO = "なし（自動判定）"
KANA_ONLY = "頭文字が仮名のため、行/母音は正しい値に設定してください。"


def edit(workdir, shelf, stored):
    """Opens the list over [stored, another entry] in edit mode and clicks
    the stored one."""
    write_library(workdir, [stored, {"text": "ほか", "initial": "ほ", "vowel": "o", "last_vowel": "", "star": 3}])
    lw = ListWindow(shelf)
    lw.press("☆0")
    lw.press("☆2")
    lw.press("☆1")
    lw.edit_mode.invoke()
    lw.click(lw.index_of(stored["text"]))
    return lw, lw.dialog()


def e(text, initial="あ", vowel="a", last_vowel="", star=4, **more):
    return {"text": text, "initial": initial, "vowel": vowel, "last_vowel": last_vowel, "star": star, **more}


@pytest.mark.parametrize(
    "stored, shown",
    [
        pytest.param(e("ぱん", "ぱ"), ("ぱん", "は行", A, AUTO), id="ぱ is は行"),
        pytest.param(e("ばか", "ば"), ("ばか", "は行", A, AUTO), id="ば is は行"),
        pytest.param(e("ひと", "ひ", "i"), ("ひと", "は行", I, AUTO), id="ひ is は行"),
        pytest.param(e("きつね", "き", "i", "e"), ("きつね", "か行", I, "e　(え/エ行)"), id="き is か行"),
        pytest.param(e("！", None, None, None), ("！", "あ行", A, AUTO), id="nulls"),
        pytest.param({"text": "keys"}, ("keys", "あ行", A, AUTO), id="missing keys"),
        pytest.param(e("ー", "ー", "x"), ("ー", "あ行", A, AUTO), id="no row, no vowel code"),
        pytest.param(e("っす", "っ", None, "tsu"), ("っす", "た行", A, TSU), id="っ"),
    ],
)
def test_the_dialog_opens_with_the_entry(workdir, shelf, stored, shown):
    lw, dialog = edit(workdir, shelf, stored)
    assert dialog.values() == shown
    assert dialog.win.title() == "単語を編集"
    assert dialog.win.focus_get() == dialog.text
    assert dialog.win.grab_current() == dialog.win


def saved(workdir, shelf, stored, **changes):
    lw, dialog = edit(workdir, shelf, stored)
    dialog.set(**changes)
    dialog.save()
    lw.settle()
    return lw, dialog, read_library(workdir)[0]


@pytest.mark.parametrize(
    "stored, changes, written",
    [
        pytest.param(e("きつね", "き", "i"), {}, e("きつね", "き", "i"), id="unchanged: initial き stays"),
        pytest.param(e("ぱん", "ぱ"), {}, e("ぱん", "ぱ"), id="unchanged: ぱ stays"),
        pytest.param(e("きつね", "き", "i"), {"text": "ぎんが"}, e("ぎんが", "ぎ", "i"), id="row kept: the new reading's kana"),
        pytest.param(e("漢字", "か", "a"), {"text": "気持ち"}, e("気持ち", "き", "i"), id="new text: initial and vowel from its reading"),
        pytest.param(e("♪", None, None), {"text": "愛してる"}, e("愛してる", "あ", "a"), id="new text over nulls: from its reading"),
        pytest.param(e("漢字", "か", "a"), {"text": "山"}, e("山", "や", "a"), id="new text, reading in another row"),
        pytest.param(e("うみ", "う", "u"), {"text": "ヴァイ"}, e("ヴァイ", "う", "u"), id="new text: ゔ stored as う"),
        pytest.param(e("かき", "か", "a", "i"), {"text": "♪♪"}, e("♪♪", None, None, "i"), id="new text without reading: nulls"),
        pytest.param(e("漢字", "か", "a"), {"text": "山", "vowel": O}, e("山", "や", "o"), id="new text, vowel chosen: row from reading"),
        pytest.param(e("漢字", "か", "a"), {"text": "山", "row": "ま行"}, e("山", "ま", "a"), id="new text, row chosen: vowel from reading"),
        pytest.param(e("かし", "か"), {"text": "しか", "row": "さ行", "vowel": I}, e("しか", "さ", "i"), id="row changed: its kana"),
        pytest.param(e("ABC", "A", None), {"row": "ら行"}, e("ABC", "ら", None), id="latin: any row"),
        pytest.param(e("！あ", None, None, None), {}, e("！あ", None, None, None), id="nulls untouched stay null"),
        pytest.param({"text": "！？", "star": 2}, {}, {"text": "！？", "star": 2, "last_vowel": ""}, id="missing last vowel added as empty"),
        pytest.param(e("っす", "っ", None), {}, e("っす", "っ", None), id="っ can be saved"),
        pytest.param(e("ヴァイオリン", "う", "u"), {}, e("ヴァイオリン", "う", "u"), id="ヴ: あ行 and u"),
        pytest.param(e("うみ", "う", "u", "i"), {"last": AUTO}, e("うみ", "う", "u", ""), id="last vowel to auto"),
        pytest.param(e("うみ", "う", "u"), {"last": I}, e("うみ", "う", "u", "i"), id="last vowel chosen"),
        pytest.param(e("うみ", "う", "u"), {"text": " \u3000うみ\n"}, e("うみ", "う", "u"), id="text stripped"),
        pytest.param(e("うみ", "う", "u", extra=1), {"text": "うま"}, e("うま", "う", "u", extra=1), id="other keys kept"),
    ],
)
def test_a_save_changes_only_what_the_user_changed(workdir, shelf, stored, changes, written):
    lw, dialog, got = saved(workdir, shelf, stored, **changes)
    assert not dialog.is_open()
    assert list(got.items()) == list(written.items())
    assert read_library(workdir)[1]["text"] == "ほか"


def test_a_save_reloads_the_list(workdir, shelf, boxes):
    lw, dialog, got = saved(workdir, shelf, e("きつね", "き", "i"), text="きのこ")
    assert boxes == []
    assert "きのこ" in lw.texts() and lw.info(lw.index_of("きのこ")) == "[き行 / 母音:i]"
    assert got["star"] == 4


@pytest.mark.parametrize(
    "stored, changes, lines",
    [
        pytest.param(e("きつね", "き", "i"), {"row": "さ行", "vowel": A}, ["  正しい行 → 「か行」", "  正しい母音 → 「i　(い/イ行)」"], id="both"),
        pytest.param(e("きつね", "き", "i"), {"row": "さ行"}, ["  正しい行 → 「か行」"], id="row only"),
        pytest.param(e("ヴァイオリン", "う", "u"), {"row": "か行"}, ["  正しい行 → 「あ行」"], id="ヴ expects あ行"),
        pytest.param(e("かき", "か", "a"), {"text": "いか", "row": "さ行", "vowel": U}, ["  正しい行 → 「あ行」", "  正しい母音 → 「i　(い/イ行)」"], id="edited text, both chosen"),
        pytest.param(e("いか", "あ", "i"), {"text": "かき", "row": "さ行"}, ["  正しい行 → 「か行」"], id="edited text, row chosen: vowel from the reading"),
    ],
)
def test_a_kana_text_must_agree_with_its_reading(workdir, shelf, boxes, stored, changes, lines):
    lw, dialog = edit(workdir, shelf, stored)
    before = (workdir / LIBRARY).read_bytes()
    dialog.set(**changes)
    dialog.save()
    assert boxes == [("showerror", "入力エラー", "\n".join([KANA_ONLY, *lines]))]
    assert boxes.parents == [dialog.win]
    assert dialog.is_open() and (workdir / LIBRARY).read_bytes() == before


@pytest.mark.parametrize("text", ["", " \u3000\n"])
def test_an_empty_text_is_refused(workdir, shelf, boxes, text):
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    before = (workdir / LIBRARY).read_bytes()
    dialog.set(text=text)
    dialog.save()
    assert boxes == [("showwarning", "警告", "単語を入力してください")] and boxes.parents == [dialog.win]
    assert dialog.is_open() and (workdir / LIBRARY).read_bytes() == before


def test_return_saves_and_escape_closes(workdir, shelf):
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    dialog.set(text="うま")
    dialog.text.focus_force()
    dialog.text.event_generate("<Escape>")
    assert not dialog.is_open() and read_library(workdir)[0]["text"] == "うみ"
    lw.click(lw.index_of("うみ"))
    dialog = lw.dialog()
    dialog.set(text="うま")
    dialog.menus[0].focus_force()
    dialog.menus[0].event_generate("<Return>")
    assert not dialog.is_open() and read_library(workdir)[0]["text"] == "うま"


def test_the_analyser_is_looked_up_at_save_time(workdir, shelf, boxes, monkeypatch):
    calls = []

    def reading(text):
        calls.append(text)
        return {"original": text, "initial_yomi_hira": "さ", "initial_yomi_kana": "サ", "initial_vowel": "a"}

    monkeypatch.setattr(lore_shelf, "get_initial_info_final", reading)
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    dialog.save()
    assert calls == ["うみ"] and boxes[0][1] == "入力エラー"


def test_a_bare_string_cannot_be_edited(workdir, shelf, boxes):
    write_library(workdir, ["bare"])
    lw = ListWindow(shelf)
    lw.edit_mode.invoke()
    lw.click(0)
    assert boxes == [("showwarning", "警告", "このエントリは編集できません")] and boxes.parents == [lw.win]
    assert [w for w in lw.win.winfo_children() if w.winfo_class() == "Toplevel"] == []


def test_a_failed_write_keeps_the_dialog_and_the_entry(workdir, shelf, boxes, failing_writes):
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    before = (workdir / LIBRARY).read_bytes()
    dialog.set(text="うま")
    with failing_writes():
        dialog.save()
    ((kind, title, message),) = boxes
    assert (kind, title) == ("showerror", "エラー") and message.startswith("保存に失敗しました: ")
    assert boxes.parents == [dialog.win]
    assert dialog.is_open() and (workdir / LIBRARY).read_bytes() == before
    dialog.win.destroy()
    lw.star(lw.index_of("うみ"), 1)          # the list's copy still holds the old entry
    assert read_library(workdir)[0] == e("うみ", "う", "u", star=1)


def test_an_entry_gone_from_the_file_is_reported_and_the_list_reloaded(workdir, shelf, boxes):
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    write_library(workdir, [e("べつ", "べ", "e")])
    dialog.set(text="うま")
    dialog.save()
    assert [b[:2] for b in boxes] == [("showerror", "エラー")]
    assert not dialog.is_open()
    assert read_library(workdir) == [e("べつ", "べ", "e")]
    lw.settle()
    assert lw.texts() == ["べつ"]


def test_closing_the_list_with_the_dialog_open_releases_both(workdir, shelf):
    app = shelf.app
    lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
    lw.close()
    gc.collect()
    refs = sys.getrefcount(app)
    for _ in range(3):
        lw, dialog = edit(workdir, shelf, e("うみ", "う", "u"))
        dialog.set(text="うま")
        lw.close()
        assert not dialog.is_open()
    gc.collect()
    assert sys.getrefcount(app) == refs
    assert read_library(workdir)[0]["text"] == "うみ"
