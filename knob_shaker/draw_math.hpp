// The arithmetic of the randomiser's draws, without Python or Tk: which
// values a random application may draw for a setting, and the snapping that
// the range variation and the main settings shift share.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace draw {

// Python's round(v) for a finite v: the nearest whole number, a half going
// to the even neighbour (2.5 -> 2, 3.5 -> 4).
long long round_even(double v);

// `val` on the grid of `step` (when step > 1: the nearest multiple of step,
// halves to the even multiple), taken to a whole number and limited to
// lo..hi. With step 5, 62.5 gives 60 and 17.5 gives 20.
long long snap(double val, long long lo, long long hi, long long step);

// The whole numbers first, first + step, ... (`count` of them).
struct Steps {
    long long first = 0, step = 1, count = 0;
    long long at(long long k) const { return first + k * step; }
};

// The multiples of `step` (at least 1) from lo to hi; count 0 when none.
Steps multiples(long long lo, long long hi, long long step);

// The value of `values` nearest to the range lo..hi (0 inside it), the
// lower one on a tie; nothing when `values` is empty.
std::optional<long long> nearest_to(const std::vector<long long>& values, long long lo, long long hi);

// What a range end may draw from its configured mn..mx: the whole numbers
// from max(mn, 0) to max(mx, that), inside the control's scale (when known)
// and on its step grid. When none of them lies on the grid, the one step
// nearest to the range that the scale holds (31..34 in steps of 5 on 0..100
// gives {30}; 150..160 gives {100}); count 0 only when the scale holds no
// step at all.
Steps int_candidates(long long mn, long long mx, long long step,
                     std::optional<std::pair<long long, long long>> scale);

// What a percentage (unit 10, scale 0..100) or a boost (unit 100, scale
// 100..1000) may draw from its configured mn..mx: each bound cut down to its
// multiple of `unit` (toward minus infinity), lo the cut mn limited to
// bottom..top, hi the cut mx at most top and at least lo; the candidates are
// lo, lo + unit, ..., hi. 25..35 gives {20, 30}, 95..100 {90, 100}, 5..5 {0};
// never empty.
std::vector<long long> grid_candidates(long long mn, long long mx, long long unit, long long bottom, long long top);

// The index range lo..hi of a draw from a list of n (>= 1) values: mn
// limited to 0..n-1, mx at most n-1 and at least lo.
std::pair<long long, long long> index_range(long long mn, long long mx, long long n);

}  // namespace draw
