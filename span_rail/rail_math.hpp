// Display-free arithmetic of the canvas sliders: value/index <-> x along the
// track, snapping to the step, picking the handle under a click, the
// clamping rules of every drag and setter, and the moves that keep the value
// labels whole and apart. Values are whole numbers kept within +-2^53, so
// every one of them is exact as a double as well.
#pragma once

#include <cstdint>
#include <utility>

namespace rail {

// Largest magnitude a slider value may have; larger numbers are saturated.
constexpr long long kValueLimit = 9007199254740992LL;  // 2^53
long long saturate(long long v);

// min(v, hi) first, then max(.., lo): the order every rule spells out.
inline long long limit_then_raise(long long v, long long hi, long long lo) {
    long long r = v < hi ? v : hi;
    return r < lo ? lo : r;
}
inline long long raise_then_limit(long long v, long long lo, long long hi) {
    long long r = v < lo ? lo : v;
    return r < hi ? r : hi;
}

// round(val / step) * step with ties to even (Python's round on the real
// quotient). step >= 1. Throws std::overflow_error for a non-finite quotient.
long long snap(double val, long long step);

// ---- range slider scale -------------------------------------------------------
// Track ends `left` and `right` (x), scale `from`..`to`.
double val_to_x(double val, double from, double to, double left, double right);
// Snapped value under x, limited to the scale (not to the limit handles).
long long x_to_val(double x, long long from, long long to, long long step, double left, double right);

// ---- single slider index ------------------------------------------------------
// `count` entries spread evenly from `left` to `right`.
double idx_to_x(double idx, long long count, double left, double right);
// Nearest index under x, ties to even, within 0..max(1, count - 1).
long long x_to_idx(double x, long long count, double left, double right);

// ---- picking a handle ----------------------------------------------------------
enum class Handle { None, Min, Max, Main, Lo, Hi };

struct HitZones {
    double ty;         // track line
    double main_hit;   // HANDLE_R + 5
    double limit_hit;  // LIMIT_R + 3
};

// Range slider click at (x, y): value handles are hit above the band ending
// 2 px below the track, limit handles from the track line down; the nearest
// wins, a limit handle before a value handle at equal distance, the upper
// limit first when the lower one sits on the scale's low end and the upper
// one can still move. Handle::None when nothing is within reach.
Handle pick_range(double x, double y, const HitZones& z, double xmn, double xmx, double xlo, double xhi,
                  bool lo_free, bool hi_free);
// The same for the single slider's main handle and its two limit handles.
Handle pick_single(double x, double y, const HitZones& z, double xh, double xlo, double xhi, bool lo_free,
                   bool hi_free);

// ---- range slider state ----------------------------------------------------------
struct Range {
    long long from, to, step;
    long long lo, hi, min, max;
};

// One drag step of `mode` (Min, Max, Lo or Hi) to the snapped value v.
void drag_range(Range& r, Handle mode, long long v);
void range_set_min(Range& r, long long v);
void range_set_max(Range& r, long long v);
void range_set_range(Range& r, long long min_val, long long max_val);
void range_set_lo_limit(Range& r, long long v);
void range_set_hi_limit(Range& r, long long v);
void range_set_limits(Range& r, long long lo, long long hi);
// Construction: limits from lo_init/hi_init, then the values; pairs swapped.
void range_init(Range& r, long long lo_init, long long hi_init, long long min_val, long long max_val);

// ---- single slider state ---------------------------------------------------------
struct Single {
    long long count;  // number of entries
    long long lo, hi, idx;
    long long last() const { return count - 1 > 0 ? count - 1 : 0; }
};

void single_set_lo_limit(Single& s, long long idx);
void single_set_hi_limit(Single& s, long long idx);
void single_set_limits(Single& s, long long lo_idx, long long hi_idx);
// A drag of a limit handle to `target` (from x_to_idx); returns true when the
// main handle was pushed along.
bool single_drag_lo(Single& s, long long target);
bool single_drag_hi(Single& s, long long target);

// ---- value labels ------------------------------------------------------------------
// A label's box as the canvas reports it, and the move that places it.
struct Box {
    double x1, y1, x2, y2;
};
struct Shift {
    double dx = 0, dy = 0;
};

// Space kept between the two value labels, so that "0" and "5" never read "05".
constexpr double kLabelGap = 4;

// The move that puts `b` whole inside a width x height canvas: it keeps its
// place when it fits; a box larger than the canvas keeps its left or top edge
// on the canvas.
Shift fit_label(const Box& b, double width, double height);
// Both value labels of the range slider: each whole inside the canvas, and
// the upper one at least `gap` right of the lower one. When they come too
// close the upper one moves aside to the right; at the canvas's right edge
// the lower one moves left instead. Two labels wider together than the
// canvas start at its left edge, the upper one running past the right edge.
std::pair<Shift, Shift> fit_label_pair(const Box& lower, const Box& upper, double width, double height, double gap);

}  // namespace rail
