"""Slider arithmetic without a display: snapping, value/index <-> x, handle picking,
and the moves that keep value labels whole inside the canvas and apart."""
import pytest

from span_rail import _geometry as g


@pytest.mark.parametrize(
    "val, step, expected",
    [
        (7.5, 5, 10),     # 1.5 -> 2
        (12.5, 5, 10),    # 2.5 -> 2 (ties to even)
        (2.5, 1, 2),
        (3.5, 1, 4),
        (-2.5, 1, -2),
        (-7.5, 5, -10),
        (1, 5, 0),        # a scale start that is no multiple snaps outside
        (20, 5, 20),
        (7.49, 5, 5),
        (3, 1, 3),
    ],
)
def test_snap_rounds_half_to_even_like_round(val, step, expected):
    assert g.snap(val, step) == expected == round(val / step) * step


def test_snap_of_infinity_is_an_overflow_error():
    with pytest.raises(OverflowError):
        g.snap(float("inf"), 1)


def test_value_and_x_on_the_default_scale():
    # scale 1..20 on a track from 18 to 282
    assert g.val_to_x(1, 1, 20, 18, 282) == 18
    assert g.val_to_x(20, 1, 20, 18, 282) == 282
    assert g.val_to_x(0, 1, 20, 18, 282) < 18  # outside the scale: beyond the track end
    for v in range(1, 21):
        assert g.x_to_val(g.val_to_x(v, 1, 20, 18, 282), 1, 20, 1, 18, 282) == v


@pytest.mark.parametrize(
    "dx, expected",
    [(15, 10), (25, 10), (14, 5), (26, 15), (-40, 0), (400, 128)],
)
def test_pointer_value_snaps_first_then_limits_to_the_scale(dx, expected):
    # scale 0..128 on a 256 px track: dx 15 is the raw value 7.5, dx 25 is 12.5
    assert g.x_to_val(18 + dx, 0, 128, 5, 18, 274) == expected


def test_degenerate_scale_and_track_do_not_divide_by_zero():
    assert g.val_to_x(5, 5, 5, 18, 282) == 18
    assert g.x_to_val(100, 5, 5, 1, 18, 18) == 5


def test_index_positions_of_three_entries():
    assert [g.idx_to_x(i, 3, 18, 182) for i in range(3)] == [18, 100, 182]


@pytest.mark.parametrize(
    "x, expected",
    [(59, 0), (141, 2), (60, 1), (140, 1), (100, 1), (0, 0), (-1e9, 0), (500, 2), (1e300, 2)],
)
def test_index_under_the_pointer_ties_to_even_and_bounded(x, expected):
    assert g.x_to_idx(x, 3, 18, 182) == expected


def test_one_entry_divides_by_one_and_may_reach_index_one():
    assert g.idx_to_x(0, 1, 18, 182) == 18
    # bounded to max(1, count - 1); the callers apply the limits afterwards
    assert g.x_to_idx(182, 1, 18, 182) == 1


# track at 28; value handles hit within 12 px at y <= 30, limits within 8 px at y >= 28
@pytest.mark.parametrize(
    "x, y, handles, free, expected",
    [
        (100, 20, (100, 150, 18, 282), (True, True), "min"),
        (150, 20, (100, 150, 18, 282), (True, True), "max"),
        (113, 20, (100, 150, 18, 282), (True, True), None),    # 13 px off
        (100, 31, (100, 150, 18, 282), (True, True), None),    # below the value band
        (100, 0, (100, 150, 18, 282), (True, True), "min"),    # label height still hits
        (20, 35, (100, 150, 18, 282), (True, True), "lo"),
        (20, 27, (100, 150, 18, 282), (True, True), None),     # above the limit band
        (100, 29, (100, 150, 100, 282), (True, True), "lo"),   # equal distance: limit first
        (105, 20, (100, 110, 18, 282), (True, True), "min"),   # equal distance: first wins
        (18, 35, (60, 80, 18, 18), (False, True), "hi"),       # both at the low end
        (282, 35, (60, 80, 282, 282), (True, False), "lo"),    # both at the high end
        (150, 35, (60, 80, 150, 150), (True, True), "lo"),     # together in between
        (21, 35, (60, 80, 18, 22), (False, True), "hi"),       # nearer wins before priority
        (19, 35, (60, 80, 18, 22), (False, True), "lo"),
    ],
)
def test_pick_range_handle(x, y, handles, free, expected):
    assert g.pick_range(x, y, 28, *handles, *free) == expected


