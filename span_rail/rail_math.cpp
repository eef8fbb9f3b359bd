/*
 * Holds the arithmetic of the sliders without touching Python or Tk. One group maps values or
 * indexes to pixel positions and back, and the pick functions turn a pointer position into the
 * handle it hits. The drag and set functions then change a Range or Single in place, keeping
 * values and limits consistent with each other. The last group computes how far labels must move
 * to fit the canvas. Rounding to the step throws when a result can't be represented.
 */
#include "rail_math.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rail {

long long saturate(long long v) {
    if (v > kValueLimit) return kValueLimit;
    if (v < -kValueLimit) return -kValueLimit;
    return v;
}

// Halves go to the even multiple: with step 5, 12.5 gives 10 and 17.5 gives 20. A step of 0 makes
// the quotient infinite or NaN and throws.
long long snap(double val, long long step) {
    double q = val / static_cast<double>(step);
    if (!std::isfinite(q)) throw std::overflow_error("cannot convert float infinity or NaN to integer");
    // nearbyint in the default rounding mode rounds half to even, as round() does.
    double k = std::nearbyint(q);
    double r = k * static_cast<double>(step);
    // Checked before the cast, because converting a double outside the range of long long is
    // undefined behaviour.
    if (std::fabs(r) > 9.2e18) throw std::overflow_error("snapped value out of range");
    return static_cast<long long>(k) * step;
}

double val_to_x(double val, double from, double to, double left, double right) {
    // A span of at least 1 avoids dividing by zero when both ends are equal. On a track from 18 to
    // 218 with values 0..100, 25 lands at 18 + 0.25 * 200 = 68.
    double span = std::max(1.0, to - from);
    double tw = right - left;
    return left + (val - from) / span * tw;
}

long long x_to_val(double x, long long from, long long to, long long step, double left, double right) {
    double tw = right - left;
    double ratio = (x - left) / std::max(1.0, tw);
    double span = std::max(1.0, static_cast<double>(to) - static_cast<double>(from));
    double raw = static_cast<double>(from) + ratio * span;
    // The ends are applied after snapping. For x 68 on a track 18..218 with values 0..100 and step
    // 10, raw is 25 and snaps to 20.
    return limit_then_raise(snap(raw, step), to, from);
}

double idx_to_x(double idx, long long count, double left, double right) {
    // Positions divide the track into count - 1 gaps: with five entries, index 1 sits a quarter of
    // the way along. The minimum of 1 keeps a list of one or none from dividing by zero.
    double m = static_cast<double>(std::max(1LL, count - 1));
    return left + (idx / m) * (right - left);
}

long long x_to_idx(double x, long long count, double left, double right) {
    long long m = std::max(1LL, count - 1);
    double ratio = (x - left) / std::max(1.0, right - left);
    double q = ratio * static_cast<double>(m);
    if (!std::isfinite(q)) throw std::overflow_error("cannot convert float infinity or NaN to integer");
    double k = std::nearbyint(q);
    // Clamp before converting so a far-off pointer cannot overflow.
    if (k > static_cast<double>(m)) return m;
    if (k < 0) return 0;
    return static_cast<long long>(k);
}

namespace {

// A hit handle with its horizontal distance from the pointer; a lower prio wins when distances are
// equal.
struct Candidate {
    Handle name;
    double d;
    int prio;
};

// min(candidates, key=(distance, priority)): the first of equal pairs wins.
Handle nearest(const std::vector<Candidate>& c) {
    if (c.empty()) return Handle::None;
    const Candidate* best = &c[0];
    for (const auto& k : c) {
        if (k.d < best->d || (k.d == best->d && k.prio < best->prio)) best = &k;
    }
    return best->name;
}

int limit_prio(Handle h, bool lo_free, bool hi_free) {
    // When both limit handles sit at the same x and just the upper one can move, Hi gets 0 and
    // beats Lo. In other cases they tie at 1 and Lo wins by being added first. Value handles carry
    // 2, so they lose ties to limits.
    return (h == Handle::Hi && !lo_free && hi_free) ? 0 : 1;
}

}  // namespace

