"""SpanRail and SpinboxProxy driven through generated mouse events and their setters;
the value labels whole inside the canvas and apart at the scales' extremes."""
import tkinter

import pytest

from span_rail import SingleSlider, SpanRail, SpinboxProxy


@pytest.fixture
def rail(tk_root, tk_show):
    """Builds a mapped SpanRail whose command calls are recorded in .calls."""

    def make(*args, **kw):
        calls = []
        kw.setdefault("command", lambda a, b: calls.append((a, b)))
        widget = tk_show(SpanRail(tk_root, *args, **kw))
        widget.calls = calls
        return widget

    return make


def click(w, x, y):
    w.event_generate("<Button-1>", x=round(x), y=round(y))


def drag(w, x, y):
    w.event_generate("<B1-Motion>", x=round(x), y=round(y))


def release(w):
    w.event_generate("<ButtonRelease-1>", x=0, y=0)


def values(w):
    return w.get_lo_limit(), w.get_min(), w.get_max(), w.get_hi_limit()


def items(w):
    return [(w.type(i), w.gettags(i)) for i in w.find_all()]


VALUE_Y = 24   # on a value handle (track at 28 with height 46)
LIMIT_Y = 34   # on a limit triangle


# ---- construction and drawing ------------------------------------------------------

def test_defaults_and_picture(tk_root):
    w = SpanRail(tk_root)
    assert isinstance(w, tkinter.Canvas)
    assert values(w) == (1, 3, 7, 20)
    assert (w._from, w._to, w._h, w._step, w._drag, w._disabled) == (1, 20, 46, 1, None, False)
    assert w.cget("highlightthickness") == "0"
    assert items(w) == [
        ("line", ()), ("line", ()), ("line", ()),
        ("rectangle", ("min_handle",)), ("text", ("min_lbl",)),
        ("rectangle", ("max_handle",)), ("text", ("max_lbl",)),
        ("polygon", ("lo_handle",)), ("polygon", ("hi_handle",)),
    ]
    track, limit_span, active, mn, mn_lbl, mx, mx_lbl, lo, hi = w.find_all()
    assert w.coords(track) == [18, 28, 282, 28]
    assert w.itemcget(track, "fill") == "#cccccc"
    assert w.itemcget(limit_span, "fill") == "#a0c4e8"
    assert w.itemcget(active, "fill") == "#4a90d9"
    x3, x7 = w._val_to_x(3), w._val_to_x(7)
    assert w.coords(active) == pytest.approx([x3, 28, x7, 28])
    assert w.coords(mn) == pytest.approx([x3 - 7, 20, x3 + 7, 28])
    assert (w.itemcget(mn, "fill"), w.itemcget(mn, "outline")) == ("white", "#4a90d9")
    assert (w.itemcget(mx, "fill"), w.itemcget(mx, "outline")) == ("#4a90d9", "#1e6db0")
    assert (w.itemcget(mn_lbl, "text"), w.itemcget(mx_lbl, "text")) == ("3", "7")
    assert w.coords(mn_lbl) == pytest.approx([x3, 17])
    assert w.itemcget(mx_lbl, "anchor") == "s"
    assert w.coords(lo) == [18, 30, 13, 40, 23, 40]
    assert (w.itemcget(lo, "fill"), w.itemcget(lo, "outline")) == ("", "#1e6db0")
    assert (w.itemcget(hi, "fill"), w.itemcget(hi, "outline")) == ("#1e6db0", "#1e6db0")


def test_no_limit_span_when_limits_coincide_and_active_span_for_equal_values(tk_root):
    w = SpanRail(tk_root, lo_limit=5, hi_limit=5)
    assert values(w) == (5, 5, 5, 5)
    kinds = [w.type(i) for i in w.find_all()]
    assert kinds == ["line", "line", "rectangle", "text", "rectangle", "text", "polygon", "polygon"]


