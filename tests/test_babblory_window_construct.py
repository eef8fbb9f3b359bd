"""The main window's construction: module start-up, data files, settings
sections with their defaults and hints, the scrolling main frame, closing,
the split-characters file opener and the ToolTip class (on the screen at its
edges, its pending show gone with its widget)."""
import os
import subprocess
import sys
import tkinter

import pytest

import babblory
import span_rail
from tk_support import FakeOpener

SPLIT_COMMENTS = (
    "# [推奨] 分割文字は「、」「。」「半角スペース」「全角スペース」「,」のみを推奨\n"
    "# これ以外の文字種を追加すると、プレースホルダー等でトラブルとなる可能性があります\n"
)
REPLACEMENTS_NEW = "# 置換設定ファイル\n# 形式: 元文字,置換文字\n# 例: い,#\n"


def read_bytes(workdir, name):
    return (workdir / "userfile" / name).read_bytes()


@pytest.fixture
def main_app(workdir, tk_root):
    app = babblory.BabbloryApp(tk_root)
    tk_root.update_idletasks()
    return app


def pump(root, rounds=3):
    for _ in range(rounds):
        root.update()


# ---- module start-up -------------------------------------------------------


def test_module_globals_in_order():
    names = [n for n in vars(babblory) if not n.startswith("__")]
    assert names == [
        "tk", "messagebox", "json", "os", "re", "sys",
        "PhraseMill", "PrefsLedger", "LoreShelf", "KnobShaker",
        "SpanRail", "SpinboxProxy", "SingleSlider",
        "show_line_keys_window", "open_step_chart_window",
        "ToolTip", "BabbloryApp",
        "_rules_file",                     # the rules file as plain data, for tests
    ]
    assert babblory.tk is tkinter
    assert babblory.SpanRail is span_rail.SpanRail


def test_class_methods_in_order():
    def methods(cls):
        return [n for n, v in vars(cls).items() if callable(v) and (n == "__init__" or not n.startswith("__"))
                and not n.startswith("_pybind11")]

    assert methods(babblory.ToolTip) == [
        "__init__", "schedule_show", "cancel_schedule", "show_tooltip", "hide_tooltip"]
    assert methods(babblory.BabbloryApp) == [
        "__init__", "_on_main_window_close", "_on_main_content_configure", "_on_main_canvas_configure",
        "_on_main_mousewheel", "delete_last_word", "_input_show_placeholder", "_input_hide_placeholder",
        "clear_input_text", "on_input_text_modified", "update_input_space_highlight", "_on_input_mousewheel",
        "open_split_chars_file", "open_replacements_window", "_get_step_states", "show_babblory"]


def test_import_opens_no_window():
    code = "import tkinter, babblory; print(tkinter._default_root is None)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "True"


# ---- data files ------------------------------------------------------------------


def test_first_start_creates_the_three_files(main_app, workdir):
    assert read_bytes(workdir, "texts.json") == b"[]"
    assert read_bytes(workdir, "split_chars.txt") == (SPLIT_COMMENTS + "、\n。").encode()
    assert read_bytes(workdir, "replacements.txt") == REPLACEMENTS_NEW.encode()
    assert main_app.json_file == os.path.join("userfile", "texts.json")
    assert main_app.split_chars_file == os.path.join("userfile", "split_chars.txt")
    assert main_app.replacements_file == os.path.join("userfile", "replacements.txt")
    assert main_app.settings_file == os.path.join("userfile", "settings.json")
    gen = main_app.text_gen
    assert (gen.json_file, gen.split_chars_file, gen.replacements_file) == (
        main_app.json_file, main_app.split_chars_file, main_app.replacements_file)
    assert main_app.step_chart_win is None and main_app.last_step_texts is None


