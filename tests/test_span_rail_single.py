"""SingleSlider driven through generated mouse events, its setters and its variable;
its label whole inside the canvas at both ends of the track."""
import gc
import tkinter
import tkinter.font

import pytest

from span_rail import SingleSlider, SpanRail

PERCENT = [f"{i * 5}%" for i in range(21)]
HANDLE_Y = 16   # on the main handle (track at 22 with height 40)
LIMIT_Y = 28    # on a limit triangle


@pytest.fixture
def var(tk_root):
    return tkinter.StringVar(tk_root, "50%")


@pytest.fixture
def slider(tk_root, tk_show, var):
    """A mapped slider over PERCENT linked to `var`; command calls land in .calls."""

    def make(values=PERCENT, **kw):
        calls = []
        kw.setdefault("variable", var)
        kw.setdefault("command", calls.append)
        w = tk_show(SingleSlider(tk_root, values, **kw))
        w.calls = calls
        return w

    return make


def click(w, x, y):
    w.event_generate("<Button-1>", x=round(x), y=round(y))


def drag(w, x, y=HANDLE_Y):
    w.event_generate("<B1-Motion>", x=round(x), y=round(y))


def release(w):
    w.event_generate("<ButtonRelease-1>", x=0, y=0)


def state(w):
    return w.get_lo_limit(), w._idx, w.get_hi_limit()


# ---- construction and drawing ----------------------------------------------------------

def test_starts_at_the_variable_and_draws_its_items(tk_root, var):
    w = SingleSlider(tk_root, PERCENT, var, width=150)
    assert isinstance(w, tkinter.Canvas)
    assert state(w) == (0, 10, 20) and w.get() == "50%"
    assert w.cget("highlightthickness") == "0"
    assert [(w.type(i), w.gettags(i)) for i in w.find_all()] == [
        ("line", ()), ("line", ()), ("line", ()), ("rectangle", ("handle",)), ("text", ("lbl",)),
        ("polygon", ("lo_handle",)), ("polygon", ("hi_handle",)),
    ]
    track, limit_span, active, handle, label, lo, hi = w.find_all()
    assert w.coords(track) == [18, 22, 132, 22]
    assert (w.itemcget(track, "fill"), w.itemcget(limit_span, "fill"), w.itemcget(active, "fill")) == (
        "#cccccc", "#a0c4e8", "#4a90d9")
    assert w.coords(active) == [18, 22, 75, 22]
    assert w.coords(handle) == [68, 14, 82, 22]
    assert (w.itemcget(handle, "fill"), w.itemcget(handle, "outline")) == ("#4a90d9", "#1e6db0")
    # Drawn 3 px above the handle, lowered as far as the canvas's top asks.
    linespace = tkinter.font.Font(root=tk_root, font=("", 8, "bold")).metrics("linespace")
    assert w.coords(label) == [75, max(11, linespace)]
    assert (w.itemcget(label, "text"), w.itemcget(label, "anchor")) == ("50%", "s")
    assert w.coords(lo) == [18, 24, 13, 34, 23, 34]
    assert w.itemcget(lo, "fill") == "" and w.itemcget(hi, "fill") == "#1e6db0"
    assert var.get() == "50%"


def test_handle_at_the_lower_limit_has_no_active_span(tk_root):
    w = SingleSlider(tk_root, PERCENT)
    assert w.get() == "0%" and state(w) == (0, 0, 20)
    assert [w.type(i) for i in w.find_all()].count("line") == 2


@pytest.mark.parametrize(
    "text, kw, expected, shown",
    [
        ("57%", {}, (0, 0, 20), "0%"),                     # unlisted: the lower limit's entry
        ("57%", dict(lo_limit=4), (4, 4, 20), "20%"),
        ("90%", dict(lo_limit=15, hi_limit=5), (5, 15, 15), "75%"),
        ("10%", dict(lo_limit=-3, hi_limit=99), (0, 2, 20), "10%"),
        ("50%", dict(lo_limit=2.9, hi_limit="8"), (2, 8, 8), "40%"),
    ],
)
def test_constructor_limits_and_never_writes_the_variable(tk_root, var, text, kw, expected, shown):
    var.set(text)
    calls = []
    w = SingleSlider(tk_root, PERCENT, var, command=calls.append, **kw)
    assert state(w) == expected and w.get() == shown
    assert var.get() == text and calls == []


