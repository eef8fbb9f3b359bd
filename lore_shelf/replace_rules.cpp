// Replacement rules on plain text (see replace_rules.hpp).
#include "replace_rules.hpp"

namespace replace_rules {

namespace {

// The source must not be empty, or the search would match at the same position forever.
std::u32string replace_all(const std::u32string& text, const Rule& rule) {
    std::size_t at = text.find(rule.source);
    if (at == std::u32string::npos) return text;
    std::u32string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (at != std::u32string::npos) {
        out.append(text, from, at - from);
        out += rule.replacement;
        // Resuming in the text past the match means source "aa" in "aaa" gives one replacement and
        // a leftover "a".
        from = at + rule.source.size();
        at = text.find(rule.source, from);
    }
    // If a match ends the text, from equals text.size() and this appends nothing.
    out.append(text, from, std::u32string::npos);
    return out;
}

}  // namespace

std::u32string apply_rules(const std::u32string& text, const std::vector<Rule>& rules) {
    std::u32string work = text;
    for (const Rule& rule : rules)
        if (!rule.source.empty()) work = replace_all(work, rule);
    return work;
}

std::vector<Change> find_changes(const std::vector<std::u32string>& texts, const std::vector<Rule>& rules) {
    std::vector<Change> changes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::u32string result = apply_rules(texts[i], rules);
        // Only the end result counts: rules a to b, then b to a, leave "a" unlisted.
        if (result != texts[i]) changes.push_back({i, std::move(result)});
    }
    return changes;
}

}  // namespace replace_rules
