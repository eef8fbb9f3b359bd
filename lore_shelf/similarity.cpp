// The similarity core (similarity.hpp): edit distances on dense character
// ids with Myers' bit-parallel algorithm (one machine word for patterns of up
// to 64 characters, stripes of 64-row blocks for longer ones) or a diagonal
// band while the distance is small, the near-match check of new words, and
// the grouping of a whole library through a piece index, its lookups shared
// out among threads.
#include "similarity.hpp"

#include "common/py.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <unordered_map>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace similarity {

void TextBatch::add(std::u32string_view text) {
    chars.append(text);
    end_text();
}

void TextBatch::add_utf8(std::string_view text) {
    common::append_utf8(chars, text);
    end_text();
}

namespace {

using Id = std::uint32_t;
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kWord = 64;

// Dense ids for the characters in use, so that match masks live in a plain
// array indexed by id.
class Alphabet {
public:
    explicit Alphabet(std::size_t expected_chars) {
        // A direct table for the Basic Multilingual Plane pays off only for
        // large inputs; small ones go through the map alone.
        if (expected_chars > 4096) bmp_.assign(0x10000, kUnset);
    }
    Id id(char32_t c) {
        if (!bmp_.empty() && c < 0x10000) {
            Id& slot = bmp_[c];
            if (slot == kUnset) slot = next_++;
            return slot;
        }
        auto [it, fresh] = other_.try_emplace(c, next_);
        if (fresh) ++next_;
        return it->second;
    }
    std::size_t size() const { return next_; }

private:
    static constexpr Id kUnset = ~Id{0};
    std::vector<Id> bmp_;
    std::unordered_map<char32_t, Id> other_;
    Id next_ = 0;
};

// Texts as ids: text i is ids[off[i] .. off[i + 1]).
struct Corpus {
    std::vector<Id> ids;
    std::vector<std::size_t> off{0};
    std::size_t alphabet = 0;

    std::size_t size() const { return off.size() - 1; }
    const Id* data(std::size_t i) const { return ids.data() + off[i]; }
    std::size_t len(std::size_t i) const { return off[i + 1] - off[i]; }
};

// One corpus over several batches, texts numbered on across them.
Corpus make_corpus(std::initializer_list<const TextBatch*> batches) {
    std::size_t total = 0, count = 0;
    for (const TextBatch* b : batches) total += b->chars.size(), count += b->size();
    Corpus c;
    c.ids.reserve(total);
    c.off.reserve(count + 1);
    Alphabet alphabet(total);
    for (const TextBatch* b : batches) {
        const std::size_t base = c.ids.size();
        for (char32_t ch : b->chars) c.ids.push_back(alphabet.id(ch));
        for (std::size_t i = 1; i < b->offsets.size(); ++i) c.off.push_back(base + b->offsets[i]);
    }
    c.alphabet = alphabet.size();
    return c;
}

// The texts of `b` as a corpus in the order of their lengths (equal lengths
// in batch order): texts that are compared together then lie together in
// memory. order[i] is the batch number of corpus text i.
Corpus make_corpus_by_length(const TextBatch& b, std::vector<std::size_t>& order) {
    const std::size_t n = b.size();
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&b](std::size_t x, std::size_t y) {
        return b.offsets[x + 1] - b.offsets[x] < b.offsets[y + 1] - b.offsets[y];
    });
    Corpus c;
    c.ids.reserve(b.chars.size());
    c.off.reserve(n + 1);
    Alphabet alphabet(b.chars.size());
    for (std::size_t i : order) {
        for (std::size_t at = b.offsets[i]; at < b.offsets[i + 1]; ++at) c.ids.push_back(alphabet.id(b.chars[at]));
        c.off.push_back(c.ids.size());
    }
    c.alphabet = alphabet.size();
    return c;
}

// Match masks of a pattern of up to 64 characters: bit i of mask[c] is set
// when pattern character i is c. Loaded and unloaded per pattern, so the
// array stays all zero in between.
class MatchMasks {
public:
    explicit MatchMasks(std::size_t alphabet) : mask_(alphabet, 0) {}
    void load(const Id* p, std::size_t w) {
        for (std::size_t i = 0; i < w; ++i) mask_[p[i]] |= std::uint64_t{1} << i;
    }
    void unload(const Id* p, std::size_t w) {
        for (std::size_t i = 0; i < w; ++i) mask_[p[i]] = 0;
    }
    const std::uint64_t* data() const { return mask_.data(); }

private:
    std::vector<std::uint64_t> mask_;
};

// d > k + slack, written so that k = kNoLimit cannot overflow.
inline bool exceeds(std::size_t d, std::size_t k, std::size_t slack) { return d > k && d - k > slack; }

// Distance between the pattern whose masks are loaded (m = 1..64 characters)
// and the text t of n characters. Exact when it is at most k; otherwise some
// value above k (the scan stops once the rest of the text cannot bring it
// down to k).
std::size_t myers_word(const std::uint64_t* masks, std::size_t m, const Id* t, std::size_t n, std::size_t k) {
    std::uint64_t pv = ~std::uint64_t{0}, mv = 0;
    const std::uint64_t last = std::uint64_t{1} << (m - 1);
    std::size_t d = m;
    for (std::size_t j = 0; j < n; ++j) {
        std::uint64_t eq = masks[t[j]];
        const std::uint64_t xv = eq | mv;
        const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
        std::uint64_t ph = mv | ~(xh | pv);
        std::uint64_t mh = pv & xh;
        if (ph & last)
            ++d;
        else if (mh & last)
            --d;
        // The top row of the table grows by one per column.
        ph = (ph << 1) | 1;
        mh <<= 1;
        pv = mh | ~(xv | ph);
        mv = ph & xv;
        // Each remaining column lowers the bottom row by one at most.
        if (exceeds(d, k, n - 1 - j)) return k + 1;
    }
    return d;
}