Handle pick_range(double x, double y, const HitZones& z, double xmn, double xmx, double xlo, double xhi,
                  bool lo_free, bool hi_free) {
    std::vector<Candidate> c;
    c.reserve(4);
    double dmn = std::fabs(x - xmn), dmx = std::fabs(x - xmx), dlo = std::fabs(x - xlo), dhi = std::fabs(x - xhi);
    // The two bands overlap from ty to ty + 2, where value and limit handles compete and the
    // nearer one wins.
    bool value_band = y <= z.ty + 2;
    bool limit_band = y >= z.ty;
    // Min is added before Max, so Min is picked when both lie at the same x. With nothing in reach
    // the result is Handle::None.
    if (dmn <= z.main_hit && value_band) c.push_back({Handle::Min, dmn, 2});
    if (dmx <= z.main_hit && value_band) c.push_back({Handle::Max, dmx, 2});
    if (dlo <= z.limit_hit && limit_band) c.push_back({Handle::Lo, dlo, limit_prio(Handle::Lo, lo_free, hi_free)});
    if (dhi <= z.limit_hit && limit_band) c.push_back({Handle::Hi, dhi, limit_prio(Handle::Hi, lo_free, hi_free)});
    return nearest(c);
}

Handle pick_single(double x, double y, const HitZones& z, double xh, double xlo, double xhi, bool lo_free,
                   bool hi_free) {
    std::vector<Candidate> c;
    c.reserve(3);
    double dh = std::fabs(x - xh), dlo = std::fabs(x - xlo), dhi = std::fabs(x - xhi);
    // The bands are those of pick_range, with a single value handle in place of two.
    if (dh <= z.main_hit && y <= z.ty + 2) c.push_back({Handle::Main, dh, 2});
    if (dlo <= z.limit_hit && y >= z.ty) c.push_back({Handle::Lo, dlo, limit_prio(Handle::Lo, lo_free, hi_free)});
    if (dhi <= z.limit_hit && y >= z.ty) c.push_back({Handle::Hi, dhi, limit_prio(Handle::Hi, lo_free, hi_free)});
    return nearest(c);
}

// The value isn't snapped here, unlike in the range_set functions, so v should already be a
// position from x_to_val.
void drag_range(Range& r, Handle mode, long long v) {
    switch (mode) {
        case Handle::Min:
            r.min = limit_then_raise(v, r.max, r.lo);
            break;
        case Handle::Max:
            r.max = raise_then_limit(v, r.min, r.hi);
            break;
        case Handle::Lo:
            r.lo = limit_then_raise(v, r.hi, r.from);
            // A limit pushes the values ahead of it. With min 20, max 30 and hi 90, dragging lo to
            // 40 moves both values to 40.
            if (r.min < r.lo) r.min = r.lo;
            if (r.max < r.lo) r.max = r.lo;
            break;
        case Handle::Hi:
            r.hi = raise_then_limit(v, r.lo, r.to);
            if (r.max > r.hi) r.max = r.hi;
            if (r.min > r.hi) r.min = r.hi;
            break;
        // None and Main don't belong to a range and change nothing.
        default:
            break;
    }
}

// Snapping comes last, so the stored value is a multiple of the step.
void range_set_min(Range& r, long long v) { r.min = snap(static_cast<double>(limit_then_raise(v, r.max, r.lo)), r.step); }

void range_set_max(Range& r, long long v) { r.max = snap(static_cast<double>(raise_then_limit(v, r.min, r.hi)), r.step); }

void range_set_range(Range& r, long long min_val, long long max_val) {
    long long a = snap(static_cast<double>(std::max(min_val, r.lo)), r.step);
    long long b = snap(static_cast<double>(std::min(max_val, r.hi)), r.step);
    // Sorting accepts arguments in either order: 70 and 30 within limits 0..100 are stored as
    // 30..70.
    r.min = std::min(a, b);
    r.max = std::max(a, b);
}

void range_set_lo_limit(Range& r, long long v) {
    r.lo = snap(static_cast<double>(limit_then_raise(v, r.hi, r.from)), r.step);
    // Both values are raised, since the new limit may have passed max as well as min.
    r.min = std::max(r.min, r.lo);
    r.max = std::max(r.max, r.lo);
}

void range_set_hi_limit(Range& r, long long v) {
    r.hi = snap(static_cast<double>(raise_then_limit(v, r.lo, r.to)), r.step);
    r.max = std::min(r.max, r.hi);
    r.min = std::min(r.min, r.hi);
}

