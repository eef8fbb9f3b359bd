// Reading, writing and merging the replacement rules file as plain data.
#include "rules_file.hpp"

#include "common/py.hpp"

#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace rules_file {

namespace {

// Turns the text of the rules file into rules and back, and reconciles edits made in a window with
// a file that has changed in the meantime. parse reads lines into rules, and split separates the
// name tags from the custom rules. merge then combines three such sets, the one first read, the
// window's and the file's present one, relying on align to tell which custom rule is which, and
// format writes the outcome as text. Everything works on values passed in. The fixed lists follow
// the order of common::kNameTags, so one index means the same tag in each set.
const char32_t* const kHeader = U"# 置換設定ファイル\n# 形式: 元文字,置換文字,有効(1=ON/0=OFF)\n";

// Python's own notion of whitespace, so the ideographic space counts as well as space, tab and
// carriage return.
bool is_space(char32_t c) { return Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(c)); }

// The result points into the caller's text and must not outlive it. Text of nothing but whitespace
// gives an empty view.
std::u32string_view strip_view(std::u32string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Each byte becomes one character, which holds for ASCII only; multi-byte UTF-8 would come out as
// several wrong characters.
void append_ascii(std::u32string& out, const std::string& ascii) { out.append(ascii.begin(), ascii.end()); }

// The match is exact, so a tag followed by a space counts as a custom rule. `which` is written
// only on success.
bool is_tag(const std::u32string& source, size_t& which) {
    static const std::vector<std::u32string> tags = [] {
        std::vector<std::u32string> t;
        for (const char* tag : common::kNameTags) t.push_back(common::u32(tag));
        return t;
    }();
    for (size_t k = 0; k < tags.size(); ++k)
        if (source == tags[k]) {
            which = k;
            return true;
        }
    return false;
}

// Stands in for a tag the file does not mention: switched off, with nothing as its target.
Rule empty_tag(size_t k) {
    Rule r;
    r.source = common::u32(common::kNameTags[k]);
    r.enabled = false;
    return r;
}

// Probability is left out because format writes none for the tags.
bool same_tag(const Rule& a, const Rule& b) { return a.target == b.target && a.enabled == b.enabled; }

}  // namespace

// Normalises a decimal integer as text, never converting it, so a number of any length passes
// without overflow. "+007" gives "7" and "-0" gives "0", while an empty string, a lone sign or a
// non-ASCII digit gives nullopt.
std::optional<std::string> plain_int(const std::u32string& t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == U'+' || t[i] == U'-')) negative = t[i++] == U'-';
    if (i == t.size()) return std::nullopt;
    std::string digits;
    for (; i < t.size(); ++i) {
        if (t[i] < U'0' || t[i] > U'9') return std::nullopt;
        // Only leading zeros are dropped: once a digit has been kept, later zeros stay, so "0100"
        // becomes "100".
        if (digits.empty() && t[i] == U'0') continue;
        digits.push_back(static_cast<char>(t[i]));
    }
    if (digits.empty()) return std::string("0");
    return negative ? "-" + digits : digits;
}

std::vector<Rule> parse(const std::u32string& text, const IntText& int_text) {
    std::vector<Rule> out;
    const std::u32string_view all(text);
    // A byte order mark is stepped over; otherwise it would become part of the first line and hide
    // its "#" or spoil its source.
    size_t start = !text.empty() && text[0] == U'\uFEFF' ? 1 : 0;
    // start may equal the size, which gives one last empty line that is skipped; after it start is
    // size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
        // Stripping the line also removes the carriage return of CRLF files.
        std::u32string_view s = strip_view(all.substr(start, end - start));
        start = end + 1;
        if (s.empty() || s[0] == U'#') continue;
        // Split at the first three commas; the fourth field keeps the rest.
        std::u32string_view fields[4];
        size_t count = 0, pos = 0;
        while (count < 3) {
            size_t comma = s.find(U',', pos);
            if (comma == std::u32string_view::npos) break;
            fields[count++] = s.substr(pos, comma - pos);
            pos = comma + 1;
        }
        // Stores what remains as the last field, so count is at least 1. "a,b,1,50,x" gives "a",
        // "b", "1" and "50,x".
        fields[count++] = s.substr(pos);
        Rule r;
        r.source = std::u32string(fields[0]);
        if (count >= 2) r.target = std::u32string(fields[1]);
        // A line without a third field counts as enabled: "a,b" is on. Once the field is there,
        // only "1" switches the rule on.
        r.enabled = count < 3 || strip_view(fields[2]) == U"1";
        if (count >= 4) {
            std::u32string p(strip_view(fields[3]));
            std::optional<std::string> v = plain_int(p);
            // The caller's converter is optional and is asked only about text plain_int refuses.
            // If neither gives a value, the rule keeps its default probability.
            if (!v && int_text) v = int_text(p);
            if (v) r.probability = *v;
        }
        out.push_back(std::move(r));
    }
    return out;
}