struct Scratch {
    explicit Scratch(std::size_t alphabet) : masks(alphabet), alphabet(alphabet) {}
    MatchMasks masks;
    std::size_t alphabet;
    std::vector<std::uint64_t> stripe_masks;  // kStripe masks per id, made on first use
    std::vector<signed char> hdelta;
    std::vector<std::size_t> row0, row1;
};

// Block rows are swept kStripe at a time: the blocks of one column depend on
// each other, but those of neighbouring columns do not, which keeps the
// processor busy; and the row between stripes is read and written once.
constexpr std::size_t kStripe = 4;

// One sweep of B blocks (pattern rows r .. r + rows) across the whole text:
// updates the horizontal differences of the row above into those of the
// stripe's bottom row and returns the bottom-right cell. With `bounded`, also
// the least distance any path through that row can still reach at the end.
template <std::size_t B>
std::size_t sweep(const std::uint64_t* masks, std::size_t last_width, std::size_t row, std::size_t m, const Id* t,
                  std::size_t n, signed char* hdelta, bool bounded, std::size_t& bound) {
    std::uint64_t pv[B], mv[B];
    for (std::size_t b = 0; b < B; ++b) pv[b] = ~std::uint64_t{0}, mv[b] = 0;
    const unsigned top_last = static_cast<unsigned>(last_width - 1);
    const long long rows_left = static_cast<long long>(m - row);
    long long cell = static_cast<long long>(row);  // column 0 of the bottom row
    long long least = cell + (rows_left > static_cast<long long>(n) ? rows_left - static_cast<long long>(n)
                                                                      : static_cast<long long>(n) - rows_left);
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t* eqs = masks + static_cast<std::size_t>(t[j]) * kStripe;
        std::uint64_t hp = hdelta[j] > 0, hn = hdelta[j] < 0;
        for (std::size_t b = 0; b < B; ++b) {
            const unsigned top = b + 1 == B ? top_last : 63;
            std::uint64_t eq = eqs[b];
            const std::uint64_t xv = eq | mv[b];
            eq |= hn;
            const std::uint64_t xh = (((eq & pv[b]) + pv[b]) ^ pv[b]) | eq;
            std::uint64_t ph = mv[b] | ~(xh | pv[b]);
            std::uint64_t mh = pv[b] & xh;
            const std::uint64_t hp_out = (ph >> top) & 1, hn_out = (mh >> top) & 1;
            ph = (ph << 1) | hp;
            mh = (mh << 1) | hn;
            pv[b] = mh | ~(xv | ph);
            mv[b] = ph & xv;
            hp = hp_out;
            hn = hn_out;
        }
        const int out = static_cast<int>(hp) - static_cast<int>(hn);
        hdelta[j] = static_cast<signed char>(out);
        cell += out;
        if (bounded) {
            // Any path to the end crosses this row; from (row, j + 1) at least
            // the difference of the remaining rows and columns is still due.
            const long long rest = rows_left - static_cast<long long>(n - 1 - j);
            least = std::min(least, cell + (rest < 0 ? -rest : rest));
        }
    }
    bound = static_cast<std::size_t>(least);
    return static_cast<std::size_t>(cell);
}

// Distance of a pattern p of any length and a text t, computed in stripes of
// block rows across the whole text; between stripes only the horizontal
// differences of one table row are kept (one byte per text character). After
// each stripe a lower bound of the final distance is known: beyond k the
// computation stops with k + 1.
std::size_t myers_rows(const Id* p, std::size_t m, const Id* t, std::size_t n, std::size_t k, Scratch& s,
                       const std::atomic<bool>* cancel) {
    s.hdelta.assign(n, 1);  // row 0 holds 0, 1, ..., n
    if (s.stripe_masks.empty()) s.stripe_masks.assign(s.alphabet * kStripe, 0);
    std::uint64_t* masks = s.stripe_masks.data();
    const bool bounded = k != kNoLimit;
    std::size_t value = m;
    for (std::size_t r = 0; r < m; r += kStripe * kWord) {
        const std::size_t rows = std::min(kStripe * kWord, m - r);
        for (std::size_t i = 0; i < rows; ++i) masks[p[r + i] * kStripe + i / kWord] |= std::uint64_t{1} << (i % kWord);
        const std::size_t blocks = (rows + kWord - 1) / kWord, last_width = rows - (blocks - 1) * kWord;
        std::size_t bound = 0;
        switch (blocks) {
            case 1: value = sweep<1>(masks, last_width, r + rows, m, t, n, s.hdelta.data(), bounded, bound); break;
            case 2: value = sweep<2>(masks, last_width, r + rows, m, t, n, s.hdelta.data(), bounded, bound); break;
            case 3: value = sweep<3>(masks, last_width, r + rows, m, t, n, s.hdelta.data(), bounded, bound); break;
            default: value = sweep<4>(masks, last_width, r + rows, m, t, n, s.hdelta.data(), bounded, bound); break;
        }
        for (std::size_t i = 0; i < rows; ++i) masks[p[r + i] * kStripe + i / kWord] = 0;
        if (bounded && bound > k) return k + 1;
        if (cancel && cancel->load(std::memory_order_relaxed)) return bounded ? k + 1 : 0;
    }
    return value;
}

// Rows of the banded table between two looks at the cancel flag: a wide band
// over a very long text takes seconds.
constexpr std::size_t kRowsPerCancelCheck = 256;

