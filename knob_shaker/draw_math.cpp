/*
 * Turns a configured range into the values that may be drawn, using whole-number arithmetic
 * wherever it can. Bounds are first put in order and limited, then moved onto a step grid by
 * division that rounds down or up correctly below zero too. When a range falls between two steps,
 * the nearest step the control can hold takes its place. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "draw_math.hpp"

#include <algorithm>
#include <cmath>

namespace draw {

namespace {
// C++ division cuts toward zero, so a remainder with unlike signs needs one less: -7 / 5 is -1,
// and the result here is -2.
long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }
}  // namespace

long long round_even(double v) {
    // The default rounding mode goes to the nearest, ties to even.
    return static_cast<long long>(std::nearbyint(v));
}

long long snap(double val, long long lo, long long hi, long long step) {
    if (std::isnan(val)) return lo;
    // Infinities are answered before the rounding, as converting one to a whole number is
    // undefined.
    if (std::isinf(val)) return val > 0 ? std::max(lo, hi) : lo;
    if (step > 1) val = static_cast<double>(round_even(val / static_cast<double>(step)) * step);
    return std::max(lo, std::min(hi, round_even(val)));
}

Steps multiples(long long lo, long long hi, long long step) {
    step = std::max(1LL, step);
    Steps s;
    s.step = step;
    if (lo > hi) return s;
    long long first = ceil_div(lo, step), last = floor_div(hi, step);
    if (first > last) return s;
    s.first = first * step;
    s.count = last - first + 1;
    return s;
}

namespace {
long long distance_to(long long v, long long lo, long long hi) { return v < lo ? lo - v : v > hi ? v - hi : 0; }
}  // namespace

std::optional<long long> nearest_to(const std::vector<long long>& values, long long lo, long long hi) {
    std::optional<long long> best;
    for (long long v : values) {
        if (!best) {
            best = v;
            continue;
        }
        const long long d = distance_to(v, lo, hi), b = distance_to(*best, lo, hi);
        if (d < b || (d == b && v < *best)) best = v;
    }
    return best;
}

Steps int_candidates(long long mn, long long mx, long long step,
                     std::optional<std::pair<long long, long long>> scale) {
    const long long lo = std::max(mn, 0LL);
    // Reversed bounds collapse onto the lower one: 8..3 becomes 8..8.
    const long long hi = std::max(mx, lo);
    Steps inside = multiples(scale ? std::max(lo, scale->first) : lo, scale ? std::min(hi, scale->second) : hi, step);
    if (inside.count > 0) return inside;
    // No step inside: the step nearest to the range, of those the control
    // can hold (one on each side of the range).
    const Steps held = scale ? multiples(scale->first, scale->second, step) : multiples(0, hi + inside.step, step);
    // Without a scale, the extra step past `hi` keeps the step above the range available.
    if (held.count == 0) return inside;
    const long long first = held.first, last = held.at(held.count - 1);
    auto clamp = [&](long long v) { return std::max(first, std::min(last, v)); };
    const long long below = clamp(floor_div(lo, inside.step) * inside.step);
    const long long above = clamp(ceil_div(hi, inside.step) * inside.step);
    Steps one;
    one.step = inside.step;
    // For 31..34 in steps of 5, below is 30 and above is 35; both are 1 away, and the tie goes to
    // 30.
    one.first = *nearest_to({below, above}, lo, hi);
    one.count = 1;
    return one;
}

std::vector<long long> grid_candidates(long long mn, long long mx, long long unit, long long bottom, long long top) {
    unit = std::max(1LL, unit);
    // Cutting comes before limiting, so `bottom` and `top` must themselves be multiples of `unit`
    // for the candidates to stay on the grid.
    const long long lo = std::max(bottom, std::min(top, floor_div(mn, unit) * unit));
    const long long hi = std::max(std::min(floor_div(mx, unit) * unit, top), lo);
    std::vector<long long> out;
    for (long long g = lo; g <= hi; g += unit) out.push_back(g);
    return out;
}

std::pair<long long, long long> index_range(long long mn, long long mx, long long n) {
    const long long last = std::max(0LL, n - 1);
    const long long lo = std::max(0LL, std::min(mn, last));
    return {lo, std::max(std::min(mx, last), lo)};
}

}  // namespace draw
