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

// The rules to write when a window that read (or last wrote) `read` shows
// `window`, and the file holds `now`. A custom rule is known by its source
// and how many rules with that source come before it; a name tag by itself.
// - A rule the window shows is written with the window's values, unless the
//   window left it as read: then it is written as the file now holds it
//   (another copy's change is kept), or not at all when the file no longer
//   holds it (another copy deleted it). A rule changed or added here is
//   written even when the file no longer holds it: the latest edit wins.
// - A rule the window read and no longer shows (deleted, or its source
//   edited) is not written, even if the file still holds it.
// - A rule in the file that the window never read is another copy's: it is
//   written after the window's rules, in file order.
// - Rules with an empty source are never written.
Rules merge(const Rules& read, const Rules& window, const Rules& now);

// The file the window writes: the two header lines, one line per name tag
// (tag, replacement, flag), one per custom rule with a source (all four
// fields).
std::u32string format(const Rules& rules);

// Why a rule's line would not read back as written ("半角カンマ「,」",
// "改行", "元文字の先頭の空白", "元文字の先頭の「#」"), or nothing.
std::optional<std::string> unsafe_text(const std::u32string& source, const std::u32string& target);

}  // namespace rules_file