// Distance of a and b within the diagonal band |i - j| <= k, two rows long;
// exact when at most k, otherwise k + 1 (also when `cancel` turned true on
// the way). Needs |la - lb| <= k.
std::size_t banded(const Id* a, std::size_t la, const Id* b, std::size_t lb, std::size_t k, Scratch& s,
                   const std::atomic<bool>* cancel) {
    const std::size_t out = k + 1;
    s.row0.assign(lb + 1, out);
    s.row1.assign(lb + 1, out);
    std::vector<std::size_t>* prev = &s.row0;
    std::vector<std::size_t>* cur = &s.row1;
    for (std::size_t j = 0; j <= std::min(lb, k); ++j) (*prev)[j] = j;
    for (std::size_t i = 1; i <= la; ++i) {
        const std::size_t lo = i > k ? i - k : 0, hi = std::min(lb, i + k);
        std::size_t row_min = out;
        std::size_t j = lo;
        if (lo == 0) {
            (*cur)[0] = i;
            row_min = i;
            j = 1;
        } else {
            (*cur)[lo - 1] = out;  // left of the band; may hold a stale value
        }
        const Id ai = a[i - 1];
        for (; j <= hi; ++j) {
            std::size_t v = (*prev)[j - 1] + (ai != b[j - 1] ? 1 : 0);
            v = std::min(v, (*prev)[j] + 1);
            v = std::min(v, (*cur)[j - 1] + 1);
            v = std::min(v, out);
            (*cur)[j] = v;
            row_min = std::min(row_min, v);
        }
        if (row_min >= out) return out;
        if (cancel && i % kRowsPerCancelCheck == 0 && cancel->load(std::memory_order_relaxed)) return out;
        std::swap(prev, cur);
    }
    return (*prev)[lb];
}

// Drops the common prefix and suffix, which leave the distance unchanged,
// and puts the shorter text first.
void trim_pair(const Id*& a, std::size_t& la, const Id*& b, std::size_t& lb) {
    while (la && lb && *a == *b) ++a, ++b, --la, --lb;
    while (la && lb && a[la - 1] == b[lb - 1]) --la, --lb;
    if (la > lb) std::swap(a, b), std::swap(la, lb);
}

// The banded table beats the stripes while the band is this narrow.
bool band_is_cheaper(std::size_t band, std::size_t shorter) { return 2 * band + 1 < shorter / 32; }

// Distance of a and b, exact when at most k (kNoLimit: always), otherwise
// k + 1.
std::size_t bounded_distance(const Id* a, std::size_t la, const Id* b, std::size_t lb, std::size_t k, Scratch& s,
                             const std::atomic<bool>* cancel) {
    trim_pair(a, la, b, lb);
    if (la == 0) return lb;
    if (lb - la > k) return k + 1;
    if (la <= kWord) {
        s.masks.load(a, la);
        const std::size_t d = myers_word(s.masks.data(), la, b, lb, k);
        s.masks.unload(a, la);
        return d;
    }
    // A narrow band first, doubled while it stays cheaper than the stripes:
    // two long texts that differ little cost time in proportion to their
    // distance, and two that differ much give up the band early.
    for (std::size_t band = std::max<std::size_t>(lb - la, 32); band_is_cheaper(band, la); band *= 2) {
        const std::size_t limit = std::min(band, k);
        const std::size_t d = banded(a, la, b, lb, limit, s, cancel);
        if (d <= limit) return d;
        if (limit == k) return k + 1;
        if (cancel && cancel->load(std::memory_order_relaxed)) return k == kNoLimit ? 0 : k + 1;
    }
    return myers_rows(a, la, b, lb, k, s, cancel);
}

// The texts of a corpus (the first `count` of them) by length: order[start[L]
// .. start[L + 1]) are the texts of length L, ascending.
struct ByLength {
    std::vector<std::size_t> order, start;
    std::vector<std::size_t> present;  // lengths with at least one text, ascending

    ByLength(const Corpus& c, std::size_t count) {
        std::size_t longest = 0;
        for (std::size_t i = 0; i < count; ++i) longest = std::max(longest, c.len(i));
        start.assign(longest + 2, 0);
        for (std::size_t i = 0; i < count; ++i) ++start[c.len(i) + 1];
        for (std::size_t l = 0; l <= longest; ++l) {
            if (start[l + 1]) present.push_back(l);
            start[l + 1] += start[l];
        }
        order.resize(count);
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) order[next[c.len(i)]++] = i;
    }
    std::size_t longest() const { return start.size() - 2; }
    std::size_t count(std::size_t len) const { return len + 1 < start.size() ? start[len + 1] - start[len] : 0; }
    const std::size_t* begin(std::size_t len) const { return order.data() + start[len]; }
    const std::size_t* end(std::size_t len) const { return order.data() + start[len + 1]; }
};

// max_distance for every length 0..longest (-1 at 0: an empty text scores 0.0
// by its own rule, not by the formula).
std::vector<long long> distance_limits(std::size_t longest, double threshold) {
    std::vector<long long> k(longest + 1, -1);
    for (std::size_t m = 1; m <= longest; ++m) k[m] = max_distance(m, threshold);
    return k;
}

bool same_text(const Id* a, const Id* b, std::size_t n) { return std::equal(a, a + n, b); }

}  // namespace

std::size_t edit_distance(std::u32string_view a, std::u32string_view b, const std::atomic<bool>* cancel) {
    TextBatch pair;
    pair.add(a);
    pair.add(b);
    const Corpus c = make_corpus({&pair});
    Scratch s(c.alphabet);
    return bounded_distance(c.data(0), c.len(0), c.data(1), c.len(1), kNoLimit, s, cancel);
}