def test_values_are_copied_from_any_iterable(tk_root):
    source = ["a", "b", "c"]
    w = SingleSlider(tk_root, iter(source))
    source.append("d")
    assert w._values == ["a", "b", "c"] and w.get_hi_limit() == 2


def test_empty_list_fails_with_an_index_error(tk_root):
    before = len(tk_root.winfo_children())
    with pytest.raises(IndexError):
        SingleSlider(tk_root, [])
    with pytest.raises(ValueError):
        SingleSlider(tk_root, PERCENT, lo_limit="x")
    with pytest.raises(TypeError):
        SingleSlider(tk_root, PERCENT, height="40")
    assert len(tk_root.winfo_children()) == before


def test_get_returns_only_strings(tk_root):
    w = SingleSlider(tk_root, [1, "b", None])
    with pytest.raises(TypeError, match=r"^Expected str, got int$"):
        w.get()
    w.set_lo_limit(2)
    assert w.get() is None
    assert w.itemcget(w.find_withtag("lbl")[0], "text") == ""


def test_canvas_options_and_python_subclass(tk_root, tk_show):
    class Mine(SingleSlider):
        HANDLE_FILL = "green"

    w = tk_show(Mine(tk_root, ["a", "b"], None, None, None, 120, 50, None, bg="black"))
    assert isinstance(w, SingleSlider)
    assert (w.cget("bg"), w.cget("width"), w.cget("height")) == ("black", "120", "50")
    assert w.itemcget(w.find_withtag("handle")[0], "fill") == "green"
    assert w.coords(w.find_all()[0])[1] == 32        # track at height - 18


# ---- geometry ---------------------------------------------------------------------------

def test_three_entries_positions_and_ties(tk_root):
    w = SingleSlider(tk_root, ["a", "b", "c"], width=200)
    assert [w._idx_to_x(i) for i in range(3)] == [18, 100, 182]
    assert (w._x_to_idx(59), w._x_to_idx(141), w._x_to_idx(0), w._x_to_idx(300)) == (0, 2, 0, 2)


def test_resize_moves_everything_but_the_height(tk_root, var):
    w = SingleSlider(tk_root, PERCENT, var, width=150)
    assert w.winfo_width() <= 1 and w._canvas_w() == 150
    tk_root.deiconify()
    w.pack(fill="x", expand=True)
    tk_root.geometry("336x60")
    tk_root.update()
    assert w._canvas_w() == 336
    assert w.coords(w.find_withtag("handle")[0]) == [161, 14, 175, 22]


@pytest.mark.parametrize(
    "values, shown, width",
    [
        pytest.param(PERCENT, "0%", 150, id="first"),
        pytest.param(PERCENT, "100%", 150, id="last"),
        pytest.param(PERCENT, "50%", 190, id="middle"),
        pytest.param([str(i) for i in range(1, 10)] + ["無制限"], "無制限", 135, id="unlimited-last"),
        pytest.param([str(i) for i in range(1, 10)] + ["無制限"], "1", 135, id="one-first"),
    ],
)
def test_label_stays_whole_inside_the_canvas(tk_root, tk_show, values, shown, width):
    w = tk_show(SingleSlider(tk_root, values, tkinter.StringVar(tk_root, shown), width=width, height=40))
    label = w.find_withtag("lbl")[0]
    assert w.itemcget(label, "text") == shown
    x1, y1, x2, y2 = w.bbox(label)
    assert 0 <= x1 and 0 <= y1 and x2 <= w.winfo_width() and y2 <= w.winfo_height()
    # Still over its handle: the label moves no further than the canvas asks.
    hx1, _, hx2, _ = w.coords(w.find_withtag("handle")[0])
    assert x1 <= (hx1 + hx2) / 2 <= x2