@pytest.mark.parametrize(
    "old, new",
    [
        (b"", SPLIT_COMMENTS.encode()),                                     # comment lines alone
        ("、\n".encode(), (SPLIT_COMMENTS + "、\n").encode()),
        ("、 \n。".encode(), (SPLIT_COMMENTS + "、 \n。").encode()),          # kept as it was
        ("\ufeff# bom\n、".encode(), "\ufeff# bom\n、".encode()),            # a mark before "#": untouched
        ("\ufeff、".encode(), (SPLIT_COMMENTS + "、").encode()),             # the mark is not kept mid-file
        ("# mine\n,".encode(), "# mine\n,".encode()),                       # starts with "#": untouched
        ("#".encode(), b"#"),
        (b"\xff\xfe bad", b"\xff\xfe bad"),                                 # not UTF-8: left alone
    ],
)
def test_existing_split_chars_file(workdir, tk_root, old, new):
    (workdir / "userfile" / "split_chars.txt").write_bytes(old)
    babblory.BabbloryApp(tk_root)
    assert read_bytes(workdir, "split_chars.txt") == new


def test_existing_library_and_rules_are_not_touched(workdir, tk_root):
    (workdir / "userfile" / "texts.json").write_bytes(b"{not json")
    (workdir / "userfile" / "replacements.txt").write_bytes(b"\xff\xfe")
    babblory.BabbloryApp(tk_root)
    assert read_bytes(workdir, "texts.json") == b"{not json"
    assert read_bytes(workdir, "replacements.txt") == b"\xff\xfe"


# ---- settings defaults -------------------------------------------------------------

DEFAULTS = {
    # proxies of range sliders
    "min_words": "3", "max_words": "7",
    "nakawari_limit_min": "0", "nakawari_limit_max": "0",
    "separator_min": "1", "separator_max": "1",
    "vowel_min": "0", "vowel_max": "0",
    # slider variables
    "word_length_limit": "無制限",
    "nakawari_vowel_probability": "0%", "nakawari_douon_probability": "0%",
    "nakawari_tsu_probability": "0%", "nakawari_kigou_probability": "0%",
    "nakawari_small_probability": "0%", "nakawari_katakana_probability": "0%",
    "separator_probability": "100%", "repeat_probability": "0%",
    "char_random_probability": "50%", "predakuten_removal_probability": "0%",
    "dakuten_probability": "0%", "vowel_small_probability": "0%",
    "vowel_last_boost": "100%", "vowel_replace_probability": "0%",
    "vowel_tsu_add_probability": "0%", "vowel_random_probability": "50%",
    # text fields
    "nakawari_kigou_char": "", "separator_text": "", "repeat_separator": "、", "vowel_replace_char": "",
    # check boxes, radio groups, option menus
    "separator_space_on_zero_var": False, "separator_add_space_var": False,
    "char_type_var": "original", "predakuten_removal_mode_var": "単語判定",
    "predakuten_removal_type_var": "両方", "dakuten_mode_var": "単語のみ",
    "dakuten_type_var": "偽濁点を含む", "replacement_enabled_var": False,
    "replacement_pre_enabled_var": True, "replacement_full_enabled_var": False,
    "vowel_skip_non_kana_var": False, "vowel_skip_tsu_var": False,
    "vowel_char_type_var": "original",
}

SLIDER_KEYS = [k for k, v in DEFAULTS.items() if isinstance(v, str) and (v.endswith("%") or v == "無制限")]


def test_every_setting_starts_at_its_default(main_app):
    got = {key: getattr(main_app, key).get() for key in DEFAULTS}
    assert got == DEFAULTS
    for key in SLIDER_KEYS:
        assert getattr(main_app, "_sl_" + key).get() == DEFAULTS[key], key


def test_setting_widget_kinds(main_app):
    for key in ("min_words", "max_words", "nakawari_limit_min", "separator_max", "vowel_min"):
        assert isinstance(getattr(main_app, key), span_rail.SpinboxProxy)
    for key in SLIDER_KEYS:
        assert isinstance(getattr(main_app, key), tkinter.StringVar)
        assert isinstance(getattr(main_app, "_sl_" + key), span_rail.SingleSlider)
    for key in ("separator_text", "repeat_separator", "vowel_replace_char"):
        assert isinstance(getattr(main_app, key), tkinter.Entry)
    assert isinstance(main_app.nakawari_kigou_char, tkinter.StringVar)