Rules split(const std::vector<Rule>& lines) {
    Rules out;
    // Each tag gets an entry even when no line names it; fixed_found tells the ones really read
    // from these fillers.
    for (size_t k = 0; k < std::size(common::kNameTags); ++k) out.fixed.push_back(empty_tag(k));
    out.fixed_found.assign(out.fixed.size(), false);
    for (const Rule& r : lines) {
        size_t k = 0;
        if (is_tag(r.source, k)) {
            // If a tag occurs on several lines, the last one wins. A probability on such a line is
            // not carried over, whereas custom rules keep theirs, along with their order and
            // duplicates.
            out.fixed[k].target = r.target;
            out.fixed[k].enabled = r.enabled;
            out.fixed_found[k] = true;
        } else {
            out.custom.push_back(r);
        }
    }
    return out;
}

namespace {

// Rules compared by value, for the diff of align().
struct RuleHash {
    // Hashes the rule pointed at, not the pointer, so equal rules at different places meet in one
    // map entry. Equal rules must hash alike: add a field here only if operator== compares it too.
    std::size_t operator()(const Rule* r) const {
        std::size_t h = std::hash<std::u32string>()(r->source);
        h = h * 31 + std::hash<std::u32string>()(r->target);
        h = h * 31 + std::hash<std::string>()(r->probability);
        return h * 2 + (r->enabled ? 1 : 0);
    }
};
struct RuleEqual {
    bool operator()(const Rule* a, const Rule* b) const { return *a == *b; }
};

// Past this many pairs a stretch is not diffed by the table below: it is
// split at the rules that stand once on both sides, and what stays too large
// between them is left unmatched.
constexpr std::size_t kMaxTableCells = std::size_t{1} << 22;

// Writes to out[j] the index of the base rule matched with rules[j]; places with no match keep the
// -1 set by align. Matches never cross: base indices rise along with j, and merge depends on that
// when it walks the gaps between them.
struct Aligner {
    const std::vector<Rule>& base;
    const std::vector<Rule>& rules;
    std::vector<long>& out;

    // Matches base[b0, b1) against rules[r0, r1).
    void range(std::size_t b0, std::size_t b1, std::size_t r0, std::size_t r1) {
        while (b0 < b1 && r0 < r1 && base[b0] == rules[r0]) out[r0++] = static_cast<long>(b0++);
        while (b0 < b1 && r0 < r1 && base[b1 - 1] == rules[r1 - 1]) out[--r1] = static_cast<long>(--b1);
        // With the equal ends trimmed, an empty side means that only additions or only deletions
        // are left, so there is nothing to match.
        if (b0 == b1 || r0 == r1) return;
        // A stretch of 2048 by 2048 rules is exactly at the limit and still uses the table.
        if ((b1 - b0) * (r1 - r0) <= kMaxTableCells)
            table(b0, b1, r0, r1);
        else
            anchored(b0, b1, r0, r1);
    }