@pytest.mark.parametrize(
    "x, y, handles, free, expected",
    [
        (100, 10, (100, 18, 182), (True, True), "main"),
        (18, 30, (18, 18, 182), (False, True), "lo"),
        (18, 22, (18, 18, 182), (False, True), "lo"),          # limits win at equal distance
        (18, 30, (18, 18, 18), (False, True), "hi"),           # both limits at index 0
        (182, 30, (182, 182, 182), (True, False), "lo"),       # both at the last index
        (60, 30, (100, 18, 182), (True, True), None),
    ],
)
def test_pick_single_handle(x, y, handles, free, expected):
    assert g.pick_single(x, y, 22, *handles, *free) == expected


# ---- value labels ------------------------------------------------------------------------
# Boxes (x1, y1, x2, y2) on a 150 x 46 canvas, as the range slider draws them
# at its handles; a 4 px gap between the two labels.

@pytest.mark.parametrize(
    "lower, upper, expected",
    [
        pytest.param((8, 3, 29, 17), (114, 3, 151, 17), ((0, 0), (-1, 0)), id="upper-cut-at-the-right"),
        pytest.param((-5, 3, 40, 17), (110, 3, 155, 17), ((5, 0), (-5, 0)), id="both-cut-at-their-ends"),
        pytest.param((60, 3, 80, 17), (100, 3, 120, 17), ((0, 0), (0, 0)), id="apart-stay-put"),
        pytest.param((60, 3, 80, 17), (65, 3, 85, 17), ((0, 0), (19, 0)), id="close-upper-moves-aside"),
        pytest.param((13, 3, 23, 17), (18, 3, 28, 17), ((0, 0), (9, 0)), id="0-and-5-not-05"),
        pytest.param((110, 3, 155, 17), (110, 3, 155, 17), ((-54, 0), (-5, 0)), id="together-at-the-right-end"),
        pytest.param((-5, 3, 40, 17), (-5, 3, 40, 17), ((5, 0), (54, 0)), id="together-at-the-left-end"),
        pytest.param((0, 3, 80, 17), (0, 3, 80, 17), ((0, 0), (84, 0)), id="wider-than-the-canvas"),
        pytest.param((50, -3, 70, 11), (90, -3, 110, 11), ((0, 3), (0, 3)), id="cut-at-the-top"),
    ],
)
def test_label_pair_fits_inside_and_keeps_apart(lower, upper, expected):
    assert g.fit_label_pair(lower, upper, 150, 46) == expected
    (ax, ay), (bx, by) = expected
    if lower[2] - lower[0] + upper[2] - upper[0] + 4 <= 150:
        assert 0 <= lower[0] + ax and upper[2] + bx <= 150
    assert lower[2] + ax + 4 <= upper[0] + bx


@pytest.mark.parametrize(
    "box, expected",
    [
        pytest.param((8, 0, 29, 14), (0, 0), id="inside"),
        pytest.param((-3, 0, 18, 14), (3, 0), id="left"),
        pytest.param((130, 0, 165, 14), (-15, 0), id="right"),
        pytest.param((8, -3, 29, 11), (0, 3), id="top"),
        pytest.param((8, 30, 29, 44), (0, -4), id="bottom"),
        pytest.param((-10, -2, 200, 50), (10, 2), id="larger-keeps-left-and-top"),
        pytest.param((10, 0, 200, 14), (-10, 0), id="wider-moved-left-only-to-the-edge"),
        pytest.param((0, 0, 10, 60), (0, 0), id="taller-at-the-top-stays"),
    ],
)
def test_one_label_fits_inside(box, expected):
    assert g.fit_label(box, 150, 40) == expected