@pytest.mark.parametrize(
    "kw, expected",
    [
        (dict(lo_limit=15, hi_limit=5), (5, 5, 7, 15)),
        (dict(min_val=9, max_val=4), (1, 4, 9, 20)),
        (dict(lo_limit=5, hi_limit=8, min_val=2, max_val=12), (5, 5, 8, 8)),
        (dict(lo_limit=-3, hi_limit=99), (1, 3, 7, 20)),
        (dict(lo_limit="4", min_val=5.9), (4, 5, 7, 20)),   # int() parses and truncates
        (dict(from_=1, to=20, step=5), (0, 5, 5, 20)),      # snapped after limiting: 1 -> 0
        (dict(from_=0, to=100, step=5, min_val=12, max_val=13), (0, 10, 15, 100)),
        (dict(step=0), (1, 3, 7, 20)),                      # step at least 1
    ],
)
def test_constructor_orders_limits_and_snaps(tk_root, kw, expected):
    assert values(SpanRail(tk_root, **kw)) == expected


def test_lower_limit_snapped_outside_the_scale_is_drawn_left_of_the_track(tk_root):
    w = SpanRail(tk_root, 1, 20, step=5)
    lo = w.find_withtag("lo_handle")[0]
    assert w.coords(lo)[0] < 18


def test_positional_parameters_and_canvas_options(tk_root):
    w = SpanRail(tk_root, 0, 10, 2, 6, 2, "{}回", None, 2, 8, 200, 50, None, bg="white",
                 highlightthickness=2)
    assert values(w) == (2, 2, 6, 8)
    assert (w.cget("bg"), w.cget("highlightthickness"), w.cget("width"), w.cget("height")) == (
        "white", "2", "200", "50")
    assert w.itemcget(w.find_withtag("min_lbl")[0], "text") == "2回"


def test_constructor_conversion_error_leaves_no_widget(tk_root):
    before = len(tk_root.winfo_children())
    with pytest.raises(ValueError):
        SpanRail(tk_root, lo_limit="abc")
    assert len(tk_root.winfo_children()) == before


def test_labels_from_label_values_fall_back_to_the_format(tk_root):
    w = SpanRail(tk_root, 0, 10, 0, 5, label_fmt="<{}>", label_values=["zero", "one"])
    assert w._get_label(1) == "one"
    assert w._get_label(5) == "<5>"
    assert w._get_label(-1) == "<-1>"
    assert w.itemcget(w.find_withtag("min_lbl")[0], "text") == "zero"
    assert w.itemcget(w.find_withtag("max_lbl")[0], "text") == "<5>"


def test_python_subclass_with_its_own_constants(tk_root, tk_show):
    class Wide(SpanRail):
        PAD_X = 30
        ACTIVE_COLOR = "red"

        def __init__(self, parent, **kw):
            self.seen = True
            super().__init__(parent, **kw)

    w = tk_show(Wide(tk_root, width=300))
    assert isinstance(w, SpanRail) and w.seen
    track, *_ = w.find_all()
    assert w.coords(track) == [30, 28, 270, 28]
    assert w.itemcget(w.find_withtag("min_handle")[0], "outline") == "red"
    click(w, w._val_to_x(7), VALUE_Y)
    drag(w, w._val_to_x(9), VALUE_Y)
    assert w.get_max() == 9


# ---- pointer ----------------------------------------------------------------------

def test_drag_max_handle_calls_command_on_every_motion(rail):
    w = rail()
    click(w, w._val_to_x(7), VALUE_Y)
    assert w._drag == "max"
    assert w.calls == []                          # a click neither moves nor calls
    for v in (9, 12, 12, 25):
        drag(w, w._val_to_x(v), VALUE_Y)
    assert w.calls == [(3, 9), (3, 12), (3, 12), (3, 20)]
    release(w)
    assert w._drag is None
    drag(w, w._val_to_x(5), VALUE_Y)
    assert w.get_max() == 20 and len(w.calls) == 4