@pytest.mark.parametrize(
    "key, first, last, count",
    [
        ("word_length_limit", "1", "無制限", 10),
        ("vowel_last_boost", "100%", "1000%", 10),
        ("separator_probability", "0%", "100%", 21),
        ("nakawari_kigou_probability", "0%", "100%", 21),
        ("vowel_random_probability", "0%", "100%", 21),
    ],
)
def test_slider_value_lists(main_app, key, first, last, count):
    slider = getattr(main_app, "_sl_" + key)
    assert slider.get_lo_limit() == 0 and slider.get_hi_limit() == count - 1
    slider.set(first)
    assert getattr(main_app, key).get() == first
    slider.set(last)
    assert getattr(main_app, key).get() == last


@pytest.mark.parametrize(
    "lo_key, hi_key, lowest, highest, step",
    [
        ("min_words", "max_words", 1, 20, 1),
        ("nakawari_limit_min", "nakawari_limit_max", 0, 100, 5),
        ("separator_min", "separator_max", 1, 10, 1),
        ("vowel_min", "vowel_max", 0, 10, 1),
    ],
)
def test_range_settings_cover_their_scale(main_app, lo_key, hi_key, lowest, highest, step):
    lo, hi = getattr(main_app, lo_key), getattr(main_app, hi_key)
    assert lo.slider is hi.slider and (lo.handle, hi.handle) == ("min", "max")
    hi.delete(0, "end"); hi.insert(0, str(highest + 50))
    lo.delete(0, "end"); lo.insert(0, str(lowest - 50))
    assert (lo.get(), hi.get()) == (str(lowest), str(highest))
    lo.insert(0, str(highest))   # both handles may stand on one value
    assert lo.get() == hi.get() == str(highest)
    assert lo.slider.cget("width") == "150"


def test_option_menus_and_radio_values_are_kept_as_written(main_app):
    main_app.char_type_var.set("katakana")   # written by the randomiser; no button carries it
    main_app.vowel_char_type_var.set("hiragana")
    assert main_app.char_type_var.get() == "katakana"
    assert main_app.vowel_char_type_var.get() == "hiragana"


# ---- hints placed by the constructor --------------------------------------------


@pytest.fixture
def recorded_tooltips(monkeypatch, workdir, tk_root):
    calls = []

    class Recorder:
        def __init__(self, widget, text):
            calls.append((widget, text))

    monkeypatch.setattr(babblory, "ToolTip", Recorder)
    app = babblory.BabbloryApp(tk_root)
    return app, calls


def test_hints_go_on_labels_and_switches_never_on_sliders(recorded_tooltips):
    app, calls = recorded_tooltips
    assert not [w for w, _ in calls if isinstance(w, (span_rail.SpanRail, span_rail.SingleSlider, tkinter.Entry))]
    tips = {w.cget("text"): t for w, t in calls if isinstance(w, tkinter.Label)}
    assert tips["単語数:"] == "□=最小値  ■=最大値\nハンドルをドラッグして設定（範囲: 1〜20）"
    assert tips["濁点追加モード:"].endswith("\n\u3000ずれる場合がありますが動作上問題ありません")
    assert "中割記号:" not in tips
    checks = {w.cget("text"): t for w, t in calls if isinstance(w, tkinter.Checkbutton)}
    assert checks["末尾「っ」スキップ"].startswith("ONの場合、末尾が「っ/ッ」のとき")
    menus = [t for w, t in calls if isinstance(w, tkinter.OptionMenu)]
    assert "単語のみ: 単語抽出後に濁点を追加\n全体: 最終文章完成後に全体へ濁点を追加" in menus
    assert len(menus) == 4


def test_replacement_button_opens_the_rules_window_each_click(recorded_tooltips, monkeypatch):
    app, calls = recorded_tooltips
    [button] = [w for w, _ in calls if isinstance(w, tkinter.Button) and w.cget("text") == "文字置換設定"]
    opened = []
    monkeypatch.setattr(type(app), "open_replacements_window", lambda self: opened.append(self), raising=False)
    button.invoke()
    button.invoke()
    assert opened == [app, app]


# ---- main frame: scrolling and width -------------------------------------------


class FakeEvent:
    def __init__(self, widget, delta=0, width=0):
        self.widget, self.delta, self.width = widget, delta, width


@pytest.fixture
def shown_app(main_app, tk_root):
    tk_root.deiconify()
    tk_root.geometry("800x400")   # content taller than the window
    pump(tk_root)
    return main_app


def some_label(app):
    content = app.main_canvas.winfo_children()[0]
    section = content.winfo_children()[0]
    return section.winfo_children()[0].winfo_children()[0]   # "単語数:"