    // The longest common subsequence by its table, read back from the end.
    void table(std::size_t b0, std::size_t b1, std::size_t r0, std::size_t r1) {
        // len[i * w + j] is the best match count for base from b0 + i on and rules from r0 + j on.
        // The extra row and column stand for "nothing left" and stay 0.
        const std::size_t nb = b1 - b0, nr = r1 - r0, w = nr + 1;
        std::vector<std::uint32_t> len((nb + 1) * w, 0);
        for (std::size_t i = nb; i-- > 0;)
            for (std::size_t j = nr; j-- > 0;)
                len[i * w + j] = base[b0 + i] == rules[r0 + j] ? len[(i + 1) * w + j + 1] + 1
                                                               : std::max(len[(i + 1) * w + j], len[i * w + j + 1]);
        // The table was filled from the end, so the walk can go forward, taking an equal pair at
        // once and otherwise stepping to the side that promises more.
        std::size_t i = 0, j = 0;
        while (i < nb && j < nr) {
            if (base[b0 + i] == rules[r0 + j]) {
                out[r0 + j] = static_cast<long>(b0 + i);
                ++i;
                ++j;
            } else if (len[(i + 1) * w + j] >= len[i * w + j + 1]) {
                // On a tie the base rule is skipped. Base A, B against rules B, A therefore
                // matches B and leaves A as new: out is 1, -1.
                ++i;
            } else {
                ++j;
            }
        }
    }

    // A stretch too large for the table: the rules that stand exactly once
    // on each side, in the longest run that keeps their order on both, split
    // it into stretches matched on their own.
    void anchored(std::size_t b0, std::size_t b1, std::size_t r0, std::size_t r1) {
        struct Seen {
            std::size_t in_base = 0, in_rules = 0, base_at = 0, rules_at = 0;
        };
        // The keys point into base and rules, so neither vector may change while the map is in
        // use.
        std::unordered_map<const Rule*, Seen, RuleHash, RuleEqual> seen;
        for (std::size_t i = b0; i < b1; ++i) {
            Seen& s = seen[&base[i]];
            ++s.in_base;
            // Holds the last position seen, which is the only one for the entries used below, as
            // they occur once.
            s.base_at = i;
        }
        for (std::size_t j = r0; j < r1; ++j) {
            auto it = seen.find(&rules[j]);
            // A rule absent from this stretch of base can't be an anchor, so it gets no entry.
            if (it == seen.end()) continue;
            ++it->second.in_rules;
            it->second.rules_at = j;
        }
        std::vector<std::pair<std::size_t, std::size_t>> unique;   // (rules index, base index), by rules index
        // A second pass is needed because the counts are final only after the first one; going by
        // j leaves the pairs sorted by rules index.
        for (std::size_t j = r0; j < r1; ++j) {
            auto it = seen.find(&rules[j]);
            if (it != seen.end() && it->second.in_base == 1 && it->second.in_rules == 1)
                unique.emplace_back(j, it->second.base_at);
        }
        // Without a single anchor the stretch can't be split, and its rules keep -1.
        if (unique.empty()) return;
        // The longest run increasing in base index (patience sorting).
        std::vector<std::size_t> tops, prev(unique.size(), SIZE_MAX);
        // tops[n] is the pair that ends a run of n + 1 with the smallest base index so far, and
        // prev links each pair to the one before it. For base indices 4, 1, 2 the 1 replaces the
        // 4, the 2 is appended behind it, and the run is 1, 2.
        for (std::size_t k = 0; k < unique.size(); ++k) {
            auto pos = std::lower_bound(tops.begin(), tops.end(), unique[k].second,
                                        [&](std::size_t t, std::size_t b) { return unique[t].second < b; });
            if (pos != tops.begin()) prev[k] = *(pos - 1);
            if (pos == tops.end())
                tops.push_back(k);
            else
                *pos = k;
        }
        std::vector<std::size_t> run;
        // The links lead from the end of the longest run to its start, hence the reversal below.
        for (std::size_t k = tops.back(); k != SIZE_MAX; k = prev[k]) run.push_back(k);
        std::reverse(run.begin(), run.end());
        std::size_t bi = b0, ri = r0;
        for (std::size_t k : run) {
            const auto [j, i] = unique[k];
            // Matches the stretch before the anchor, which may be split again. The anchor itself
            // is in neither part, so each recursion works on a smaller stretch and ends.
            range(bi, i, ri, j);
            out[j] = static_cast<long>(i);
            bi = i + 1;
            ri = j + 1;
        }
        // What follows the last anchor is a stretch of its own.
        range(bi, b1, ri, r1);
    }
};

}  // namespace