void range_set_limits(Range& r, long long lo, long long hi) {
    long long a = snap(static_cast<double>(std::max(lo, r.from)), r.step);
    long long b = snap(static_cast<double>(std::min(hi, r.to)), r.step);
    r.lo = std::min(a, b);
    r.hi = std::max(a, b);
    // The values are fitted to the new limits after these are sorted, so 20..80 under limits
    // 40..60 becomes 40..60.
    r.min = limit_then_raise(r.min, r.hi, r.lo);
    r.max = limit_then_raise(r.max, r.hi, r.lo);
}

// from, to and step must be set beforehand. Limits are settled and ordered first because the
// values are then bounded by them.
void range_init(Range& r, long long lo_init, long long hi_init, long long min_val, long long max_val) {
    r.lo = snap(static_cast<double>(limit_then_raise(lo_init, r.to, r.from)), r.step);
    r.hi = snap(static_cast<double>(limit_then_raise(hi_init, r.to, r.from)), r.step);
    if (r.lo > r.hi) std::swap(r.lo, r.hi);
    r.min = snap(static_cast<double>(limit_then_raise(min_val, r.hi, r.lo)), r.step);
    r.max = snap(static_cast<double>(limit_then_raise(max_val, r.hi, r.lo)), r.step);
    if (r.min > r.max) std::swap(r.min, r.max);
}

void single_set_lo_limit(Single& s, long long idx) {
    // Indexes need no snapping. The limit stays between 0 and the upper limit, and the selection
    // is pushed up if it falls below.
    s.lo = limit_then_raise(idx, s.hi, 0);
    s.idx = std::max(s.idx, s.lo);
}

void single_set_hi_limit(Single& s, long long idx) {
    s.hi = limit_then_raise(idx, s.last(), s.lo);
    s.idx = std::min(s.idx, s.hi);
}

void single_set_limits(Single& s, long long lo_idx, long long hi_idx) {
    long long a = limit_then_raise(lo_idx, s.last(), 0);
    long long b = limit_then_raise(hi_idx, s.last(), 0);
    // Reversed limits are swapped before the selection is fitted between them.
    s.lo = std::min(a, b);
    s.hi = std::max(a, b);
    s.idx = limit_then_raise(s.idx, s.hi, s.lo);
}

bool single_drag_lo(Single& s, long long target) {
    s.lo = limit_then_raise(target, s.hi, 0);
    // The return value says whether the selection was pushed. With idx 3 and hi 6, a target of 5
    // moves it to 5 and gives true; a target of 3 leaves it and gives false.
    if (s.idx < s.lo) {
        s.idx = s.lo;
        return true;
    }
    return false;
}

bool single_drag_hi(Single& s, long long target) {
    s.hi = limit_then_raise(target, s.last(), s.lo);
    // Mirrors single_drag_lo: true means the upper limit pulled the selection down.
    if (s.idx > s.hi) {
        s.idx = s.hi;
        return true;
    }
    return false;
}

namespace {

// The move along one axis that puts [lo, hi] inside [0, size].
double fit_span(double lo, double hi, double size) {
    if (lo < 0) return -lo;
    // The larger shift keeps the start from going below 0. With size 100, 90..110 moves by -10,
    // but 5..120 moves by -5 and still sticks out at the far end.
    if (hi > size) return std::max(size - hi, -lo);
    return 0;
}

}  // namespace

Shift fit_label(const Box& b, double width, double height) {
    return {fit_span(b.x1, b.x2, width), fit_span(b.y1, b.y2, height)};
}

std::pair<Shift, Shift> fit_label_pair(const Box& lower, const Box& upper, double width, double height, double gap) {
    Shift a = fit_label(lower, width, height), b = fit_label(upper, width, height);
    // Counts the missing horizontal room after both labels were fitted alone. Lower 80..110 and
    // upper 100..130 with gap 4 are 14 short, so the upper label first moves right to 114..144.
    const double short_by = lower.x2 + a.dx + gap - (upper.x1 + b.dx);
    if (short_by > 0) {
        b.dx += short_by;
        const double over = upper.x2 + b.dx - width;
        // If that passes the right edge, both move back together and the gap survives. At width
        // 130 the example ends as 66..96 and 100..130.
        if (over > 0) {
            a.dx -= over;
            b.dx -= over;
        }
        const double before = lower.x1 + a.dx;
        // The left edge is restored last, so on a canvas too narrow for both labels the upper one
        // sticks out on the right.
        if (before < 0) {
            a.dx -= before;
            b.dx -= before;
        }
    }
    return {a, b};
}

}  // namespace rail