@pytest.mark.parametrize(
    "delta, result, moves",
    [(-120, "break", True), (-240, "break", True), (60, "break", False), (-119, "break", False), (0, None, False)],
)
def test_wheel_scrolls_the_main_frame(shown_app, delta, result, moves):
    canvas = shown_app.main_canvas
    canvas.yview_moveto(0.0)
    before = canvas.yview()
    assert shown_app._on_main_mousewheel(FakeEvent(some_label(shown_app), delta)) == result
    assert (canvas.yview() != before) == moves


def test_wheel_over_a_text_box_leaves_the_frame(shown_app, tk_root):
    text = tkinter.Text(tk_root)
    shown_app.main_canvas.yview_moveto(0.0)
    assert shown_app._on_main_mousewheel(FakeEvent(text, -120)) is None
    assert shown_app.main_canvas.yview()[0] == 0.0


def test_x11_wheel_buttons_scroll_the_main_frame(shown_app, tk_root):
    canvas = shown_app.main_canvas
    canvas.yview_moveto(0.0)
    label = some_label(shown_app)
    label.event_generate("<Button-5>")
    pump(tk_root)
    assert canvas.yview()[0] > 0.0
    label.event_generate("<Button-4>")
    pump(tk_root)
    assert canvas.yview()[0] == 0.0


def test_content_follows_canvas_width_and_scroll_region(shown_app, tk_root):
    canvas = shown_app.main_canvas
    for width in (900, 700):
        tk_root.geometry(f"{width}x400")
        pump(tk_root)
        content = canvas.nametowidget(canvas.itemcget(shown_app.main_canvas_window_id, "window"))
        assert content.winfo_width() == canvas.winfo_width()
    region = [int(float(v)) for v in canvas.cget("scrollregion").split()]
    assert region == list(canvas.bbox("all"))
    assert region[3] > canvas.winfo_height()


# ---- closing -------------------------------------------------------------------


def test_closing_stores_the_geometry(workdir, tk_root):
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    pump(tk_root)
    size = f"{tk_root.wm_minsize()[0] + 40}x500"   # wider than the window's minimum
    tk_root.geometry(size)
    pump(tk_root)
    assert tk_root.protocol("WM_DELETE_WINDOW")   # the close handler is installed
    app._on_main_window_close()
    with pytest.raises(tkinter.TclError):
        tk_root.winfo_exists()
    root2 = tkinter.Tk()
    try:
        babblory.BabbloryApp(root2)
        pump(root2)
        assert root2.geometry().startswith(size)
    finally:
        root2.destroy()


def test_closing_works_when_saving_the_geometry_fails(main_app, tk_root, monkeypatch, capsys):
    def fail(name, window):
        raise OSError("disk full")

    monkeypatch.setattr(main_app.prefs_ledger, "save_window_size", fail)
    main_app._on_main_window_close()
    with pytest.raises(tkinter.TclError):
        tk_root.winfo_exists()
    assert "disk full" in capsys.readouterr().out


def test_window_starts_at_its_default_size_widened_to_its_content(main_app, tk_root):
    assert tk_root.title() == "Babblory v0.1"
    tk_root.deiconify()
    pump(tk_root)
    width, height = map(int, tk_root.geometry().split("+")[0].split("x"))
    content = main_app.main_canvas.winfo_children()[0]
    need = content.winfo_reqwidth() + main_app.main_scrollbar.winfo_reqwidth()
    max_width, max_height = tk_root.wm_maxsize()   # the screen less title bar and border
    assert need > 800                      # the sections are wider than the old default
    assert height == min(900, max_height)
    assert width == min(need, max_width)
    if need <= max_width:
        # Every settings row fits: the content frame is given its whole width.
        assert content.winfo_width() >= content.winfo_reqwidth()


def controls(widget):
    """Every widget laid out inside `widget` (an option menu's menu is not)."""
    for child in widget.winfo_children():
        if child.winfo_manager() in ("pack", "grid", "place"):
            yield child
            yield from controls(child)