def test_min_handle_stops_at_the_lower_limit_and_the_max_handle(rail):
    w = rail(lo_limit=2)
    click(w, w._val_to_x(3), VALUE_Y)
    drag(w, 0, VALUE_Y)
    drag(w, 5, VALUE_Y)
    assert w.calls == [(2, 7), (2, 7)]            # unchanged values still reported
    drag(w, w._val_to_x(15), VALUE_Y)
    assert values(w) == (2, 7, 7, 20)


def test_equal_values_drag_direction_picks_the_handle(rail):
    w = rail(min_val=5, max_val=5)
    x = w._val_to_x(5)
    click(w, x, VALUE_Y)
    assert w._drag == "auto" and w._drag_origin_x == round(x)
    drag(w, x, VALUE_Y - 10)                      # straight up: nothing
    assert w.calls == [] and w._drag == "auto"
    drag(w, w._val_to_x(8), VALUE_Y)
    assert w._drag == "max" and values(w)[1:3] == (5, 8)
    release(w)
    w.set_range(5, 5)
    click(w, x, VALUE_Y)
    drag(w, w._val_to_x(2), VALUE_Y)
    assert w._drag == "min" and values(w)[1:3] == (2, 5)


@pytest.mark.parametrize(
    "limits, expected",
    [((1, 1), "hi"), ((20, 20), "lo"), ((10, 10), "lo")],
)
def test_stacked_limit_handles(rail, limits, expected):
    w = rail(lo_limit=limits[0], hi_limit=limits[1])
    click(w, w._val_to_x(limits[0]), LIMIT_Y)
    assert w._drag == expected


def test_lower_limit_pushes_both_values_and_stops_at_the_upper_limit(rail):
    w = rail(hi_limit=15)
    click(w, w._val_to_x(1), LIMIT_Y)
    assert w._drag == "lo"
    drag(w, w._val_to_x(5), LIMIT_Y)
    assert values(w) == (5, 5, 7, 15)
    drag(w, w._val_to_x(19), LIMIT_Y)
    assert values(w) == (15, 15, 15, 15)
    assert w.calls == [(5, 7), (15, 15)]


def test_upper_limit_pushes_values_down(rail):
    w = rail()
    click(w, w._val_to_x(20), LIMIT_Y)
    drag(w, w._val_to_x(4), LIMIT_Y)
    assert values(w) == (1, 3, 4, 4)
    drag(w, 0, LIMIT_Y)
    assert values(w) == (1, 1, 1, 1)


def test_click_beside_the_handles_does_nothing(rail):
    w = rail()
    before = w.find_all()
    click(w, w._val_to_x(14), VALUE_Y)
    assert w._drag is None
    drag(w, w._val_to_x(16), VALUE_Y)
    assert values(w) == (1, 3, 7, 20) and w.calls == []
    assert w.find_all() == before                 # not even redrawn


def test_command_error_keeps_the_new_values(rail, monkeypatch):
    errors = []
    monkeypatch.setattr(tkinter.Tk, "report_callback_exception", lambda self, *a: errors.append(a[1]))

    def boom(a, b):
        raise RuntimeError("x")

    w = rail(command=boom)
    click(w, w._val_to_x(7), VALUE_Y)
    drag(w, w._val_to_x(10), VALUE_Y)
    assert w.get_max() == 10
    assert isinstance(errors[0], RuntimeError)


