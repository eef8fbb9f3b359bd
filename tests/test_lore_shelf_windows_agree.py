"""The windows of one copy agree: a write of the library by one window is
shown by the other open list windows ("セリフライブラリ") and line button
windows ("セリフボタン") from the writer's own lines, with their filters and
where their view was.

Covers: a re-rating in either window followed by a star click, a drag or a
right click on the same line in the other (both work, and both windows show
the new stars); a rating another copy changed after the click's check and
before its write, which a re-rating simply replaces, while a re-rating of a
line whose reading changed so and an edit of a text changed elsewhere still
refuse; a line added through
"セリフ追加", deleted in the list, edited, replaced by "全件置換", or the
whole library deleted, shown by an open line button window (the interpreter
never parsing the file); filters and views kept; the writer left out of its
own announcement, showing the file as written (another copy's line
included); after a run of writes by several windows, both windows
showing what windows opened afresh show; closed windows leaving nothing
listed behind."""
import gc
import json

import pytest

import fakes
from line_keys_support import KeysWindow, library_path, read_library, write_library
from line_keys_support import app  # noqa: F401  (fixture)
from list_window_support import GONE, ListWindow
from tk_support import button, changed_at_write, toplevels


def entry(text, star=3, initial="あ"):
    return fakes.entry(text, star, initial, vowel="a", last_vowel="a")


LIBRARY = [entry("あさ", 3), entry("いぬ", 4, "い"), entry("うみ", 5, "う"), entry("えき", 1, "え")]


def star_of(workdir, text):
    (found,) = [e.get("star") for e in read_library(workdir) if e["text"] == text]
    return found


def rating_in(keys, text):
    (found,) = [r for r, texts in keys.sections().items() if text in texts]
    return found


def stars_in(lw, text):
    return lw.stars(lw.index_of(text)).count("★")


@pytest.fixture
def both(app, workdir):
    """A list window showing every rating and a line button window over one
    library, side by side."""
    write_library(workdir, LIBRARY)
    lw = ListWindow(app.lore_shelf)
    for rating in ("☆2", "☆1", "☆0"):
        lw.press(rating)
    return lw, KeysWindow(app)


# ---- re-rating in one window, then in the other ----------------------------------------

def drag_to(rating):
    def act(lw, keys, text):
        keys.drag(keys.line_button(text), keys.centre(keys.star_button(rating)))
    return act


def right_click(lw, keys, text):
    keys.right_click(keys.line_button(text))


def star(k):
    def act(lw, keys, text):
        lw.star(lw.index_of(text), k)
    return act


@pytest.mark.parametrize("first, first_star, second, second_star", [
    pytest.param(drag_to(4), 4, star(2), 2, id="drag-then-star-click"),
    pytest.param(right_click, 0, star(5), 5, id="right-click-then-star-click"),
    pytest.param(star(1), 1, right_click, 0, id="star-click-then-right-click"),
    pytest.param(star(5), 5, drag_to(2), 2, id="star-click-then-drag"),
])
def test_a_rerating_in_one_window_then_the_other_works_and_both_show_it(both, workdir, boxes, first, first_star,
                                                                          second, second_star):
    lw, keys = both
    first(lw, keys, "あさ")
    lw.settle()
    assert star_of(workdir, "あさ") == first_star
    assert (stars_in(lw, "あさ"), rating_in(keys, "あさ")) == (first_star, first_star)
    second(lw, keys, "あさ")
    lw.settle()
    assert boxes == []
    assert star_of(workdir, "あさ") == second_star
    assert (stars_in(lw, "あさ"), rating_in(keys, "あさ")) == (second_star, second_star)
    assert [e for e in read_library(workdir) if e["text"] != "あさ"] == LIBRARY[1:]


@pytest.mark.parametrize("act", [
    pytest.param(star(2), id="star-click"),
    pytest.param(drag_to(2), id="drag"),
])
def test_a_rating_changed_by_another_program_is_replaced(both, workdir, boxes, act):
    lw, keys = both
    with changed_at_write(library_path(workdir), lambda: write_library(workdir, [entry("あさ", 5), *LIBRARY[1:]])):
        act(lw, keys, "あさ")
    lw.settle()
    assert boxes == []
    assert read_library(workdir) == [entry("あさ", 2), *LIBRARY[1:]]
    assert (stars_in(lw, "あさ"), rating_in(keys, "あさ")) == (2, 2)


