// The engine object and its two rule files: split characters and
// replacement rules, and the replacement step.
#include "core.hpp"

#include "common/files.hpp"

#include <Python.h>

namespace engine {

// Whitespace is judged by Python's Unicode rule, so an ideographic space (U+3000) is cut as well.
// Text made only of whitespace comes out empty, because the second loop stops at b.
std::u32string strip(const std::u32string& s) {
    size_t b = 0, e = s.size();
    while (b < e && Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(s[b]))) ++b;
    while (e > b && Py_UNICODE_ISSPACE(static_cast<Py_UCS4>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool starts_with(const std::u32string& s, const std::u32string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

namespace {

// Reads the lines of a rule file; on any error prints "<prefix><error>" and
// gives nothing. A byte-order mark that an editor put at the start of the
// file is not part of the first line (so a header comment stays a comment).
std::optional<py::list> read_rule_file(py::handle path, const char* prefix) {
    try {
        py::list lines = common::read_text_lines(path);
        if (py::len(lines) > 0) {
            py::str first = lines[0];
            // The length is tested first because an empty string has no character 0 to read. A
            // file holding only the mark leaves an empty first line, which both loaders skip.
            if (PyUnicode_GET_LENGTH(first.ptr()) > 0 && PyUnicode_READ_CHAR(first.ptr(), 0) == 0xFEFF)
                lines[0] = first[py::slice(1, PyUnicode_GET_LENGTH(first.ptr()), 1)];
        }
        return lines;
    } catch (py::error_already_set& e) {
        // Exceptions outside Python's Exception class, such as KeyboardInterrupt, go on to the
        // caller. All others end as a console message and nullopt, which the loaders turn into an
        // empty list.
        if (!e.matches(PyExc_Exception)) throw;
        common::console(prefix + common::error_text(e.value()));
        return std::nullopt;
    }
}

// int(text) of a string, or nothing when int() refuses it.
std::optional<py::object> int_of(const std::u32string& text) {
    try {
        return common::py_int(common::from_u32(text));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        return std::nullopt;
    }
}

// The probability as a small number with the same outcome in the draw test.
long long clamp_percent(py::handle value) {
    // Overflow is tested first because the call also returns -1 then, without setting an
    // exception. Values 0 to 100 pass unchanged, while 250 becomes 101 and -7 becomes -1, so each
    // stays on its own side of the range.
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow > 0) return 101;
    if (overflow < 0) return -1;
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (v > 101) return 101;
    if (v < -1) return -1;
    return v;
}

}  // namespace

std::vector<std::u32string> load_split_chars(const PhraseMill& mill) {
    std::vector<std::u32string> result;
    auto lines = read_rule_file(mill.split_chars_file, "分割文字の読み込みに失敗しました: ");
    if (!lines) return result;
    for (py::handle line : *lines) {
        // Only line ends are removed, not spaces, so a line holding a single space or tab is a
        // valid separator. A separator cannot begin with "#", since such a line counts as a
        // comment.
        std::u32string s = common::to_u32(line);
        while (!s.empty() && (s.back() == U'\n' || s.back() == U'\r')) s.pop_back();
        if (s.empty() || s[0] == U'#') continue;
        result.push_back(std::move(s));
    }
    return result;
}

std::vector<Rule> load_rules(const PhraseMill& mill, bool all) {
    std::vector<Rule> result;
    auto lines = read_rule_file(mill.replacements_file, "置換ルールの読み込みに失敗しました: ");
    if (!lines) return result;
    for (py::handle line : *lines) {
        // Stripping the whole line drops blanks before the first field and after the last one.
        // Blanks around the inner commas stay part of the texts: "a, b,1" replaces "a" with " b".
        std::u32string s = strip(common::to_u32(line));
        if (s.empty() || s[0] == U'#') continue;
        // Split at the first three commas; the fourth field keeps the rest.
        std::vector<std::u32string> fields;
        // For example, "a,b,1,50,x" gives "a", "b", "1" and "50,x". The last is no integer, so
        // that rule keeps the default probability of 100.
        size_t pos = 0;
        while (fields.size() < 3) {
            size_t comma = s.find(U',', pos);
            if (comma == std::u32string::npos) break;
            fields.push_back(s.substr(pos, comma - pos));
            pos = comma + 1;
        }
        fields.push_back(s.substr(pos));

        Rule rule;
        // A line without a third field is enabled. With one, only "1" enables it, so an empty
        // field or "true" leaves the rule disabled.
        rule.enabled = fields.size() < 3 || strip(fields[2]) == U"1";
        if (!all && !rule.enabled) continue;
        rule.probability = py::int_(100);
        if (fields.size() >= 4) {
            if (auto v = int_of(strip(fields[3]))) rule.probability = *v;
        }
        rule.percent = clamp_percent(rule.probability);
        rule.from_text = common::from_u32(fields[0]);
        // A line without a comma has only a from_text, and its empty to_text makes the rule delete
        // that text.
        rule.to_text = common::from_u32(fields.size() >= 2 ? fields[1] : std::u32string());
        result.push_back(std::move(rule));
    }
    return result;
}

// Each rule works on the result of the rules before it, so file order matters: with a→b and then
// b→c, "a" ends as "c". The rules are loaded anew on every call.
py::str apply_replacements(const PhraseMill& mill, py::str text) {
    for (const Rule& rule : load_rules(mill, false)) {
        // Replacing an empty string would insert to_text around every character, so such a rule is
        // passed over before any draw.
        if (PyUnicode_GET_LENGTH(rule.from_text.ptr()) == 0) continue;
        // One decision covers all occurrences of from_text in the text. At 100 or more the rule
        // fires without calling common::chance.
        bool fires = rule.percent >= 100 || common::chance(rule.percent);
        if (!fires) continue;
        PyObject* r = PyUnicode_Replace(text.ptr(), rule.from_text.ptr(), rule.to_text.ptr(), -1);
        if (!r) throw py::error_already_set();
        text = py::reinterpret_steal<py::str>(r);
    }
    return text;
}

}  // namespace engine

void def_init(MillClass& cls) {
    cls.def(py::init([](py::object json_file, py::object split_chars_file, py::object replacements_file) {
                return PhraseMill{std::move(json_file), std::move(split_chars_file), std::move(replacements_file), nullptr};
            }),
            py::arg("json_file"), py::arg("split_chars_file"), py::arg("replacements_file"),
            "Engine over the line library, split characters and replacement rules at these paths.");
    // The loaders take the paths from these attributes on each call, so a newly assigned path
    // counts from the next load.
    cls.def_readwrite("json_file", &PhraseMill::json_file);
    cls.def_readwrite("split_chars_file", &PhraseMill::split_chars_file);
    cls.def_readwrite("replacements_file", &PhraseMill::replacements_file);
}

void def_load_split_chars(MillClass& cls) {
    cls.def(
        "load_split_chars",
        [](const PhraseMill& self) {
            py::list out;
            for (const auto& s : engine::load_split_chars(self)) out.append(common::from_u32(s));
            return out;
        },
        "Separator strings of the split characters file, in file order.");
}

void def_load_replacements(MillClass& cls) {
    cls.def(
        "load_replacements",
        [](const PhraseMill& self) {
            py::list out;
            // The tuples carry the probability as parsed, not the clamped percent: a rule written
            // with 250 is listed as 250.
            for (const auto& r : engine::load_rules(self, false))
                out.append(py::make_tuple(r.from_text, r.to_text, r.probability));
            return out;
        },
        "(from_text, to_text, probability) of every enabled replacement rule.");
}

void def_load_all_replacements(MillClass& cls) {
    cls.def(
        "load_all_replacements",
        [](const PhraseMill& self) {
            py::list out;
            for (const auto& r : engine::load_rules(self, true))
                out.append(py::make_tuple(r.from_text, r.to_text, py::bool_(r.enabled), r.probability));
            return out;
        },
        "(from_text, to_text, enabled, probability) of every replacement rule.");
}

void def_apply_replacements(MillClass& cls) {
    cls.def(
        "apply_replacements",
        [](const PhraseMill& self, py::object text) {
            return engine::apply_replacements(self, common::require_str(text, "text"));
        },
        py::arg("text"), "The text with the enabled replacement rules applied in file order.");
}
