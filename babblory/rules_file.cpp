// Reading, writing and merging the replacement rules file as plain data.
#include "rules_file.hpp"

#include "common/py.hpp"

#include <Python.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace rules_file {

namespace {

const char32_t* const kHeader = U"# 置換設定ファイル\n# 形式: 元文字,置換文字,有効(1=ON/0=OFF)\n";

bool is_space(char32_t c) { return Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(c)); }

std::u32string_view strip_view(std::u32string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

void append_ascii(std::u32string& out, const std::string& ascii) { out.append(ascii.begin(), ascii.end()); }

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

Rule empty_tag(size_t k) {
    Rule r;
    r.source = common::u32(common::kNameTags[k]);
    r.enabled = false;
    return r;
}

// A custom rule's identity: its source and how many rules with that source
// come before it.
// (Views into the rules compared, which outlive the maps.)
using Key = std::pair<std::u32string_view, int>;
struct KeyHash {
    std::size_t operator()(const Key& k) const {
        return std::hash<std::u32string_view>()(k.first) * 31 + static_cast<std::size_t>(k.second);
    }
};
using Seen = std::unordered_map<std::u32string_view, int>;

std::unordered_map<Key, const Rule*, KeyHash> by_key(const std::vector<Rule>& rules) {
    std::unordered_map<Key, const Rule*, KeyHash> out;
    out.reserve(rules.size());
    Seen seen;
    seen.reserve(rules.size());
    for (const Rule& r : rules)
        if (!r.source.empty()) out.emplace(Key(r.source, seen[r.source]++), &r);
    return out;
}

bool same_tag(const Rule& a, const Rule& b) { return a.target == b.target && a.enabled == b.enabled; }

}  // namespace

std::optional<std::string> plain_int(const std::u32string& t) {
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == U'+' || t[i] == U'-')) negative = t[i++] == U'-';
    if (i == t.size()) return std::nullopt;
    std::string digits;
    for (; i < t.size(); ++i) {
        if (t[i] < U'0' || t[i] > U'9') return std::nullopt;
        if (digits.empty() && t[i] == U'0') continue;
        digits.push_back(static_cast<char>(t[i]));
    }
    if (digits.empty()) return std::string("0");
    return negative ? "-" + digits : digits;
}

std::vector<Rule> parse(const std::u32string& text, const IntText& int_text) {
    std::vector<Rule> out;
    const std::u32string_view all(text);
    size_t start = !text.empty() && text[0] == U'\uFEFF' ? 1 : 0;
    while (start <= text.size()) {
        size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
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
        fields[count++] = s.substr(pos);
        Rule r;
        r.source = std::u32string(fields[0]);
        if (count >= 2) r.target = std::u32string(fields[1]);
        r.enabled = count < 3 || strip_view(fields[2]) == U"1";
        if (count >= 4) {
            std::u32string p(strip_view(fields[3]));
            std::optional<std::string> v = plain_int(p);
            if (!v && int_text) v = int_text(p);
            if (v) r.probability = *v;
        }
        out.push_back(std::move(r));
    }
    return out;
}

Rules split(const std::vector<Rule>& lines) {
    Rules out;
    for (size_t k = 0; k < std::size(common::kNameTags); ++k) out.fixed.push_back(empty_tag(k));
    out.fixed_found.assign(out.fixed.size(), false);
    for (const Rule& r : lines) {
        size_t k = 0;
        if (is_tag(r.source, k)) {
            out.fixed[k].target = r.target;
            out.fixed[k].enabled = r.enabled;
            out.fixed_found[k] = true;
        } else {
            out.custom.push_back(r);
        }
    }
    return out;
}

Rules merge(const Rules& read, const Rules& window, const Rules& now) {
    Rules out;
    for (size_t k = 0; k < window.fixed.size(); ++k) {
        const bool kept = k < read.fixed.size() && k < now.fixed_found.size() && now.fixed_found[k] &&
                          same_tag(window.fixed[k], read.fixed[k]);
        out.fixed.push_back(kept ? now.fixed[k] : window.fixed[k]);
    }
    const auto was = by_key(read.custom), is = by_key(now.custom);
    std::unordered_set<Key, KeyHash> shown;
    shown.reserve(window.custom.size());
    Seen seen;
    for (const Rule& r : window.custom) {
        if (r.source.empty()) continue;
        Key key(r.source, seen[r.source]++);
        shown.insert(key);
        auto before = was.find(key), there = is.find(key);
        const bool untouched = before != was.end() && *before->second == r;
        if (!untouched)
            out.custom.push_back(r);
        else if (there != is.end())
            out.custom.push_back(*there->second);
        // Untouched here and gone from the file: another copy deleted it.
    }
    seen.clear();
    for (const Rule& r : now.custom) {
        if (r.source.empty()) continue;
        Key key(r.source, seen[r.source]++);
        if (!shown.count(key) && !was.count(key)) out.custom.push_back(r);
    }
    return out;
}

std::u32string format(const Rules& rules) {
    std::u32string text = kHeader;
    size_t size = text.size();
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
        if (r.source.empty()) continue;
        text += r.source;
        text += U',';
        text += r.target;
        text += r.enabled ? U",1," : U",0,";
        append_ascii(text, r.probability);
        text += U'\n';
    }
    return text;
}

std::optional<std::string> unsafe_text(const std::u32string& source, const std::u32string& target) {
    for (const std::u32string* t : {&source, &target}) {
        if (t->find(U',') != std::u32string::npos) return "半角カンマ「,」";
        if (t->find_first_of(U"\r\n") != std::u32string::npos) return "改行";
    }
    if (!source.empty() && is_space(source[0])) return "元文字の先頭の空白";
    if (!source.empty() && source[0] == U'#') return "元文字の先頭の「#」";
    return std::nullopt;
}

}  // namespace rules_file