// The result has one entry per rule in `rules`: an index into base, or -1 for a rule with no
// match. Base A, B, C against A, X, C gives 0, -1, 2.
std::vector<long> align(const std::vector<Rule>& base, const std::vector<Rule>& rules) {
    std::vector<long> out(rules.size(), -1);
    Aligner{base, rules, out}.range(0, base.size(), 0, rules.size());
    return out;
}

// `read` is the state both sides started from, `window` the edited one and `now` the file's
// present one. origin[k] gives the index in read.custom that window.custom[k] came from, or a
// negative number for a new rule.
Rules merge(const Rules& read, const Rules& window, const std::vector<long>& origin, const Rules& now) {
    Rules out;
    for (size_t k = 0; k < window.fixed.size(); ++k) {
        // The file's value is taken only if the window left the tag as it was read and the file
        // really has a line for it; otherwise the window's value stands.
        const bool kept = k < read.fixed.size() && k < now.fixed_found.size() && now.fixed_found[k] &&
                          same_tag(window.fixed[k], read.fixed[k]);
        out.fixed.push_back(kept ? now.fixed[k] : window.fixed[k]);
    }
    const std::vector<Rule>& base = read.custom;
    const std::vector<Rule>& shown = window.custom;
    const std::vector<Rule>& file = now.custom;
    const long n = static_cast<long>(base.size());

    // Which rule of the file each rule read is now: the same rule, or one of
    // its source another copy changed, between the same kept neighbours.
    std::vector<long> of_file = align(base, file);
    // The inverse of of_file, by base index: where the file now holds that rule, or -1.
    std::vector<long> in_file(base.size(), -1);
    for (size_t j = 0; j < file.size(); ++j)
        if (of_file[j] >= 0) in_file[static_cast<size_t>(of_file[j])] = static_cast<long>(j);
    {
        size_t j = 0;
        long last = -1;   // the base index of the last kept rule
        // j may equal the file size, so that the gap behind the last kept rule is handled too,
        // even when it is empty.
        while (j <= file.size()) {
            size_t end = j;
            while (end < file.size() && of_file[end] < 0) ++end;
            const long next = end < file.size() ? of_file[end] : n;
            // Rules read between `last` and `next` that the file no longer
            // holds as they were, by source, in order.
            std::unordered_map<std::u32string_view, std::vector<long>> gone;
            // Indices are added in rising order, which the binary search below needs.
            for (long i = last + 1; i < next; ++i)
                if (in_file[static_cast<size_t>(i)] < 0) gone[base[static_cast<size_t>(i)].source].push_back(i);
            long paired = last;
            for (size_t k = j; k < end; ++k) {
                auto it = gone.find(file[k].source);
                if (it == gone.end()) continue;
                std::vector<long>& candidates = it->second;
                // Takes the first candidate after the last pairing, so pairs never cross. If (A,1)
                // and (A,2) were read and the file now has only (A,3), that rule pairs with the
                // first and the second counts as deleted.
                auto first = std::upper_bound(candidates.begin(), candidates.end(), paired);
                if (first == candidates.end()) continue;
                paired = *first;
                in_file[static_cast<size_t>(paired)] = static_cast<long>(k);
                // Recorded in both directions; without this the changed rule would also be taken
                // for an addition further down.
                of_file[k] = paired;
                candidates.erase(first);
            }
            if (end == file.size()) break;
            last = next;
            j = end + 1;
        }
    }

    // Where the rules added on each side go: after the rule read that comes
    // before them there (slot i + 1), or first (slot 0).
    std::vector<long> in_window(base.size(), -1);
    // One slot in front of the first rule read and one behind each, hence the extra element.
    std::vector<std::vector<const Rule*>> added(base.size() + 1);
    {
        long last = -1;
        for (size_t j = 0; j < file.size(); ++j) {
            if (of_file[j] >= 0)
                last = of_file[j];
            else
                added[static_cast<size_t>(last + 1)].push_back(&file[j]);
        }
    }
    {
        long last = -1;
        std::vector<std::pair<size_t, const Rule*>> mine;
        for (size_t k = 0; k < shown.size(); ++k) {
            const long o = k < origin.size() ? origin[k] : -1;
            // A base rule can be claimed once. A second window rule with the same origin, or one
            // with an origin out of range, is treated as an addition.
            if (o >= 0 && o < n && in_window[static_cast<size_t>(o)] < 0) {
                in_window[static_cast<size_t>(o)] = static_cast<long>(k);
                last = o;
            } else {
                mine.emplace_back(static_cast<size_t>(last + 1), &shown[k]);
            }
        }
        // The window's additions after the file's in each slot.
        for (const auto& [slot, rule] : mine) added[slot].push_back(rule);
    }

    // Rules with an empty source are dropped here, so clearing a source in the window removes the
    // rule.
    auto write = [&out](const Rule& r) {
        if (!r.source.empty()) out.custom.push_back(r);
    };
    // The pass at i == base.size() only writes the last slot; with no rules read, it is the only
    // pass.
    for (size_t i = 0; i <= base.size(); ++i) {
        for (const Rule* r : added[i]) write(*r);
        if (i == base.size()) break;
        const long k = in_window[i], j = in_file[i];
        // A deletion in the window wins even if the file has changed the rule since.
        if (k < 0) continue;                                  // deleted here
        const Rule& mine = shown[static_cast<size_t>(k)];
        // If (A,x) was read and the window still has it while the file says (A,y), the file's y is
        // written. If the window says (A,z), z wins, even over a deletion in the file.
        if (mine != base[i])
            write(mine);                                      // changed here: the window's values
        else if (j >= 0)
            write(file[static_cast<size_t>(j)]);              // as the file holds it now
        // Untouched here and gone from the file: another copy deleted it.
    }
    // fixed_found is not filled in for the merged set.
    return out;
}