@pytest.mark.parametrize("width", [950, 800, 300])
def test_window_is_never_narrower_than_its_controls(main_app, tk_root, width):
    # Narrowed below its content, the packer would unmap the controls at the
    # right end of a row ("精B", "SP", "プリセット") and cut the one before.
    tk_root.deiconify()
    pump(tk_root)
    tk_root.geometry(f"{width}x600")
    pump(tk_root)
    content = main_app.main_content_frame
    assert tk_root.winfo_width() >= min(tk_root.wm_minsize()[0], tk_root.wm_maxsize()[0])
    assert content.winfo_width() >= content.winfo_reqwidth()
    cut = [(str(w), w.winfo_x() + w.winfo_width(), w.master.winfo_width())
           for w in controls(content)
           if not w.winfo_ismapped() or w.winfo_x() + w.winfo_width() > w.master.winfo_width()]
    assert cut == []


def test_start_up_draws_each_slider_once(main_app, tk_root):
    tk_root.deiconify()
    pump(tk_root)
    sliders = [w for w in controls(main_app.main_content_frame)
               if isinstance(w, (span_rail.SpanRail, span_rail.SingleSlider))]
    assert sliders
    # Canvas item ids count up from 1 and are never reused: drawn twice, a
    # slider's items would have later ids.
    assert [w.find_all() for w in sliders] == [tuple(range(1, len(w.find_all()) + 1)) for w in sliders]


CONTENT_ORDER = ["単語数", "単語中割", "区切り文字", "頭文字復唱", "文字種", "濁点", "置換", "末尾母音", "直接入力"]


def test_start_up_lays_out_each_frame_of_the_content_once(workdir, tk_root):
    app = babblory.BabbloryApp(tk_root)
    sizes = {}

    def configured(event):
        sizes.setdefault(str(event.widget), []).append((event.width, event.height))

    for cls in ("Labelframe", "Frame"):
        tk_root.bind_class(cls, "<Configure>", configured, "+")
    tk_root.deiconify()
    pump(tk_root)
    content = app.main_content_frame
    frames = [w for w in controls(content) if w.winfo_class() in ("Labelframe", "Frame")]
    assert len(frames) > 20
    # Laid out around empty sections first, the sections and the frames in
    # them were mapped and drawn at a narrower width, then again at their own.
    assert {str(w): sizes.get(str(w)) for w in frames} == {
        str(w): [(w.winfo_width(), w.winfo_height())] for w in frames}
    # Packed after their widgets, the frames keep the order they were made in.
    sections = [w.cget("text") for w in content.pack_slaves() if w.winfo_class() == "Labelframe"]
    assert sections == CONTENT_ORDER
    assert content.pack_slaves()[len(CONTENT_ORDER)] == app.random_button.master
    assert app.input_text_frame.pack_slaves()[-1] == app.input_text


def test_a_failed_construction_leaves_nothing_for_the_next_window(workdir, tk_root, monkeypatch):
    def failing_slider(*args, **kwargs):
        raise RuntimeError("slider")

    # The first section and its row are made before the first slider fails.
    with monkeypatch.context() as patch:
        patch.setattr(babblory, "SingleSlider", failing_slider)
        first = tkinter.Tk()
        first.withdraw()
        try:
            with pytest.raises(RuntimeError, match="slider"):
                babblory.BabbloryApp(first)
        finally:
            first.destroy()
    app = babblory.BabbloryApp(tk_root)
    sections = [w.cget("text") for w in app.main_content_frame.pack_slaves() if w.winfo_class() == "Labelframe"]
    assert sections == CONTENT_ORDER


def test_entries_menus_and_text_boxes_keep_the_look_of_their_fonts(main_app, tk_root):
    def actual(font):
        return tk_root.tk.call("font", "actual", font)

    widgets = list(controls(main_app.main_content_frame))
    entries = [w for w in widgets if w.winfo_class() == "Entry"]
    menus = [w.nametowidget(w.cget("menu")) for w in widgets if w.winfo_class() == "Menubutton"]
    assert len(entries) == 4 and len(menus) == 4
    assert {actual(w.cget("font")) for w in entries} == {actual("TkTextFont")}
    assert {actual(m.cget("font")) for m in menus} == {actual("TkMenuFont")}
    assert [actual(b.cget("font")) for b in (main_app.input_text, main_app.babblory)] == [
        actual(("", 10)), actual(("", 11))]


def input_methods(root):
    return bool(root.tk.call("tk", "useinputmethods"))