double score(std::u32string_view a, std::u32string_view b) {
    if (a.empty() || b.empty()) return 0.0;
    if (a == b) return 1.0;
    return score_of(edit_distance(a, b), std::max(a.size(), b.size()));
}

long long max_distance(std::size_t max_len, double threshold) {
    if (max_len == 0 || std::isnan(threshold)) return -1;
    const long long m = static_cast<long long>(max_len);
    // A first guess from the algebra; the exact double expression decides.
    const double guess = std::floor((1.0 - threshold) * static_cast<double>(max_len));
    long long d = guess <= 0.0 ? 0 : guess >= static_cast<double>(max_len) ? m : static_cast<long long>(guess);
    while (d < m && score_of(static_cast<std::size_t>(d + 1), max_len) >= threshold) ++d;
    while (d >= 0 && !(score_of(static_cast<std::size_t>(d), max_len) >= threshold)) --d;
    return d;
}

std::vector<WordVerdict> check_words(const TextBatch& words, const TextBatch& library) {
    const std::size_t n_lib = library.size(), n_words = words.size();
    const Corpus c = make_corpus({&library, &words});
    const ByLength lib(c, n_lib);
    std::size_t longest = lib.longest();
    for (std::size_t w = 0; w < n_words; ++w) longest = std::max(longest, c.len(n_lib + w));
    const std::vector<long long> limit = distance_limits(longest, kNearMatch);
    MatchMasks word_masks(c.alphabet);
    Scratch s(c.alphabet);

    std::vector<WordVerdict> out(n_words);
    for (std::size_t w = 0; w < n_words; ++w) {
        WordVerdict& v = out[w];
        const Id* word = c.data(n_lib + w);
        const std::size_t l1 = c.len(n_lib + w);
        if (l1 == 0) continue;  // scores 0.0 against everything
        if (lib.count(l1)) {
            for (const std::size_t* t = lib.begin(l1); t != lib.end(l1); ++t) {
                if (same_text(word, c.data(*t), l1)) {
                    v.kind = WordVerdict::Duplicate;
                    v.match = *t;
                    break;
                }
            }
        }
        if (v.kind == WordVerdict::Duplicate) continue;

        // Best score so far and its library text; a candidate needs a higher
        // score, or the same score and an earlier place in the library.
        double best = 0.0;
        std::size_t best_at = kNoLimit;
        const bool short_word = l1 <= kWord;
        if (short_word) word_masks.load(word, l1);
        for (const std::size_t l2 : lib.present) {
            if (l2 == 0) continue;
            const std::size_t m = std::max(l1, l2);
            const long long diff = static_cast<long long>(l1 > l2 ? l1 - l2 : l2 - l1);
            if (limit[m] < diff) continue;
            // Largest distance that still beats the best (or ties it when
            // `tie` allows); scores fall as the distance grows.
            auto allowed = [&](bool tie) {
                long long d = limit[m];
                while (d >= diff) {
                    const double sc = score_of(static_cast<std::size_t>(d), m);
                    if (sc > best || (tie && sc == best)) break;
                    --d;
                }
                return d;
            };
            long long above = allowed(false), level = allowed(true);
            for (const std::size_t* t = lib.begin(l2); t != lib.end(l2); ++t) {
                const long long k = *t < best_at ? level : above;
                if (k < diff) continue;
                const std::size_t kk = static_cast<std::size_t>(k);
                const std::size_t d = short_word ? myers_word(word_masks.data(), l1, c.data(*t), l2, kk)
                                                 : bounded_distance(word, l1, c.data(*t), l2, kk, s, nullptr);
                if (d > kk) continue;
                best = score_of(d, m);
                best_at = *t;
                above = allowed(false);
                level = allowed(true);
            }
        }
        if (short_word) word_masks.unload(word, l1);
        if (best_at != kNoLimit) {
            v.kind = WordVerdict::Similar;
            v.match = best_at;
            v.score = best;
        }
    }
    return out;
}

