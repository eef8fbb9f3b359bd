// The replacement rules file (replacements.txt) as plain data: its lines read
// as the engine reads them, the text the rules window writes, and the merge
// of one window's rules into the file as another copy of the application may
// have changed it since the window read it. No Tk and no interpreter here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rules_file {

// One rule line. `probability` is the whole number of per cent in decimal
// digits (a "-" in front when below 0), as str(int(...)) writes it.
struct Rule {
    std::u32string source, target;
    bool enabled = true;
    std::string probability = "100";
    bool operator==(const Rule& o) const {
        return source == o.source && target == o.target && enabled == o.enabled && probability == o.probability;
    }
    bool operator!=(const Rule& o) const { return !(*this == o); }
};

// int(text) in decimal digits, or nothing when int() refuses the text: the
// caller's interpreter, for the field texts the plain reading below does not
// take (digits other than ASCII, "_" between digits, ...).
using IntText = std::function<std::optional<std::string>(const std::u32string&)>;

// int(text) in decimal digits when `text` is ASCII digits with an optional
// sign (no blanks); nothing for anything else.
std::optional<std::string> plain_int(const std::u32string& text);

// Every rule line of the file's text (line ends already "\n"), in file order,
// as the engine reads them: a byte-order mark at the start is dropped; each
// line is trimmed of white space; empty lines and lines starting with "#"
// are skipped; split at the first three commas; enabled unless field 3,
// trimmed, is other than "1" (fewer than three fields: enabled); probability
// int() of field 4 trimmed, else 100.
std::vector<Rule> parse(const std::u32string& text, const IntText& int_text);

// The rules as the window shows them: the five name tags (kNameTags order),
// each with the values of its last line (none: empty and off; probability
// always 100), and the other rules in order, those with an empty source
// included.
struct Rules {
    std::vector<Rule> fixed;
    std::vector<bool> fixed_found;   // the tag had a line
    std::vector<Rule> custom;
};
Rules split(const std::vector<Rule>& lines);

// Which rule of `base` each rule of `rules` is: the longest run of equal
// rules the two lists share in order (the rules both ends have in common
// first, the rest by a diff of what lies between); -1 for a rule of `rules`
// that matches none. Large middles with no equal rules to anchor on are left
// unmatched rather than compared pair by pair.
std::vector<long> align(const std::vector<Rule>& base, const std::vector<Rule>& rules);

// The rules to write when a window that read (or last wrote) `read` shows
// `window`, and the file holds `now`: a three-way merge of the changes the
// window made since it read the file and the changes the file took since.
// `origin[k]` is the rule of read.custom that window.custom[k] was shown
// from (its own edits included), or -1 for a rule added in the window;
// which rule of `read` each rule of `now` is comes from align(), a rule
// there neither kept nor found unchanged being paired with a rule of the
// same source between the same kept neighbours (another copy changed it).
// - A rule the window left as read is written as the file now holds it
//   (another copy's change kept), or not at all when the file no longer
//   holds it (another copy deleted it).
// - A rule changed here is written with the window's values, even when the
//   file changed or deleted it meanwhile: the window's edit wins.
// - A rule the window deleted is not written, whatever the file holds of it.
// - Rules added on either side are all written, in the place they were
//   added: the file's before the window's where both added after the same
//   rule.
// - Rules with an empty source are never written.
// A name tag is known by itself: the window's value unless the window left
// it as read and the file holds one.
Rules merge(const Rules& read, const Rules& window, const std::vector<long>& origin, const Rules& now);

// The file the window writes: the two header lines, one line per name tag
// (tag, replacement, flag), one per custom rule with a source (all four
// fields).
std::u32string format(const Rules& rules);

// Why a rule's line would not read back as written ("半角カンマ「,」",
// "改行", "元文字の先頭の空白", "元文字の先頭の「#」"), or nothing.
std::optional<std::string> unsafe_text(const std::u32string& source, const std::u32string& target);

}  // namespace rules_file