def test_only_windows_that_take_text_use_the_input_method(workdir, tk_root):
    # Tk makes an input context for any window that handles an event while
    # input methods are on: they are on only for the events of the toplevels
    # and the widgets that take text, and for keys while one of those has
    # the focus.
    if not input_methods(tk_root):
        pytest.skip("no input method on this display")
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    pump(tk_root)
    label, entry = some_label(app), app.separator_text
    check = next(w for w in controls(app.main_content_frame) if w.winfo_class() == "Checkbutton")
    for widget, event, on in [
        (label, "<Motion>", False),
        (entry, "<Motion>", True),              # its context was made when it was mapped
        (tk_root, "<Motion>", True),
        (check, "<FocusIn>", False),            # a button never makes one
        (tk_root, "<KeyPress-a>", False),       # its keys are read plainly
        (entry, "<FocusIn>", True),             # focuses its context
        (tk_root, "<KeyPress-a>", True),        # keys are read through it
        (label, "<Motion>", False),
    ]:
        options = {"detail": "NotifyAncestor"} if event == "<FocusIn>" else {}
        widget.event_generate(event, **options)
        assert input_methods(tk_root) == on, (widget, event)
    tk_root.destroy()
    after = tkinter.Tk()
    try:
        assert input_methods(after), "left on for the next application"
    finally:
        after.destroy()


def test_input_methods_turned_off_before_the_start_stay_off(workdir, tk_root):
    tk_root.tk.call("tk", "useinputmethods", 0)
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    pump(tk_root)
    app.separator_text.focus_force()
    pump(tk_root)
    some_label(app).event_generate("<Motion>", x=2, y=2)
    app.separator_text.event_generate("<Motion>", x=2, y=2)
    assert not input_methods(tk_root)


def test_a_saved_size_narrower_than_the_controls_grows_to_them(workdir, tk_root):
    (workdir / "userfile" / "settings.json").write_text(
        '{"window_geometry": {"main": "700x500"}}', encoding="utf-8")
    app = babblory.BabbloryApp(tk_root)
    tk_root.deiconify()
    pump(tk_root)
    content = app.main_content_frame
    need = content.winfo_reqwidth() + app.main_scrollbar.winfo_reqwidth()
    assert tk_root.geometry().startswith(f"{min(need, tk_root.wm_maxsize()[0])}x500")


# ---- split-characters file opener -----------------------------------------------


def test_split_chars_opener_does_not_wait(main_app, monkeypatch):
    started = []

    class FakePopen:
        def __init__(self, argv, *a, **kw):
            started.append(list(argv))

        def wait(self, *a, **kw):
            raise AssertionError("the window must not wait for the editor")

        def poll(self):
            return 0

    monkeypatch.setattr(subprocess, "Popen", FakePopen)
    monkeypatch.setattr(sys, "platform", "linux")
    main_app.open_split_chars_file()
    assert started == [["xdg-open", os.path.join("userfile", "split_chars.txt")]]


@pytest.mark.parametrize(
    "fake, message",
    [
        pytest.param(dict(missing=True), "xdg-open が見つかりません", id="missing"),
        pytest.param(dict(status=2), "xdg-open が終了コード 2 で終了しました", id="exits-2"),
    ],
)
def test_split_chars_opener_reports_a_failed_opener(main_app, monkeypatch, boxes, fake, message):
    opener = FakeOpener(monkeypatch, **fake)
    monkeypatch.setattr(sys, "platform", "linux")
    main_app.open_split_chars_file()
    opener.run_until_seen(main_app.root)
    assert boxes.errors == [("エラー", "ファイルを開けませんでした: " + message)]


# ---- ToolTip ------------------------------------------------------------------------


@pytest.fixture
def hover(tk_root):
    """A shown button with a tooltip whose timer calls are recorded."""
    tk_root.deiconify()
    tk_root.geometry("300x200+50+50")
    button = tkinter.Button(tk_root, text="x")
    button.pack()
    pump(tk_root)
    scheduled = []
    real_after = button.after

    def after(ms, func=None, *args):
        scheduled.append((ms, func))
        return real_after(600000, func)   # fired by hand in the tests

    button.after = after
    return button, scheduled