namespace {

class UnionFind {
public:
    explicit UnionFind(std::size_t n) : parent_(n) {
        for (std::size_t i = 0; i < n; ++i) parent_[i] = i;
    }
    std::size_t find(std::size_t x) {
        while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    // Joins the two sets; false when they were one already.
    bool unite(std::size_t a, std::size_t b) {
        a = find(a), b = find(b);
        if (a == b) return false;
        parent_[a] = b;
        return true;
    }

private:
    std::vector<std::size_t> parent_;
};

// Set bits of x, without a library call where the processor's own count
// cannot be assumed.
std::size_t count_bits(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

// Writes to `out` the places i in sets[0 .. n) where a text with the
// character set sets[i] may be within k of one with a_set (each lacks at
// most k of the other's characters); returns how many. The hot loop of the
// grouping, so it is built twice: with the processor's bit count where it
// has one (looked up once), else with count_bits.
template <class Count>
inline std::size_t near_sets_with(Count count, const std::uint64_t* sets, std::size_t n, std::uint64_t a_set,
                                  std::size_t k, std::uint32_t* out) {
    std::size_t found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t b_set = sets[i];
        out[found] = static_cast<std::uint32_t>(i);
        found += (count(b_set & ~a_set) <= k) & (count(a_set & ~b_set) <= k);
    }
    return found;
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("popcnt"))) std::size_t near_sets_popcnt(const std::uint64_t* sets, std::size_t n,
                                                                std::uint64_t a_set, std::size_t k, std::uint32_t* out) {
    return near_sets_with([](std::uint64_t x) { return static_cast<std::size_t>(__builtin_popcountll(x)); }, sets, n,
                          a_set, k, out);
}
const bool kHasPopcnt = __builtin_cpu_supports("popcnt");
#else
constexpr bool kHasPopcnt = false;
std::size_t near_sets_popcnt(const std::uint64_t*, std::size_t, std::uint64_t, std::size_t, std::uint32_t*) { return 0; }
#endif

std::size_t near_sets(const std::uint64_t* sets, std::size_t n, std::uint64_t a_set, std::size_t k, std::uint32_t* out) {
    if (kHasPopcnt) return near_sets_popcnt(sets, n, a_set, k, out);
    return near_sets_with(count_bits, sets, n, a_set, k, out);
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Where piece p of q starts in a text of length len, and how long it is: the
// first pieces are len / q long, the last len % q one longer.
struct Piece {
    std::size_t pos, len;
};
Piece piece(std::size_t len, std::size_t q, std::size_t p) {
    const std::size_t base = len / q, longer_from = q - len % q;
    return {p * base + (p > longer_from ? p - longer_from : 0), base + (p >= longer_from ? 1 : 0)};
}

// Hash keys of pieces -> the texts holding them, with each text's folded
// set of characters beside it, so that a scan of a list reads memory in
// order and looks a text up elsewhere only when its characters allow a
// match. Keys are hashes only, so two different pieces may share a key: that
// gives an extra candidate, which the distance then rejects, never a missed
// one.
class PieceIndex {
public:
    struct Entry {
        std::uint64_t key;
        std::uint32_t text;
        bool operator<(const Entry& o) const { return key < o.key || (key == o.key && text < o.text); }
    };
    struct Range {
        const std::uint32_t* texts = nullptr;
        const std::uint64_t* sets = nullptr;
        std::size_t size = 0;
    };

    // Takes the (key, text) entries, in any order; `char_sets` per text.
    void build(std::vector<Entry>& entries, const std::vector<std::uint64_t>& char_sets) {
        if (entries.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("piece index too large");
        std::sort(entries.begin(), entries.end());
        texts_.resize(entries.size());
        sets_.resize(entries.size());
        std::size_t keys = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            texts_[i] = entries[i].text;
            sets_[i] = char_sets[entries[i].text];
            keys += i == 0 || entries[i].key != entries[i - 1].key;
        }
        std::size_t cap = 16;
        while (cap < 2 * keys) cap *= 2;
        slots_.assign(cap, Slot{});
        mask_ = cap - 1;
        for (std::size_t i = 0; i < entries.size();) {
            std::size_t j = i;
            while (j < entries.size() && entries[j].key == entries[i].key) ++j;
            std::size_t at = entries[i].key & mask_;
            while (slots_[at].end) at = (at + 1) & mask_;
            slots_[at] = {entries[i].key, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
            i = j;
        }
    }
    // The texts under `key`.
    Range find(std::uint64_t key) const {
        for (std::size_t at = key & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (!slot.end) return {};
            if (slot.key == key) return {texts_.data() + slot.begin, sets_.data() + slot.begin, slot.end - slot.begin};
        }
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t begin = 0, end = 0;  // end 0: free
    };
    std::vector<std::uint32_t> texts_;
    std::vector<std::uint64_t> sets_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// How often a text holds characters of each of 16 classes (id % 16), each
// count held at 255. apart() is a lower bound of the distance of two texts:
// what the counts of one text exceed the other's by, summed over the
// classes, shrinks by one at most per edit (an insertion or a deletion moves
// one count, a substitution one down and one up), so it takes that many
// edits at least, either way round (a count held at 255 only hides some).
struct CharCounts {
    std::uint8_t n[16] = {};
    CharCounts() = default;
    CharCounts(const Id* t, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i) {
            std::uint8_t& c = n[t[i] % 16];
            if (c < 255) ++c;
        }
    }
    std::size_t apart(const CharCounts& o) const {
#if defined(__SSE2__)
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o.n));
        // Per class the count beyond the other's (0 where there is none),
        // summed over the classes in two halves.
        const __m128i more = _mm_sad_epu8(_mm_subs_epu8(x, y), _mm_setzero_si128());
        const __m128i fewer = _mm_sad_epu8(_mm_subs_epu8(y, x), _mm_setzero_si128());
        const auto sum = [](__m128i v) {
            return static_cast<std::size_t>(_mm_cvtsi128_si32(v)) + static_cast<std::size_t>(_mm_extract_epi16(v, 4));
        };
        return std::max(sum(more), sum(fewer));
#else
        std::size_t more = 0, fewer = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            more += n[i] > o.n[i] ? n[i] - o.n[i] : 0;
            fewer += o.n[i] > n[i] ? o.n[i] - n[i] : 0;
        }
        return std::max(more, fewer);
#endif
    }
};

