/*
 * Turns numeric bounds into the values that may be chosen from them. One group describes the
 * multiples of a step compactly as first, step and count, another lists grid values explicitly,
 * and the rest round or clamp a single number or an index pair. The functions share no state, and
 * reversed or out-of-range bounds are resolved by clamping or by an empty result.
 */
#include "draw_math.hpp"

#include <algorithm>
#include <cmath>

namespace draw {

namespace {
// C++ division truncates toward zero, so one is taken off when a remainder exists and the signs
// differ: -7 / 2 gives -3, corrected to -4. b must not be zero.
long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
long long ceil_div(long long a, long long b) { return -floor_div(-a, b); }
}  // namespace

long long round_even(double v) {
    // The default rounding mode goes to the nearest, ties to even.
    return static_cast<long long>(std::nearbyint(v));
}

long long snap(double val, long long lo, long long hi, long long step) {
    if (std::isnan(val)) return lo;
    if (std::isinf(val)) return val > 0 ? std::max(lo, hi) : lo;
    if (step > 1) val = static_cast<double>(round_even(val / static_cast<double>(step)) * step);
    // Clamping follows rounding, so a bound that is off the step can be returned: 98 with step 10
    // and hi 95 rounds to 100, then becomes 95. If lo exceeds hi, lo wins.
    return std::max(lo, std::min(hi, round_even(val)));
}

Steps multiples(long long lo, long long hi, long long step) {
    step = std::max(1LL, step);
    Steps s;
    s.step = step;
    if (lo > hi) return s;
    // For 3..14 with step 5 these are 1 and 2, giving first 5 and count 2. For 6..9 they are 2 and
    // 1, so no multiple fits.
    long long first = ceil_div(lo, step), last = floor_div(hi, step);
    if (first > last) return s;
    s.first = first * step;
    s.count = last - first + 1;
    return s;
}

Steps int_candidates(long long mn, long long mx, long long step,
                     std::optional<std::pair<long long, long long>> scale) {
    long long lo = std::max(mn, 0LL);
    // Reversed bounds collapse to the single value lo here, but the scale below can still leave an
    // empty range.
    long long hi = std::max(mx, lo);
    if (scale) {
        lo = std::max(lo, scale->first);
        hi = std::min(hi, scale->second);
    }
    return multiples(lo, hi, step);
}

std::vector<long long> grid_candidates(long long mn, long long mx, long long unit, long long bottom, long long top,
                                       const std::optional<std::vector<long long>>& holdable) {
    unit = std::max(1LL, unit);
    auto limit = [&](long long v) { return std::max(bottom, std::min(top, v)); };
    auto held = [&](long long v) {
        return !holdable || std::find(holdable->begin(), holdable->end(), v) != holdable->end();
    };
    // The start may lie below mn, and the loop skips such values: mn 12 with unit 5 starts at 10.
    // When bottom raises the start, the grid counts from bottom instead.
    const long long grid_lo = limit(floor_div(mn, unit) * unit);
    const long long grid_hi = std::max(std::min(floor_div(mx, unit) * unit, top), grid_lo);
    const long long lo = limit(mn);
    const long long hi = std::max(std::min(mx, top), lo);

    std::vector<long long> out;
    for (long long g = grid_lo; g <= grid_hi; g += unit)
        if (g >= lo && g <= hi && held(g)) out.push_back(g);
    if (!out.empty()) return out;
    if (!holdable) return {lo};
    // No grid value could be held, so the smallest holdable value within the bounds stands in;
    // without one the result is empty.
    std::optional<long long> lowest;
    for (long long v : *holdable)
        if (v >= lo && v <= hi && (!lowest || v < *lowest)) lowest = v;
    if (lowest) out.push_back(*lowest);
    return out;
}

std::pair<long long, long long> index_range(long long mn, long long mx, long long n) {
    // With n at 0 the last index is taken as 0, so the result is {0, 0}.
    const long long last = std::max(0LL, n - 1);
    const long long lo = std::max(0LL, std::min(mn, last));
    return {lo, std::max(std::min(mx, last), lo)};
}

}  // namespace draw