def test_tooltip_shows_after_its_delay_near_the_pointer(hover, tk_root):
    button, scheduled = hover
    tip = babblory.ToolTip(button, "一行目\n二行目")
    assert (tip.widget, tip.text, tip.tooltip_window, tip._after_id, tip._delay_ms) == (
        button, "一行目\n二行目", None, None, 250)
    button.event_generate("<Enter>")
    assert [ms for ms, _ in scheduled] == [250]
    assert tip.tooltip_window is None and tip._after_id is not None
    tk_root.event_generate("<Motion>", warp=True, x=120, y=40)
    pump(tk_root)
    px, py_ = button.winfo_pointerxy()
    scheduled[-1][1]()                     # the delay ends
    tw = tip.tooltip_window
    pump(tk_root)
    assert tip._after_id is None
    assert tw.wm_overrideredirect() and tw.wm_attributes("-topmost")
    assert tw.wm_geometry().endswith(f"+{px + 16}+{py_ + 20}")
    [label] = tw.winfo_children()
    assert (label.cget("text"), label.cget("background"), label.cget("relief"), label.cget("justify")) == (
        "一行目\n二行目", "#ffffe0", "solid", "left")
    button.event_generate("<Button-1>")    # a click leaves the hint open
    assert tip.tooltip_window is tw
    scheduled_before = len(scheduled)
    button.event_generate("<Enter>")       # open and pending: the delay ends, no second window
    assert len(scheduled) == scheduled_before + 1
    scheduled[-1][1]()
    assert tip.tooltip_window is tw
    button.event_generate("<Leave>")
    assert tip.tooltip_window is None and tip._after_id is None
    assert not tw.winfo_exists()


def test_tooltip_leave_before_delay_opens_nothing(hover, tk_root):
    button, scheduled = hover
    tip = babblory.ToolTip(button, "hint")
    button.event_generate("<Enter>")
    first = tip._after_id
    button.event_generate("<Enter>")       # restarts the delay
    assert tip._after_id != first and first not in tk_root.tk.splitlist(tk_root.tk.call("after", "info"))
    button.event_generate("<Leave>")
    assert tip._after_id is None and tip.tooltip_window is None
    assert not tk_root.tk.splitlist(tk_root.tk.call("after", "info"))


@pytest.mark.parametrize("text", ["", None])
def test_tooltip_with_empty_text_never_shows(hover, text):
    button, scheduled = hover
    tip = babblory.ToolTip(button, text)
    button.event_generate("<Enter>")
    scheduled[-1][1]()
    assert tip.tooltip_window is None


def test_tooltip_keeps_earlier_hover_bindings(hover):
    button, _ = hover
    button.bind("<Enter>", lambda e: button.config(bg="#0f5fa8"))
    button.bind("<Leave>", lambda e: button.config(bg="#1a7fd4"))
    babblory.ToolTip(button, "hint")
    button.event_generate("<Enter>")
    assert button.cget("bg") == "#0f5fa8"
    button.event_generate("<Leave>")
    assert button.cget("bg") == "#1a7fd4"


def test_tooltip_idle_calls_do_nothing(hover):
    button, scheduled = hover
    tip = babblory.ToolTip(button, "hint")
    tip.cancel_schedule()
    tip.hide_tooltip()
    tip.hide_tooltip(None)
    assert tip.tooltip_window is None and tip._after_id is None and scheduled == []


@pytest.mark.parametrize("x, y", [
    pytest.param(1360, 300, id="right edge"),
    pytest.param(400, 762, id="bottom edge"),
    pytest.param(1362, 764, id="bottom right corner"),
])
def test_tooltip_stays_on_the_screen_at_its_edges(tk_root, x, y):
    width, height = tk_root.winfo_screenwidth(), tk_root.winfo_screenheight()
    tk_root.deiconify()
    tk_root.geometry(f"{width}x{height}+0+0")
    target = tkinter.Button(tk_root, text="プリセット")
    target.pack(fill="both", expand=True)
    pump(tk_root)
    tk_root.event_generate("<Motion>", warp=True, x=x, y=y)
    pump(tk_root)
    assert tk_root.winfo_pointerxy() == (x, y)
    tip = babblory.ToolTip(target, "プリセットウィンドウを開く\n現在の設定を名前を付けて保存・読み込み")
    tip.show_tooltip()
    pump(tk_root)
    tw = tip.tooltip_window
    left, top, w, h = tw.winfo_rootx(), tw.winfo_rooty(), tw.winfo_width(), tw.winfo_height()
    assert w > 100 and h > 30   # shown whole
    assert 0 <= left and left + w <= width and 0 <= top and top + h <= height
    # Never under the pointer: the widget would get a <Leave> and close it.
    assert not (left <= x < left + w and top <= y < top + h)