// The grouping of similar_groups over one corpus. Every pair (a, b) with
// len(a) <= len(b) is the business of the length of b, whose limit k (the
// largest distance the threshold allows at that length) decides. Two texts
// within distance k share unchanged one of k + 1 pieces of the longer one,
// near the same place (pigeonhole), so the texts of one length are indexed by
// their pieces and shorter or equal texts look their substrings up; where the
// pieces are too short to tell texts apart, every pair within the length
// window is compared instead. Pairs already in one group are not compared,
// nor pairs whose sets of characters alone put them too far apart.
class Grouper {
public:
    Grouper(const Corpus& c, double threshold, const std::atomic<bool>* cancel, std::atomic<std::size_t>* progress)
        : c_(c),
          by_len_(c, c.size()),
          limit_(distance_limits(by_len_.longest(), threshold)),
          sets_(c.size()),
          masks_(c.alphabet),
          scratch_(c.alphabet),
          cancel_(cancel),
          progress_(progress) {
        // Texts are numbered in 32 bits in the index and the lanes.
        if (c.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many texts");
        apart_ = c.size() - by_len_.count(0);  // empty texts never join
        hash_prefix();
        char_sets_.resize(c.size());
        for (std::size_t i = 0; i < c.size(); ++i)
            for (std::size_t j = 0; j < c.len(i); ++j) char_sets_[i] |= std::uint64_t{1} << (c.data(i)[j] % 64);
        char_counts_.resize(c.size());
        for (std::size_t i = 0; i < c.size(); ++i) char_counts_[i] = CharCounts(c.data(i), c.len(i));
    }

    // False when cancelled.
    bool run() {
        std::size_t done = by_len_.count(0);
        report(done);
        for (std::size_t lb : by_len_.present) {
            if (lb == 0 || limit_[lb] < 0 || apart_ <= 1) continue;
            const std::size_t k = static_cast<std::size_t>(limit_[lb]);
            const bool ok = use_pieces(lb, k) ? by_pieces(lb, k, done) : by_pairs(lb, k, done);
            if (!ok) return false;
            done += by_len_.count(lb);
            report(done);
        }
        report(c_.size());
        return true;
    }

    // The groups in the numbers of the batch the corpus was made from
    // (order[i]: the batch number of corpus text i).
    std::vector<std::vector<std::size_t>> groups(const std::vector<std::size_t>& order) {
        const std::size_t n = c_.size();
        std::vector<std::size_t> where(n);
        for (std::size_t i = 0; i < n; ++i) where[order[i]] = i;
        std::vector<std::size_t> slot(n, kNoLimit);
        std::vector<std::vector<std::size_t>> all;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t root = sets_.find(where[i]);
            if (slot[root] == kNoLimit) {
                slot[root] = all.size();
                all.emplace_back();
            }
            all[slot[root]].push_back(i);
        }
        all.erase(std::remove_if(all.begin(), all.end(), [](const auto& g) { return g.size() < 2; }), all.end());
        return all;
    }

private:
    static constexpr std::uint64_t kBase = 0x100000001b3ULL;

    // Powers of the hash base, for the prefix hashes of hash_window.
    void hash_prefix() {
        power_.resize(by_len_.longest() + 1);
        power_[0] = 1;
        for (std::size_t i = 1; i < power_.size(); ++i) power_[i] = power_[i - 1] * kBase;
    }
    // Prefix hashes of the texts numbered first .. last - 1 (one run of
    // lengths: texts are numbered by length), the only ones piece_key is
    // asked about until the next call; kept for one length window at a time,
    // so that they never take eight bytes per character of the whole library.
    void hash_window(std::size_t first, std::size_t last) {
        window_first_ = first;
        prefix_.resize(c_.off[last] - c_.off[first] + (last - first));
        for (std::size_t i = first; i < last; ++i) {
            std::uint64_t* h = prefix_.data() + (c_.off[i] - c_.off[first]) + (i - first);
            const Id* t = c_.data(i);
            h[0] = 0;
            for (std::size_t j = 0; j < c_.len(i); ++j) h[j + 1] = h[j] * kBase + t[j] + 1;
        }
    }
    std::uint64_t piece_key(std::size_t text, std::size_t pos, std::size_t len, std::size_t p) const {
        const std::uint64_t* h = prefix_.data() + (c_.off[text] - c_.off[window_first_]) + (text - window_first_);
        return mix(h[pos + len] - h[pos] * power_[len] + (p + 1) * 0x9e3779b97f4a7c15ULL);
    }

    // A lower bound of the distance: every character of one text that the
    // other lacks costs an edit of its own. Characters are folded into 64
    // bits, so a bit one text lacks is sure to stand for such a character.
    static std::size_t missing_between(std::uint64_t x, std::uint64_t y) {
        return std::max(count_bits(x & ~y), count_bits(y & ~x));
    }
    std::size_t missing_chars(std::size_t a, std::size_t b) const { return missing_between(char_sets_[a], char_sets_[b]); }

    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    void report(std::size_t done) {
        if (progress_) progress_->store(done, std::memory_order_relaxed);
    }

    // The pieces pay off when they are at least two characters long and
    // looking them up costs less than comparing every pair of the window.
    bool use_pieces(std::size_t lb, std::size_t k) const {
        if (k == 0) return true;
        if (lb / (k + 1) < 2) return false;
        if (k <= 8) return true;
        double probes = static_cast<double>(by_len_.count(lb)) * static_cast<double>(k + 1), pairs = 0.0;
        for (std::size_t la = lb - k; la <= lb; ++la) {
            const double count = static_cast<double>(by_len_.count(la));
            probes += count * static_cast<double>(k + 1) * static_cast<double>(k - (lb - la) + 1);
            pairs += count * static_cast<double>(by_len_.count(lb));
        }
        const double pair_cost = static_cast<double>(lb) * static_cast<double>(lb / kWord + 1) / 4.0;
        return probes < pairs * pair_cost;
    }

    // Compares texts a and b (lengths la, lb) within k and joins them when
    // similar (true then); `a_masks` tells whether the masks of a (la <= 64)
    // are loaded.
    bool compare(std::size_t a, std::size_t la, std::size_t b, std::size_t lb, std::size_t k, bool a_masks) {
        const std::size_t d = a_masks ? myers_word(masks_.data(), la, c_.data(b), lb, k)
                                      : bounded_distance(c_.data(a), la, c_.data(b), lb, k, scratch_, cancel_);
        if (d > k || !sets_.unite(a, b)) return false;
        --apart_;
        return true;
    }