std::u32string format(const Rules& rules) {
    std::u32string text = kHeader;
    size_t size = text.size();
    // The 4 covers the comma and ",1" with its newline; the 5 for custom rules adds the comma
    // before the probability.
    for (const Rule& r : rules.fixed) size += r.source.size() + r.target.size() + 4;
    for (const Rule& r : rules.custom) size += r.source.size() + r.target.size() + r.probability.size() + 5;
    text.reserve(size);
    for (const Rule& r : rules.fixed) {
        text += r.source;
        text += U',';
        text += r.target;
        text += r.enabled ? U",1\n" : U",0\n";
    }
    for (const Rule& r : rules.custom) {
        // Skipped, but still counted in the reserve above, which only makes it slightly generous.
        if (r.source.empty()) continue;
        text += r.source;
        text += U',';
        // Fields are written raw, with no quoting; unsafe_text names the characters that would not
        // survive being read back.
        text += r.target;
        text += r.enabled ? U",1," : U",0,";
        append_ascii(text, r.probability);
        text += U'\n';
    }
    return text;
}

// Returns a description of the first problem found, or nullopt if the pair can be written. A comma
// would shift the fields and a line break would split the rule in two.
std::optional<std::string> unsafe_text(const std::u32string& source, const std::u32string& target) {
    for (const std::u32string* t : {&source, &target}) {
        if (t->find(U',') != std::u32string::npos) return "半角カンマ「,」";
        if (t->find_first_of(U"\r\n") != std::u32string::npos) return "改行";
    }
    // Only the start of the source matters: parse strips the whole line and takes a leading "#"
    // for a comment, whereas spaces around the inner commas are kept.
    if (!source.empty() && is_space(source[0])) return "元文字の先頭の空白";
    if (!source.empty() && source[0] == U'#') return "元文字の先頭の「#」";
    return std::nullopt;
}

}  // namespace rules_file