@pytest.mark.parametrize("act", [
    pytest.param(star(2), id="star-click"),
    pytest.param(drag_to(2), id="drag"),
])
def test_a_rerating_of_a_line_whose_reading_changed_elsewhere_refuses(both, workdir, boxes, act):
    lw, keys = both
    changed = [{**LIBRARY[0], "vowel": "o"}, *LIBRARY[1:]]
    with changed_at_write(library_path(workdir), lambda: write_library(workdir, changed)):
        act(lw, keys, "あさ")
    (title, message), = [b[1:] for b in boxes]
    assert title == "エラー" and message.startswith("対象のセリフがファイルに見つかりませんでした")
    assert read_library(workdir) == changed


def test_an_edit_of_a_text_changed_elsewhere_still_refuses(both, workdir, boxes):
    lw, keys = both
    lw.edit_mode.invoke()
    lw.click(lw.index_of("あさ"))
    dialog = lw.dialog()
    # another program renames the line while the dialog is open
    changed = [{**LIBRARY[0], "text": "あさひ"}, *LIBRARY[1:]]
    write_library(workdir, changed)
    written = library_path(workdir).read_bytes()
    dialog.set(text="あさって")
    dialog.save()
    assert boxes == [("showerror", "エラー", GONE)]
    assert library_path(workdir).read_bytes() == written


# ---- other writers, shown by an open line button window -----------------------------------

def add_line(app, lw, modal):
    before = set(map(str, toplevels(app.root)))
    app.lore_shelf.open_add_text_window()
    (win,) = [w for w in toplevels(app.root) if str(w) not in before]
    win.nametowidget("input.text").insert("1.0", "かもめ")
    modal.then(lambda dialog: button(dialog, "はい").invoke())
    button(win, "保存").invoke()


def delete_picked(app, lw, modal):
    lw.delete_mode.invoke()
    lw.click(lw.index_of("いぬ"))
    lw.delete_button.invoke()


def delete_all(app, lw, modal):
    lw.press("全削除")


def edit_text(app, lw, modal):
    lw.edit_mode.invoke()
    lw.click(lw.index_of("うみ"))
    lw.dialog().set(text="うみべ")
    lw.dialog().save()


def replace_all(app, lw, modal):
    replace_all_with(app, "き", "きた")


@pytest.mark.parametrize("act, shown", [
    pytest.param(add_line, {5: ["うみ"], 4: ["いぬ"], 3: ["あさ", "かもめ"], 1: ["えき"]}, id="add-window"),
    pytest.param(delete_picked, {5: ["うみ"], 4: [], 3: ["あさ"], 1: ["えき"]}, id="delete-picked"),
    pytest.param(delete_all, {5: [], 4: [], 3: [], 1: []}, id="delete-all"),
    pytest.param(edit_text, {5: ["うみべ"], 4: ["いぬ"], 3: ["あさ"], 1: ["えき"]}, id="edit"),
    pytest.param(replace_all, {5: ["うみ"], 4: ["いぬ"], 3: ["あさ"], 1: ["えきた"]}, id="bulk-replace"),
])
def test_a_write_elsewhere_appears_in_an_open_line_button_window(both, app, workdir, boxes, modal,
                                                                                 monkeypatch, act, shown):
    lw, keys = both
    reads = []
    monkeypatch.setattr(json, "loads", lambda *a, **k: reads.append(1) or json.JSONDecoder().decode(*a))
    act(app, lw, modal)
    lw.settle()
    keys.update()
    assert reads == []
    assert {r: texts for r, texts in keys.sections().items() if r in shown} == shown


# ---- filters and views kept; the writer itself --------------------------------------------

def test_a_following_list_keeps_its_filters_and_its_view(app, workdir, boxes):
    many = [entry(f"せりふ{i:04d}", 3 + i % 2) for i in range(400)]
    write_library(workdir, many)
    lw = ListWindow(app.lore_shelf)
    lw.press("☆4")                                   # only ☆5 and ☆3 now
    lw.scroll_to(0.5)
    offset, count = lw.offset(), lw.count_text()
    keys = KeysWindow(app)
    keys.right_click(keys.line_buttons()[0])         # a line of ☆4 goes to ☆0
    lw.settle()
    assert lw.offset() == offset and lw.count_text() == count
    keys.drag(keys.line_buttons()[0], keys.centre(keys.star_button(5)))
    lw.settle()
    assert lw.offset() == offset
    assert lw.count_text() == "表示: 201 / 総単語数: 400"