    // What one thread of by_pieces works with: its own scratch space, and the
    // similar pairs it found, joined after the threads are done.
    struct Lane {
        explicit Lane(const Corpus& c) : masks(c.alphabet), scratch(c.alphabet) {}
        MatchMasks masks;
        Scratch scratch;
        // Per text of the length window (from window_first_), the stamp of
        // the last shorter text that met it; stamps only grow, so what an
        // earlier window left there is never taken for the current one.
        std::vector<std::uint32_t> seen;
        std::uint32_t stamp = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> similar;
        std::vector<std::uint32_t> near;  // near_sets' output
        std::exception_ptr failure;
    };

    // Texts of one length and the shorter texts within k of it: the texts of
    // length lb are indexed by their k + 1 pieces, then every text a of
    // length lb - k .. lb looks up, for each piece, the substrings where an
    // unchanged piece may sit and compares the texts found there. The
    // shorter texts are shared out among threads in blocks; a thread skips
    // a pair already joined before this length began and keeps what it
    // finds to itself, and the pairs are joined at the end, so that the
    // groups do not depend on which thread found what.
    bool by_pieces(std::size_t lb, std::size_t k, std::size_t done) {
        const std::size_t q = k + 1;
        const std::size_t la_min = lb > k ? lb - k : 1;
        std::size_t total = 0;
        for (std::size_t la = la_min; la <= lb; ++la) total += by_len_.count(la);
        // Texts are numbered by length: lengths la_min .. lb are one run of
        // numbers, starting with the first text of length lb - k or more.
        hash_window(*by_len_.begin(la_min), *by_len_.begin(la_min) + total);
        build_index(lb, q);
        // Texts are numbered by length, so the texts of this round are one
        // run of numbers.
        roots_.resize(c_.size());
        for (const std::size_t* t = by_len_.begin(la_min); t != by_len_.end(lb); ++t)
            roots_[*t] = static_cast<std::uint32_t>(sets_.find(*t));

        // The shorter texts, in order: those of length la_min first.
        const std::size_t* first = by_len_.begin(la_min);
        const std::size_t lanes = lanes_wanted(total);
        while (lanes_.size() < lanes) lanes_.push_back(std::make_unique<Lane>(c_));
        for (std::size_t t = 0; t < lanes; ++t)
            if (lanes_[t]->seen.size() < total) lanes_[t]->seen.resize(total, 0);
        std::atomic<std::size_t> next{0}, finished{0};
        auto work = [&](Lane& lane) {
            try {
                std::vector<PieceIndex::Range> ranges;
                for (;;) {
                    const std::size_t from = next.fetch_add(kBlock, std::memory_order_relaxed);
                    if (from >= total || cancelled()) return;
                    const std::size_t to = std::min(total, from + kBlock);
                    for (std::size_t i = from; i < to; ++i) look_up(lane, first[i], lb, k, ranges);
                    const std::size_t now = finished.fetch_add(to - from, std::memory_order_relaxed) + (to - from);
                    report(done + by_len_.count(lb) * now / total);
                }
            } catch (...) {
                lane.failure = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < lanes; ++t) {
            try {
                threads.emplace_back(work, std::ref(*lanes_[t]));
            } catch (...) {
                break;  // no more threads to be had: fewer do the work
            }
        }
        work(*lanes_[0]);
        for (std::thread& t : threads) t.join();
        for (std::size_t t = 0; t < lanes; ++t) {
            Lane& lane = *lanes_[t];
            if (lane.failure) std::rethrow_exception(lane.failure);
            for (const auto& [a, b] : lane.similar)
                if (sets_.unite(a, b)) --apart_;
            lane.similar.clear();
        }
        return !cancelled();
    }

    // Threads for `texts` lookups: one per processor, fewer for little work.
    static std::size_t lanes_wanted(std::size_t texts) {
        const std::size_t cpus = std::max(1u, std::thread::hardware_concurrency());
        return std::max<std::size_t>(1, std::min({cpus, kMaxLanes, texts / (4 * kBlock)}));
    }

    // Text a against the texts of length lb that share an unchanged piece
    // with it: the pairs within k that were apart go to lane.similar.
    void look_up(Lane& lane, std::size_t a, std::size_t lb, std::size_t k, std::vector<PieceIndex::Range>& ranges) const {
        const std::size_t q = k + 1, la = c_.len(a);
        // Where an unchanged piece may sit in the shorter text. Charge each
        // edit of the best alignment to one piece of b: going along the
        // pieces, the first piece p (from 0) where the pieces so far have
        // fewer edits than pieces is unchanged, with at most p edits before
        // it and so at most k - p after it. Its start moves by x in a, and
        // the edits before it are at least |x|, those after it at least
        // |(la - lb) - x|: so |x| <= p and |(la - lb) - x| <= k - p.
        const long long diff = static_cast<long long>(la) - static_cast<long long>(lb), kk = static_cast<long long>(k);
        if (++lane.stamp == 0) {
            std::fill(lane.seen.begin(), lane.seen.end(), 0);
            lane.stamp = 1;
        }
        ranges.clear();
        for (std::size_t p = 0; p < q; ++p) {
            const Piece pc = piece(lb, q, p);
            const long long pp = static_cast<long long>(p);
            const long long shift_lo = std::max(-pp, diff - (kk - pp)), shift_hi = std::min(pp, diff + (kk - pp));
            for (long long x = shift_lo; x <= shift_hi; ++x) {
                const long long at = static_cast<long long>(pc.pos) + x;
                if (at < 0 || static_cast<std::size_t>(at) + pc.len > la) continue;
                const PieceIndex::Range r = index_.find(piece_key(a, static_cast<std::size_t>(at), pc.len, p));
                if (r.size) ranges.push_back(r);
            }
        }
        const std::uint64_t a_set = char_sets_[a];
        const std::uint32_t a_root = roots_[a];
        bool loaded = false;
        for (const PieceIndex::Range& range : ranges) {
            if (lane.near.size() < range.size) lane.near.resize(range.size);
            const std::size_t found = near_sets(range.sets, range.size, a_set, k, lane.near.data());
            for (std::size_t f = 0; f < found; ++f) {
                const std::uint32_t b = range.texts[lane.near[f]];
                std::uint32_t& seen = lane.seen[b - window_first_];
                if ((la == lb && b <= a) || seen == lane.stamp) continue;
                seen = lane.stamp;
                if (roots_[b] == a_root || char_counts_[a].apart(char_counts_[b]) > k) continue;
                if (!loaded && la <= kWord) lane.masks.load(c_.data(a), la), loaded = true;
                const std::size_t d = loaded ? myers_word(lane.masks.data(), la, c_.data(b), lb, k)
                                             : bounded_distance(c_.data(a), la, c_.data(b), lb, k, lane.scratch, cancel_);
                if (d <= k) lane.similar.emplace_back(static_cast<std::uint32_t>(a), b);
            }
        }
        if (loaded) lane.masks.unload(c_.data(a), la);
    }

    // Indexes the texts of length lb by their q pieces.
    void build_index(std::size_t lb, std::size_t q) {
        entries_.clear();
        for (const std::size_t* b = by_len_.begin(lb); b != by_len_.end(lb); ++b)
            for (std::size_t p = 0; p < q; ++p) {
                const Piece pc = piece(lb, q, p);
                entries_.push_back({piece_key(*b, pc.pos, pc.len, p), static_cast<std::uint32_t>(*b)});
            }
        index_.build(entries_, char_sets_);
    }

    bool by_pairs(std::size_t lb, std::size_t k, std::size_t done) {
        const std::size_t la_min = lb > k ? lb - k : 1;
        std::size_t work = 0, finished = 0;
        for (const std::size_t* b = by_len_.begin(lb); b != by_len_.end(lb) && apart_ > 1; ++b) {
            bool loaded = false;
            std::size_t b_root = sets_.find(*b);
            for (std::size_t la = la_min; la <= lb && apart_ > 1; ++la) {
                for (const std::size_t* a = by_len_.begin(la); a != by_len_.end(la); ++a) {
                    if (la == lb && *a >= *b) break;
                    if (sets_.find(*a) == b_root || missing_chars(*a, *b) > k) continue;
                    // b is the longer text: it becomes the pattern when short.
                    if (!loaded && lb <= kWord) masks_.load(c_.data(*b), lb), loaded = true;
                    if (compare(*b, lb, *a, la, k, loaded)) b_root = sets_.find(*b);
                    if ((++work & 1023) == 0 && cancelled()) {
                        if (loaded) masks_.unload(c_.data(*b), lb);
                        return false;
                    }
                }
            }
            if (loaded) masks_.unload(c_.data(*b), lb);
            if (cancelled()) return false;
            report(done + ++finished);
        }
        return true;
    }

    const Corpus& c_;
    const ByLength by_len_;
    const std::vector<long long> limit_;
    UnionFind sets_;
    MatchMasks masks_;
    Scratch scratch_;
    PieceIndex index_;
    std::vector<PieceIndex::Entry> entries_;
    std::vector<std::uint32_t> roots_;  // each text's set as a length's lookups began
    static constexpr std::size_t kMaxLanes = 8, kBlock = 64;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<std::uint64_t> prefix_, power_;
    std::size_t window_first_ = 0;  // the text prefix_ starts with
    std::vector<std::uint64_t> char_sets_;  // per text, bit (id % 64) per character
    std::vector<CharCounts> char_counts_;
    std::size_t apart_ = 0;  // sets among the non-empty texts
    const std::atomic<bool>* cancel_;
    std::atomic<std::size_t>* progress_;
};

}  // namespace