def test_disabled_slider_is_grey_and_ignores_the_pointer(rail):
    w = rail()
    click(w, w._val_to_x(7), VALUE_Y)             # a drag under way ...
    w.set_disabled(1)
    assert w._disabled is True
    drag(w, w._val_to_x(12), VALUE_Y)             # ... stops moving
    assert w.get_max() == 7 and w.calls == []
    release(w)
    assert w._drag is None
    click(w, w._val_to_x(7), VALUE_Y)
    assert w._drag is None
    fills = [w.itemcget(i, "fill") for i in w.find_all() if w.type(i) != "text"]
    assert fills == ["#cccccc", "#dddddd", "#bbbbbb", "#e0e0e0", "#bbbbbb", "", "#bbbbbb"]
    w.set_min(5)
    assert w.get_min() == 5
    assert w.itemcget(w.find_withtag("min_lbl")[0], "text") == "5"
    assert w.itemcget(w.find_withtag("max_lbl")[0], "fill") == "#999999"
    w.set_disabled("")
    assert w._disabled is False
    assert w.itemcget(w.find_withtag("min_handle")[0], "fill") == "white"


# ---- setters --------------------------------------------------------------------------

@pytest.mark.parametrize(
    "call, expected",
    [
        (("set_min", 5), (1, 5, 7, 20)),
        (("set_min", 3.9), (1, 3, 7, 20)),
        (("set_min", 9), (1, 7, 7, 20)),
        (("set_min", -4), (1, 1, 7, 20)),
        (("set_min", True), (1, 1, 7, 20)),
        (("set_max", 2), (1, 3, 3, 20)),
        (("set_max", 99), (1, 3, 20, 20)),
        (("set_max", 10 ** 40), (1, 3, 20, 20)),
        (("set_range", 9, 4), (1, 4, 9, 20)),
        (("set_range", -5, 50), (1, 1, 20, 20)),
        (("set_range", 30, 40), (1, 20, 30, 20)),  # only ordered: max above the upper limit
        (("set_lo_limit", 5), (5, 5, 7, 20)),
        (("set_lo_limit", 9), (9, 9, 9, 20)),
        (("set_lo_limit", 30), (20, 20, 20, 20)),
        (("set_hi_limit", 5), (1, 3, 5, 5)),
        (("set_hi_limit", 2), (1, 2, 2, 2)),
        (("set_hi_limit", -9), (1, 1, 1, 1)),
        (("set_limits", 8, 4), (4, 4, 7, 8)),
        (("set_limits", 30, 40), (20, 20, 20, 30)),    # lo bounded from below only
        (("set_limits", -30, -40), (-40, 1, 1, 1)),    # hi bounded from above only
    ],
)
def test_setters_limit_then_snap_and_never_call_command(rail, call, expected):
    w = rail()
    getattr(w, call[0])(*call[1:])
    assert values(w) == expected
    assert w.calls == []


@pytest.mark.parametrize(
    "call, expected",
    [
        (("set_min", 12), (0, 10, 50, 100)),
        (("set_min", 13), (0, 15, 50, 100)),
        (("set_max", 77), (0, 10, 75, 100)),
        (("set_lo_limit", 3), (5, 10, 50, 100)),
        (("set_hi_limit", 97), (0, 10, 50, 95)),
        (("set_range", 2, 98), (0, 0, 100, 100)),
    ],
)
def test_setters_snap_to_the_step(rail, call, expected):
    w = rail(0, 100, 10, 50, 5)
    getattr(w, call[0])(*call[1:])
    assert values(w) == expected


@pytest.mark.parametrize(
    "method, args, name",
    [
        ("set_min", ("3",), "val"),
        ("set_max", (None,), "val"),
        ("set_range", (2, "9"), "max_val"),
        ("set_range", ([], 9), "min_val"),
        ("set_lo_limit", ("1",), "val"),
        ("set_hi_limit", (1j,), "val"),
        ("set_limits", (1, "x"), "hi"),
        ("set_limits", ("x", 1), "lo"),
    ],
)
def test_setters_refuse_non_numbers_before_changing_anything(rail, method, args, name):
    w = rail()
    with pytest.raises(TypeError) as err:
        getattr(w, method)(*args)
    bad = [a for a in args if not isinstance(a, int)][0]
    assert str(err.value) == (
        f"Argument '{name}' has incorrect type (expected int, got {type(bad).__name__})")
    assert values(w) == (1, 3, 7, 20)