# ---- pointer ---------------------------------------------------------------------------

def test_click_off_the_handles_jumps_and_drags_on(slider, var):
    w = slider()
    click(w, w._idx_to_x(16), 5)
    assert w._drag_mode == "main"
    assert w.get() == "80%" and var.get() == "80%" and w.calls == ["80%"]
    drag(w, w._idx_to_x(16) + 1)                     # same index: nothing
    assert w.calls == ["80%"]
    drag(w, w._idx_to_x(18))
    drag(w, 1000)
    assert var.get() == "100%" and w.calls == ["80%", "90%", "100%"]
    release(w)
    assert w._drag_mode is None
    drag(w, 0)
    assert w.get() == "100%"


def test_click_on_the_handle_at_its_own_index_changes_nothing(slider, var):
    w = slider()
    items = w.find_all()
    click(w, w._idx_to_x(10) + 2, HANDLE_Y)
    assert w._drag_mode == "main" and w.calls == [] and w.find_all() == items


def test_main_handle_stays_within_the_limits(slider):
    w = slider(lo_limit=4, hi_limit=12)
    click(w, 0, 5)
    assert w.get() == "20%"
    drag(w, 1000)
    assert w.get() == "60%" and w.calls == ["20%", "60%"]


def test_lower_limit_drag_pushes_the_handle_and_calls_on_every_motion(slider, var):
    w = slider(hi_limit=14)
    click(w, w._idx_to_x(0), LIMIT_Y)
    assert w._drag_mode == "lo" and w.calls == []
    drag(w, w._idx_to_x(3))                          # handle not reached yet
    assert state(w) == (3, 10, 14) and var.get() == "50%"
    drag(w, w._idx_to_x(12))
    assert state(w) == (12, 12, 14) and var.get() == "60%"
    drag(w, w._idx_to_x(12) + 1)                     # no index change: still called
    drag(w, 1000)                                    # stops at the upper limit
    assert state(w) == (14, 14, 14) and var.get() == "70%"
    assert w.calls == ["50%", "60%", "60%", "70%"]


def test_upper_limit_drag_pushes_the_handle_down(slider, var):
    w = slider()
    click(w, w._idx_to_x(20), LIMIT_Y)
    assert w._drag_mode == "hi"
    drag(w, w._idx_to_x(6))
    assert state(w) == (0, 6, 6) and var.get() == "30%"
    drag(w, -100)
    assert state(w) == (0, 0, 0) and w.calls == ["30%", "0%"]


@pytest.mark.parametrize("at, expected", [(0, "hi"), (20, "lo"), (9, "lo")])
def test_stacked_limit_handles(slider, at, expected):
    w = slider(lo_limit=at, hi_limit=at)
    click(w, w._idx_to_x(at), LIMIT_Y)
    assert w._drag_mode == expected and w.calls == []


def test_one_entry_keeps_every_index_at_zero(slider, var):
    w = slider(["only"])
    assert w._idx_to_x(0) == 18
    for x, y in ((18, LIMIT_Y), (100, HANDLE_Y), (180, LIMIT_Y)):
        click(w, x, y)
        drag(w, 180)
        drag(w, 500)
        release(w)
    w.set_limits(3, 9)
    w.set_hi_limit(5)
    w.set_lo_limit(5)
    assert state(w) == (0, 0, 0) and w.get() == "only"


# ---- setters and the variable ----------------------------------------------------------

def test_set_limits_to_the_upper_limit_and_writes_that_entry(slider, var):
    w = slider(hi_limit=12)
    w.set("80%")
    assert w._idx == 12 and var.get() == "60%" and w.calls == []
    w.set("10%")
    assert w.get() == "10%" and var.get() == "10%"


def test_set_unlisted_does_nothing_and_set_refuses_non_strings(slider, var):
    w = slider()
    items = w.find_all()
    w.set("57%")
    assert w.find_all() == items and var.get() == "50%"
    for bad in (80, None, b"80%"):
        with pytest.raises(TypeError, match=r"^Argument 'val' has incorrect type \(expected str, got "):
            w.set(bad)
    assert w.get() == "50%"