std::vector<std::vector<std::size_t>> similar_groups(const TextBatch& texts, double threshold,
                                                     const std::atomic<bool>* cancel,
                                                     std::atomic<std::size_t>* progress) {
    const std::size_t n = texts.size();
    if (progress) progress->store(0, std::memory_order_relaxed);
    std::vector<std::vector<std::size_t>> out;
    if (n >= 2 && threshold <= 0.0) {
        // Every score, 0.0 included, reaches such a threshold.
        out.emplace_back(n);
        for (std::size_t i = 0; i < n; ++i) out[0][i] = i;
    } else if (n >= 2 && threshold <= 1.0) {
        std::vector<std::size_t> order;
        const Corpus c = make_corpus_by_length(texts, order);
        Grouper g(c, threshold, cancel, progress);
        if (!g.run()) return {};
        out = g.groups(order);
    }
    if (progress) progress->store(n, std::memory_order_relaxed);
    return out;
}

std::vector<std::vector<std::size_t>> similar_groups(const std::vector<std::u32string>& texts, double threshold,
                                                     const std::atomic<bool>* cancel,
                                                     std::atomic<std::size_t>* progress) {
    TextBatch batch;
    for (const std::u32string& t : texts) batch.add(t);
    return similar_groups(batch, threshold, cancel, progress);
}

}  // namespace similarity
