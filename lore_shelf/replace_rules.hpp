// The text side of the bulk replacement window, on plain UTF-32 text and
// without the interpreter: applying the window's rules to one text and
// finding which library texts they change.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace replace_rules {

// One rule of a pass: every occurrence of `source` becomes `replacement`.
// `source` is never empty (the window makes no rule from an empty field).
struct Rule {
    std::u32string source, replacement;
};

// Applies the rules in order. Each rule replaces every non-overlapping
// occurrence of its source, found from left to right, and does not scan what
// it inserted again (as Python's str.replace); later rules see the output of
// earlier ones. A rule with an empty source is passed over.
std::u32string apply_rules(const std::u32string& text, const std::vector<Rule>& rules);

// A library text that the rules change: `slot` is its position in the list
// handed to find_changes.
struct Change {
    std::size_t slot;
    std::u32string new_text;
};

// The texts whose result differs from the text itself, in list order.
std::vector<Change> find_changes(const std::vector<std::u32string>& texts, const std::vector<Rule>& rules);

}  // namespace replace_rules