# ---- geometry --------------------------------------------------------------------------

def test_unmapped_canvas_uses_the_configured_width_and_resizes_follow(tk_root):
    w = SpanRail(tk_root, width=300)
    assert w.winfo_width() <= 1 and w._canvas_w() == 300
    assert w._track_x("left") == 18 and w._track_x("right") == 282
    tk_root.deiconify()
    w.pack(fill="x", expand=True)
    tk_root.geometry("500x80")
    tk_root.update()
    assert w._canvas_w() == 500
    track = w.find_all()[0]
    assert w.coords(track) == [18, 28, 482, 28]
    mn = w.find_withtag("min_handle")[0]
    assert w.coords(mn) == pytest.approx([w._val_to_x(3) - 7, 20, w._val_to_x(3) + 7, 28])


@pytest.mark.parametrize("cls, options", [
    pytest.param(SpanRail, {}, id="range"),
    pytest.param(SingleSlider, {"values": ["0%", "50%", "100%"]}, id="single"),
])
def test_laying_out_at_the_drawn_size_draws_nothing_again(tk_root, cls, options):
    # Drawn when made; being mapped at that size, or moved, leaves the picture
    # (its item ids) as it is, while a new size redraws it.
    w = cls(tk_root, width=200, height=46, **options)
    drawn = w.find_all()
    tk_root.deiconify()
    w.pack(side="left", padx=30)
    tk_root.update()
    w.pack_configure(padx=60)
    tk_root.update()
    assert w.winfo_width() == 200 and w.find_all() == drawn
    w.configure(width=260)
    tk_root.update()
    assert w.find_all() != drawn and w.coords(w.find_all()[0])[2] == 260 - 18


BOOST = dict(from_=100, to=1000, step=100, label_fmt="{}%")
PERCENT = dict(from_=0, to=100, step=5, label_fmt="{}%")
LENGTHS = dict(from_=0, to=9, label_values=["1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"])


def inside(w, box):
    return 0 <= box[0] and 0 <= box[1] and box[2] <= w.winfo_width() and box[3] <= w.winfo_height()


# The scales the main window and the randomiser draw on 150 px, at their extremes.
@pytest.mark.parametrize(
    "kw, texts",
    [
        pytest.param(dict(BOOST, min_val=100, max_val=1000), ("100%", "1000%"), id="boost-min-and-max"),
        pytest.param(dict(BOOST, min_val=1000, max_val=1000), ("1000%", "1000%"), id="boost-together-at-max"),
        pytest.param(dict(BOOST, min_val=100, max_val=100), ("100%", "100%"), id="boost-together-at-min"),
        pytest.param(dict(BOOST, min_val=500, max_val=600), ("500%", "600%"), id="boost-middle-neighbours"),
        pytest.param(dict(PERCENT, min_val=40, max_val=60), ("40%", "60%"), id="percent-40-60"),
        pytest.param(dict(PERCENT, min_val=50, max_val=50), ("50%", "50%"), id="percent-together-in-the-middle"),
        pytest.param(dict(PERCENT, min_val=0, max_val=100), ("0%", "100%"), id="percent-min-and-max"),
        pytest.param(dict(from_=0, to=100, min_val=0, max_val=5), ("0", "5"), id="limit-0-5"),
        pytest.param(dict(from_=0, to=100, min_val=100, max_val=100), ("100", "100"), id="int-together-at-max"),
        pytest.param(dict(LENGTHS, min_val=8, max_val=9), ("9", "無制限"), id="unlimited-at-max"),
        pytest.param(dict(LENGTHS, min_val=9, max_val=9), ("無制限", "無制限"), id="unlimited-together"),
    ],
)
def test_value_labels_stay_whole_inside_and_apart(rail, kw, texts):
    w = rail(width=150, **kw)
    lower, upper = w.find_withtag("min_lbl")[0], w.find_withtag("max_lbl")[0]
    assert (w.itemcget(lower, "text"), w.itemcget(upper, "text")) == texts
    a, b = w.bbox(lower), w.bbox(upper)
    assert inside(w, a) and inside(w, b)
    assert a[2] < b[0]  # disjoint, the upper one to the right