def test_a_following_line_button_window_keeps_its_filter_and_its_view(app, workdir, boxes):
    write_library(workdir, [entry(f"{i:04d}", i % 6, "か" if i % 2 else "あ") for i in range(600)])
    keys = KeysWindow(app)
    keys.filter_button("か").invoke()
    keys.scroll("moveto", 0.5)
    top = keys.yview()[0]
    lw = ListWindow(app.lore_shelf)
    lw.press("か行")
    lw.star(lw.index_of("0003"), 5)
    keys.update()
    assert keys.yview()[0] == pytest.approx(top, abs=0.01)
    labels = [b.cget("text") for b in keys.line_buttons()]
    assert labels and all(int(label) % 2 for label in labels)
    keys.scroll("moveto", 0)
    assert keys.sections()[5][:2] == ["0003", "0005"]


def test_the_writer_shows_the_file_as_written(both, workdir):
    lw, keys = both
    with changed_at_write(library_path(workdir), lambda: write_library(workdir, LIBRARY + [entry("そとから", 5, "そ")])):
        lw.star(lw.index_of("あさ"), 1)
    keys.update()
    # another copy's line, written before this one under the lock, shows in both
    assert "そとから" in lw.texts() and lw.count_text() == "表示: 5 / 総単語数: 5"
    assert stars_in(lw, "あさ") == 1 and rating_in(keys, "あさ") == 1
    assert "そとから" in keys.sections()[5]


def test_closed_windows_leave_nothing_listed(app, workdir):
    write_library(workdir, LIBRARY)
    for _ in range(3):
        ListWindow(app.lore_shelf).close()
        KeysWindow(app).close()
    app.root.update()
    gc.collect()
    assert getattr(app.root, "_babblory_library_followers", []) == []
    lw, keys = ListWindow(app.lore_shelf), KeysWindow(app)
    assert len(app.root._babblory_library_followers) == 2
    keys.drag(keys.line_button("あさ"), keys.centre(keys.star_button(5)))
    lw.settle()
    assert stars_in(lw, "あさ") == 5


def view(lw):
    """What a list window shows: each row's text, reading and stars, and the count."""
    rows = lw.rows()
    return [(lw.texts()[n], lw.info(i), lw.stars(i)) for n, i in enumerate(sorted(rows))], lw.count_text()


def test_after_a_run_of_writes_both_windows_show_what_a_new_read_shows(app, workdir, boxes, modal):
    # What a window worked out for an element is taken over only while the
    # element stays as it was: each step changes some elements and keeps the
    # rest, and the windows must show exactly what windows opened now show.
    write_library(workdir, [entry(f"ね{i:02d}こ", i % 6, "ね") for i in range(12)] + [entry("あさ", 3), entry("かき", 4, "か")])
    lw = ListWindow(app.lore_shelf)
    keys = KeysWindow(app)
    lw.star(lw.index_of("ね03こ"), 5)                                   # the list's own write
    keys.drag(keys.line_button("ね03こ"), keys.centre(keys.star_button(1)))
    keys.right_click(keys.line_button("かき"))
    replace_all_with(app, "ね", "猫")                                    # texts and initials change
    lw.settle()
    lw.star(lw.index_of("猫05こ"), 5)                                   # 5 -> 0, still listed until the list
    keys.drag(keys.line_button("猫04こ"), keys.centre(keys.star_button(2)))   # follows the next write
    lw.delete_mode.invoke()
    lw.click(lw.index_of("あさ"))
    lw.delete_button.invoke()                                           # the list's own write again
    lw.delete_mode.invoke()
    lw.settle()
    keys.update()
    assert view(lw) == view(ListWindow(app.lore_shelf))
    assert keys.sections() == KeysWindow(app).sections()
    assert "猫03こ" in keys.sections()[1] and "あさ" not in keys.sections()[3]


def replace_all_with(app, source, target):
    app.lore_shelf._show_replace_confirm_dialog = lambda parent, candidates: list(candidates)
    before = set(map(str, toplevels(app.root)))
    app.lore_shelf.show_replace_window()
    (win,) = [w for w in toplevels(app.root) if str(w) not in before]
    win.nametowidget("custom.row0.source").insert(0, source)
    win.nametowidget("custom.row0.replacement").insert(0, target)
    button(win, "確認").invoke()
    win.destroy()