def test_set_takes_str_subclasses(slider, var):
    class Text(str):
        pass

    w = slider()
    w.set(Text("30%"))
    assert w.get() == "30%" and var.get() == "30%"


def test_variable_written_from_outside_moves_the_handle_only(slider, var):
    w = slider(hi_limit=12)
    var.set("20%")
    assert w.get() == "20%"
    var.set("80%")
    assert w.get() == "60%" and var.get() == "80%" and w.calls == []
    var.set("banana")
    assert w.get() == "60%" and var.get() == "banana"


def test_duplicate_entries_resolve_to_the_first(slider, var):
    var.set("b")
    w = slider(["a", "b", "c", "b"])
    assert w._idx == 1
    click(w, w._idx_to_x(3), 5)
    assert var.get() == "b" and w._idx == 1 and w.calls == ["b"]


@pytest.mark.parametrize(
    "call, expected",
    [
        (("set_lo_limit", 14), (14, 14, 20)),
        (("set_lo_limit", 2.9), (2, 10, 20)),
        (("set_lo_limit", -4), (0, 10, 20)),
        (("set_hi_limit", 6), (0, 6, 6)),
        (("set_limits", 8, 3), (3, 8, 8)),
        (("set_limits", -5, 99), (0, 10, 20)),
        (("set_limits", 12, 15), (12, 12, 15)),
    ],
)
def test_limit_setters_never_write_the_variable(slider, var, call, expected):
    w = slider()
    getattr(w, call[0])(*call[1:])
    assert state(w) == expected
    assert var.get() == "50%" and w.calls == []


def test_upper_limit_below_the_lower_one_sits_on_it(slider):
    w = slider(lo_limit=5)
    w.set_hi_limit(2)
    assert state(w) == (5, 5, 5)


@pytest.mark.parametrize(
    "method, args, name",
    [("set_lo_limit", ("2",), "idx"), ("set_hi_limit", (None,), "idx"),
     ("set_limits", ("1", 2), "lo_idx"), ("set_limits", (1, [2]), "hi_idx")],
)
def test_limit_setters_refuse_non_numbers(slider, method, args, name):
    w = slider()
    with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected int, got "):
        getattr(w, method)(*args)
    assert state(w) == (0, 10, 20)


def test_command_error_keeps_the_new_state(slider, var, monkeypatch):
    errors = []
    monkeypatch.setattr(tkinter.Tk, "report_callback_exception", lambda self, *a: errors.append(a[1]))

    def boom(value):
        raise RuntimeError(value)

    w = slider(command=boom)
    click(w, w._idx_to_x(4), 5)
    assert w.get() == "20%" and var.get() == "20%"
    assert isinstance(errors[0], RuntimeError)


def test_variable_outliving_its_slider_can_still_be_written(tk_root, var):
    w = SingleSlider(tk_root, PERCENT, var)
    assert w._trace_id in [name for _, name in var.trace_info()]
    w.destroy()
    var.set("20%")
    assert var.get() == "20%"


@pytest.mark.parametrize(
    "make",
    [lambda root: SingleSlider(root, PERCENT), lambda root: SpanRail(root, command=print)],
)
def test_destroyed_sliders_are_released(tk_root, tk_show, make):
    import weakref

    refs = []
    for _ in range(5):
        w = tk_show(make(tk_root))
        refs.append(weakref.ref(w))
        w.destroy()
        del w
    gc.collect()
    assert all(r() is None for r in refs)


def test_slider_linked_to_a_longer_lived_variable_is_released(tk_root):
    # The variable belongs to the root; the slider's window comes and goes.
    import weakref

    var = tkinter.StringVar(tk_root, value="50%")
    refs = []
    for _ in range(3):
        top = tkinter.Toplevel(tk_root)
        refs.append(weakref.ref(SingleSlider(top, PERCENT, variable=var)))
        top.destroy()
        del top
    gc.collect()
    assert all(r() is None for r in refs)
    var.set("20%")
    assert var.trace_info() == []