def test_labels_that_fit_stay_over_their_handles_and_follow_a_resize(rail, tk_root):
    w = rail(**BOOST, min_val=300, max_val=1000, width=150)
    lower = w.find_withtag("min_lbl")[0]
    assert w.coords(lower) == pytest.approx([w._val_to_x(300), 17])
    w.pack_configure(fill="x", expand=True)
    tk_root.geometry("400x60")
    tk_root.update()
    upper = w.find_withtag("max_lbl")[0]
    box = w.bbox(upper)
    assert w.winfo_width() == 400 and inside(w, box)
    # Centred on its handle it would pass the edge; it moves only that far.
    assert w._val_to_x(1000) + (box[2] - box[0]) / 2 > 400
    assert box[2] == 400


def test_pointer_value_ties_go_to_even_multiples(tk_root):
    # scale 0..128 on a 256 px track: x 33 is the raw value 7.5, x 43 is 12.5
    w = SpanRail(tk_root, 0, 128, 0, 128, 5, width=292)
    assert (w._x_to_val(33), w._x_to_val(43), w._x_to_val(-50), w._x_to_val(900)) == (10, 10, 0, 128)
    assert (w._snap(7.5), w._snap(12.5)) == (10, 10)


# ---- SpinboxProxy ----------------------------------------------------------------------

@pytest.mark.parametrize(
    "handle, text, expected",
    [
        ("min", " 7 ", (7, 7)),
        ("min", "\u30005\u3000", (5, 7)),
        ("min", "１２", (7, 7)),            # full-width digits, clamped to the max handle
        ("max", "1_0", (3, 10)),
        ("max", 15, (3, 15)),
        ("max", "+2", (3, 3)),
        ("other", "12", (3, 12)),          # any other handle text is the max handle
        ("min", "7.5", (3, 7)),
        ("min", "", (3, 7)),
        ("min", 7.0, (3, 7)),              # "7.0" is no whole number
        ("min", "abc", (3, 7)),
        ("min", "0x10", (3, 7)),
        ("min", None, (3, 7)),
    ],
)
def test_proxy_insert_reads_a_whole_number(rail, handle, text, expected):
    w = rail()
    p = SpinboxProxy(w, handle)
    assert p.delete(0, "end") is None
    assert p.insert(5, text) is None
    assert (w.get_min(), w.get_max()) == expected
    assert p.get() == str(expected[0] if handle == "min" else expected[1])
    assert w.calls == []


def test_proxy_follows_the_slider_and_snaps(rail):
    w = rail(0, 100, 20, 60, 5)
    lo, hi = SpinboxProxy(w, "min"), SpinboxProxy(slider=w, handle="max")
    assert (lo.get(), hi.get()) == ("20", "60")
    lo.insert(0, "12")
    assert lo.get() == "10"
    hi.delete()
    assert hi.get() == "60"
    click(w, w._val_to_x(60), VALUE_Y)
    drag(w, w._val_to_x(85), VALUE_Y)
    assert hi.get() == "85"
    assert (lo.slider, lo.handle) == (w, "min")


@pytest.mark.parametrize("handle", [None, 1, b"min"])
def test_proxy_handle_must_be_a_str(tk_root, handle):
    with pytest.raises(TypeError, match=r"Argument 'handle' has incorrect type \(expected str, got "):
        SpinboxProxy(object(), handle)


def test_proxy_refuses_str_subclasses_and_keywords_to_delete(tk_root):
    class Name(str):
        pass

    with pytest.raises(TypeError, match="got Name"):
        SpinboxProxy(None, Name("min"))
    p = SpinboxProxy(None, "min")
    with pytest.raises(TypeError):
        p.delete(first=0)