def test_a_pending_tooltip_goes_with_its_widget(tk_root, capfd):
    tk_root.deiconify()
    top = tkinter.Toplevel(tk_root)
    target = tkinter.Button(top, text="x")
    target.pack()
    pump(tk_root)
    tip = babblory.ToolTip(target, "hint")
    tip._delay_ms = 1
    target.event_generate("<Enter>")
    assert tip._after_id in tk_root.tk.splitlist(tk_root.tk.call("after", "info"))
    top.destroy()                          # before the hint shows
    assert tk_root.tk.splitlist(tk_root.tk.call("after", "info")) == ()
    tk_root.after(20)                      # past the delay: nothing fires
    pump(tk_root)
    assert capfd.readouterr().err == ""


def test_tooltip_appears_in_real_time(tk_root):
    tk_root.deiconify()
    button = tkinter.Button(tk_root, text="x")
    button.pack()
    pump(tk_root)
    tip = babblory.ToolTip(button, "hint")
    button.event_generate("<Enter>")
    deadline = 200
    while tip.tooltip_window is None and deadline:
        tk_root.after(20)
        tk_root.update()
        deadline -= 1
    assert tip.tooltip_window is not None and tip.tooltip_window.winfo_exists()


# ---- settings survive a restart (with the real settings store) -----------------

CHANGED = {
    "min_words": "1", "max_words": "20",               # moved past the old 3..7
    "nakawari_limit_min": "5", "nakawari_limit_max": "100",
    "separator_min": "2", "separator_max": "10",
    "vowel_min": "1", "vowel_max": "10",
    "word_length_limit": "4", "nakawari_tsu_probability": "35%", "separator_probability": "0%",
    "vowel_last_boost": "1000%", "char_random_probability": "5%",
    "nakawari_kigou_char": "♪", "separator_text": "、 ", "repeat_separator": "", "vowel_replace_char": "～",
    "separator_add_space_var": True, "replacement_pre_enabled_var": False, "vowel_skip_tsu_var": True,
    "char_type_var": "word_random", "dakuten_mode_var": "全体", "vowel_char_type_var": "random",
}


def write_setting(app, key, value):
    target = getattr(app, key)
    if isinstance(target, (span_rail.SpinboxProxy, tkinter.Entry)):
        target.delete(0, "end")
        target.insert(0, value)
    else:
        target.set(value)


def test_changed_settings_survive_a_save_and_a_new_window(workdir):
    root = tkinter.Tk()
    try:
        app = babblory.BabbloryApp(root)
        # max first, so the min handle may follow it past the old ends
        for key in sorted(CHANGED, key=lambda k: not k.endswith("_max")):
            write_setting(app, key, CHANGED[key])
        app.prefs_ledger.save_settings()
    finally:
        root.destroy()
    root = tkinter.Tk()
    try:
        app = babblory.BabbloryApp(root)
        assert {key: getattr(app, key).get() for key in CHANGED} == CHANGED
        assert app._sl_word_length_limit.get() == "4"
        assert app._sl_vowel_last_boost.get() == "1000%"
    finally:
        root.destroy()


@pytest.mark.parametrize("content", [b"{broken", b"[]", b"\xff\xfe\x00", b""])
def test_unreadable_settings_start_with_defaults(workdir, tk_root, boxes, content):
    (workdir / "userfile" / "settings.json").write_bytes(content)
    app = babblory.BabbloryApp(tk_root)
    assert {key: getattr(app, key).get() for key in DEFAULTS} == DEFAULTS
    # the user is told where the file was kept
    [(kind, _, message)] = boxes
    assert kind == "showwarning" and message.endswith(str(workdir / "userfile" / "settings.json.broken"))
    assert (workdir / "userfile" / "settings.json.broken").read_bytes() == content
