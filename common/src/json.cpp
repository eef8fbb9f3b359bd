// The plain JSON parser and writer of the library file (see json.hpp). The
// parser follows the interpreter's json scanner rule by rule (its whitespace,
// its number grammar, its surrogate pairing, a repeated key keeping its first
// place and its last value); whatever it does not take on it refuses, and the
// caller falls back to the interpreter.
#include "common/json.hpp"

#include <Python.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace common::json {

Value Value::string(std::string text, bool surrogate) {
    Value v;
    v.kind = Kind::String;
    v.s = std::move(text);
    v.surrogate = surrogate;
    return v;
}

void Value::clear() {
    kind = Kind::Null;
    surrogate = false;
    i = 0;
    s.clear();
    keys.clear();
    items.clear();
    py = py::object();
}

const Value* Value::get(std::string_view key) const {
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == key) return &items[k];
    return nullptr;
}

Value* Value::get(std::string_view key) {
    return const_cast<Value*>(static_cast<const Value&>(*this).get(key));
}

void Value::set(std::string_view key, Value value) {
    if (Value* v = get(key)) {
        *v = std::move(value);
        return;
    }
    keys.emplace_back(key);
    items.push_back(std::move(value));
}

namespace {

void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void indent(std::string& out, int level) {
    out.push_back('\n');
    out.append(static_cast<size_t>(level) * 2, ' ');
}

// Whether a lone surrogate's three-byte form (ED A0..BF, never valid UTF-8)
// starts at s[i].
bool surrogate_at(std::string_view s, size_t i) {
    return static_cast<unsigned char>(s[i]) == 0xED && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA0;
}

// The lone surrogate at s[i] (surrogate_at) as json.dumps escapes it with
// ensure_ascii ("\ud800"): UTF-8 cannot carry the character itself, and the
// escape reads back as the same lone surrogate.
void put_surrogate_escape(std::string& out, std::string_view s, size_t i) {
    static const char kHex[] = "0123456789abcdef";
    const char32_t cp = ((static_cast<unsigned char>(s[i]) & 0x0Fu) << 12) |
                        ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) | (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
}

void dump_string(std::string& out, const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0xED) continue;
        if (c == 0xED) {
            if (!surrogate_at(s, i)) continue;
            out.append(s, run, i - run);
            put_surrogate_escape(out, s, i);
            i += 2;
            run = i + 1;
            continue;
        }
        out.append(s, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(s, run, std::string::npos);
    out.push_back('"');
}

// UTF-8 of a Python str; a lone surrogate in its three-byte form.
std::string utf8_of(PyObject* str, bool& surrogate) {
    Py_ssize_t n = 0;
    if (const char* p = PyUnicode_AsUTF8AndSize(str, &n)) return std::string(p, static_cast<size_t>(n));
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
    PyErr_Clear();
    py::object b = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(str, "utf-8", "surrogatepass"));
    if (!b) throw py::error_already_set();
    surrogate = true;
    return std::string(PyBytes_AS_STRING(b.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(b.ptr())));
}

py::str str_of(const std::string& s, bool surrogate) {
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), surrogate ? "surrogatepass" : nullptr);
    if (!o) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

// Beyond this depth a value is left to the interpreter (which also finds a
// list that holds itself).
constexpr int kMaxFromPyDepth = 200;

Value from_py_at(py::handle obj, int depth) {
    PyObject* o = obj.ptr();
    Value v;
    if (o == Py_None) return v;
    if (o == Py_True) {
        v.kind = Value::Kind::True;
        return v;
    }
    if (o == Py_False) {
        v.kind = Value::Kind::False;
        return v;
    }
    if (depth <= kMaxFromPyDepth) {
        if (PyUnicode_CheckExact(o)) {
            v.kind = Value::Kind::String;
            v.s = utf8_of(o, v.surrogate);
            return v;
        }
        if (PyLong_CheckExact(o)) {
            int overflow = 0;
            long long i = PyLong_AsLongLongAndOverflow(o, &overflow);
            if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
            if (!overflow) {
                v.kind = Value::Kind::Int;
                v.i = i;
                return v;
            }
        } else if (PyList_CheckExact(o)) {
            v.kind = Value::Kind::Array;
            for (Py_ssize_t k = 0; k < PyList_GET_SIZE(o); ++k)
                v.items.push_back(from_py_at(PyList_GET_ITEM(o, k), depth + 1));
            return v;
        } else if (PyDict_CheckExact(o)) {
            bool plain_keys = true;
            Py_ssize_t pos = 0;
            PyObject *key, *item;
            while (PyDict_Next(o, &pos, &key, &item))
                if (!PyUnicode_CheckExact(key)) plain_keys = false;
            if (plain_keys) {
                v.kind = Value::Kind::Object;
                pos = 0;
                while (PyDict_Next(o, &pos, &key, &item)) {
                    bool surrogate = false;
                    v.keys.push_back(utf8_of(key, surrogate));
                    v.items.push_back(from_py_at(item, depth + 1));
                }
                return v;
            }
        }
    }
    v.kind = Value::Kind::Python;
    v.py = py::reinterpret_borrow<py::object>(obj);
    return v;
}

py::object dumps_py(py::handle obj, int indent_width) {
    // Python's json.dumps: its exact text and errors for values the plain writer leaves to it.
    py::object json = py::module_::import("json");
    if (indent_width < 0) return json.attr("dumps")(obj, py::arg("ensure_ascii") = false);
    return json.attr("dumps")(obj, py::arg("ensure_ascii") = false, py::arg("indent") = indent_width);
}

bool equal_numbers(const Value& a, const Value& b) {
    auto number = [](const Value& v) { return v.kind == Value::Kind::Int ? v.i : v.kind == Value::Kind::True ? 1 : 0; };
    return number(a) == number(b);
}

bool is_number(const Value& v) {
    return v.kind == Value::Kind::Int || v.kind == Value::Kind::True || v.kind == Value::Kind::False;
}

}  // namespace

namespace {
int hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Objects with more keys are left to the interpreter (a repeated key is
// looked for among the earlier ones).
constexpr size_t kMaxKeys = 1000;
}  // namespace

bool Scanner::literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (static_cast<size_t>(end_ - p_) < n || std::char_traits<char>::compare(reinterpret_cast<const char*>(p_), word, n) != 0)
        return false;
    p_ += n;
    return true;
}

bool Scanner::hex4(const unsigned char* at, char32_t& v) const {
    if (end_ - at < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hex(at[i]);
        if (h < 0) return false;
        v = (v << 4) | static_cast<char32_t>(h);
    }
    return true;
}

namespace {
// The length of the UTF-8 sequence at `p` (its lead byte >= 0x80), as strict
// as the interpreter's codec: no overlong forms, no surrogates, nothing above
// U+10FFFF; 0 when it is not one.
inline int utf8_length(const unsigned char* p, const unsigned char* end) {
    unsigned char c = *p;
    int n;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07, min = 0x10000;
    else return 0;
    if (end - p < n + 1) return 0;
    for (int i = 1; i <= n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n + 1;
}
}  // namespace

bool Scanner::string(std::string& out, bool& surrogate) {
    if (!eat('"')) return false;
    for (;;) {
        // The run up to the next quote or escape, taken whole: plain ASCII
        // and valid UTF-8 sequences are copied as they stand.
        const unsigned char* run = p_;
        while (p_ < end_) {
            unsigned char c = *p_;
            if (c >= 0x80) {
                // Most of a Japanese library: a three-byte sequence whose
                // lead byte allows any continuation (not E0, which has
                // overlong forms, nor ED, which holds the surrogates).
                if (c >= 0xE1 && c <= 0xEF && c != 0xED && end_ - p_ >= 3 && (p_[1] & 0xC0) == 0x80 &&
                    (p_[2] & 0xC0) == 0x80) {
                    p_ += 3;
                    continue;
                }
                int n = utf8_length(p_, end_);
                if (!n) return false;
                p_ += n;
            } else if (c >= 0x20 && c != '"' && c != '\\') {
                ++p_;
            } else {
                break;
            }
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p_ - run));
        if (p_ >= end_) return false;
        unsigned char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        if (c < 0x20) return false;
        ++p_;  // the backslash
        if (p_ >= end_) return false;
        unsigned char e = *p_++;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/':
                out.push_back('/');
                written_ = false;   // written bare
                break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                char32_t v;
                if (!hex4(p_, v)) return false;
                // The writer escapes only the other control characters and
                // lone surrogates, in four lower-case hex digits.
                static const char kHexDigits[] = "0123456789abcdef";
                const bool lower = p_[0] == kHexDigits[v >> 12] && p_[1] == kHexDigits[(v >> 8) & 0xF] &&
                                   p_[2] == kHexDigits[(v >> 4) & 0xF] && p_[3] == kHexDigits[v & 0xF];
                p_ += 4;
                if (v >= 0xD800 && v <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                    char32_t lo;
                    if (hex4(p_ + 2, lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                        p_ += 6;
                    }
                }
                const bool lone = v >= 0xD800 && v <= 0xDFFF;
                if (lone) surrogate = true;
                const bool control = v < 0x20 && v != '\n' && v != '\r' && v != '\t' && v != '\b' && v != '\f';
                if (!lower || !(control || lone)) written_ = false;
                put_utf8(out, v);
                break;
            }
            default: return false;
        }
    }
}

bool Scanner::same_plain_key(const std::string& known) {
    const size_t n = known.size();
    if (static_cast<size_t>(end_ - p_) < n + 2 || p_[0] != '"' || p_[n + 1] != '"') return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = p_[1 + i];
        if (c != static_cast<unsigned char>(known[i]) || c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    p_ += n + 2;
    return true;
}

bool Scanner::integer(long long& out) {
    bool neg = eat('-');
    if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
    long long v = 0;
    if (*p_ == '0') {
        ++p_;
    } else {
        int digits = 0;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            if (++digits > 18) return false;
            v = v * 10 + (*p_ - '0');
            ++p_;
        }
    }
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
    out = neg ? -v : v;
    return true;
}

// Whether the blanks skipped since `from` are the writer's own line break
// before an item at `level`: a newline and two spaces per level.
bool Scanner::spaced(const unsigned char* from, int level) const {
    if (p_ - from != 1 + 2 * level || *from != '\n') return false;
    for (const unsigned char* q = from + 1; q < p_; ++q)
        if (*q != ' ') return false;
    return true;
}

bool Scanner::opens_empty(char close, const unsigned char*& from) {
    ++p_;
    from = p_;
    ws();
    if (!eat(close)) return false;
    if (p_ - 1 != from) written_ = false;
    return true;
}

Scanner::Step Scanner::after_member(char close, int depth, const unsigned char*& from) {
    from = p_;
    ws();
    if (eat(',')) {
        if (p_ - 1 != from) written_ = false;
        from = p_;
        ws();
        return kNext;
    }
    note_spaced(from, depth);
    return eat(close) ? kClosed : kBroken;
}

namespace {
// A value about to be read into again: its scalars reset; its members stay
// as room that the reading of a container takes again and then trims, so a
// value parsed again and again (one element after another) makes no new
// member values and keeps the room of their texts.
void recycle(Value& v) {
    v.kind = Value::Kind::Null;
    v.surrogate = false;
    v.i = 0;
    v.s.clear();
    if (v.py) v.py = py::object();
}
}  // namespace

bool Scanner::value(Value& v, int depth) {
    if (depth > kMaxDepth || p_ >= end_) return false;
    const unsigned char* from;
    // Room left from an earlier value read into `v` (see recycle()) that no
    // container takes here.
    if (*p_ != '{' && *p_ != '[' && (!v.keys.empty() || !v.items.empty())) {
        v.keys.clear();
        v.items.clear();
    }
    switch (*p_) {
        case '"':
            v.kind = Value::Kind::String;
            return string(v.s, v.surrogate);
        case 't':
            v.kind = Value::Kind::True;
            return literal("true");
        case 'f':
            v.kind = Value::Kind::False;
            return literal("false");
        case 'n':
            v.kind = Value::Kind::Null;
            return literal("null");
        case '[': {
            v.kind = Value::Kind::Array;
            v.keys.clear();
            size_t n = 0;   // items read; those beyond are room from an earlier value
            if (opens_empty(']', from)) {
                v.items.clear();
                return true;
            }
            for (;;) {
                note_spaced(from, depth + 1);
                if (depth == 0 && elements) {
                    // Each element's own text, and whether it is the writer's.
                    bool before = written_;
                    written_ = check_written;
                    Element e;
                    e.begin = static_cast<size_t>(p_ - begin_);
                    Value* into = scratch;
                    if (!into) {
                        if (n == v.items.size()) v.items.emplace_back();
                        else recycle(v.items[n]);
                        into = &v.items[n++];
                    } else {
                        recycle(*into);
                    }
                    if (!value(*into, depth + 1)) return false;
                    e.end = static_cast<size_t>(p_ - begin_);
                    e.as_written = written_;
                    written_ = before && written_;
                    elements->push_back(e);
                    if (scratch && visit) (*visit)(*scratch);
                } else {
                    if (n == v.items.size()) v.items.emplace_back();
                    else recycle(v.items[n]);
                    if (!value(v.items[n++], depth + 1)) return false;
                }
                const Step step = after_member(']', depth, from);
                if (step == kNext) continue;
                v.items.resize(n);
                return step == kClosed;
            }
        }
        case '{': {
            v.kind = Value::Kind::Object;
            size_t n = 0;   // members read; those beyond are room from an earlier value
            if (opens_empty('}', from)) {
                v.keys.clear();
                v.items.clear();
                return true;
            }
            // A library entry has five members: one allocation each.
            v.keys.reserve(6);
            v.items.reserve(6);
            for (;;) {
                note_spaced(from, depth + 1);
                if (n >= kMaxKeys) return false;
                // Read in place: the key as member n, its value as item n,
                // unless the key was seen before.
                bool key_surrogate = false;
                if (n < v.keys.size() && same_plain_key(v.keys[n])) {
                    // The key an object read into this value before had at
                    // this place (a library's entries share their keys).
                } else {
                    if (n == v.keys.size()) v.keys.emplace_back();
                    else v.keys[n].clear();
                    if (!string(v.keys[n], key_surrogate)) return false;
                }
                from = p_;
                ws();
                if (!eat(':')) return false;
                if (p_ - 1 != from) written_ = false;
                from = p_;
                ws();
                if (p_ - from != 1 || *from != ' ') written_ = false;
                const std::string& key = v.keys[n];
                size_t at = 0;
                while (at < n && v.keys[at] != key) ++at;
                if (at == n) {
                    if (n == v.items.size()) v.items.emplace_back();
                    else recycle(v.items[n]);
                    if (!value(v.items[n++], depth + 1)) return false;
                } else {
                    // A repeated key keeps its first place and takes the last value.
                    written_ = false;
                    Value item;
                    if (!value(item, depth + 1)) return false;
                    v.items[at] = std::move(item);
                }
                const Step step = after_member('}', depth, from);
                if (step == kNext) continue;
                v.keys.resize(n);
                v.items.resize(n);
                return step == kClosed;
            }
        }
        default:
            v.kind = Value::Kind::Int;
            from = p_;
            if (!integer(v.i)) return false;
            // "-0" reads as 0, which is written without its sign.
            if (v.i == 0 && *from == '-') written_ = false;
            return true;
    }
}

namespace {
std::optional<Value> parse_with(Scanner& in) {
    in.ws();
    Value v;
    if (!in.value(v)) return std::nullopt;
    in.ws();
    if (!in.at_end()) return std::nullopt;
    return v;
}
}  // namespace

std::optional<Value> parse(const std::string& text) {
    Scanner in(text);
    return parse_with(in);
}

std::optional<bool> scan_array(const std::string& text, std::vector<Scanner::Element>& elements,
                               const std::function<void(const Value&)>* visit, bool check_written) {
    Scanner in(text);
    in.check_written = check_written;
    elements.clear();
    in.elements = &elements;
    Value scratch;
    in.scratch = &scratch;
    in.visit = visit;
    std::optional<Value> v = parse_with(in);
    if (!v) return std::nullopt;
    return v->kind == Value::Kind::Array;
}

bool parse_into(std::string_view text, Value& out) {
    recycle(out);
    Scanner in(text.data(), text.data() + text.size());
    in.ws();
    if (!in.value(out)) return false;
    in.ws();
    return in.at_end();
}

namespace {
// The levels the interpreter counts for a call into this module and for the
// call of json.dumps from it; json.dumps called by the caller itself counts
// none of them.
constexpr int kOwnCallLevels = 3;

// The interpreter's recursion count set for a json.dumps of a value standing
// inside `containers` lists and dicts: one level for each, as json's encoder
// counts each one it enters, less the levels of this module's own calls, so
// that json.dumps refuses (with its RecursionError) exactly where a
// json.dumps of the whole from the caller does. Undone when it goes.
class ContainerLevels {
   public:
    explicit ContainerLevels(int containers) : n_(containers - kOwnCallLevels) {
        for (; n_ < 0; ++n_, ++given_back_) Py_LeaveRecursiveCall();
        for (; entered_ < n_; ++entered_)
            if (Py_EnterRecursiveCall(" while encoding a JSON object")) {
                restore();
                throw py::error_already_set();
            }
    }
    ~ContainerLevels() { restore(); }
    ContainerLevels(const ContainerLevels&) = delete;
    ContainerLevels& operator=(const ContainerLevels&) = delete;

   private:
    void restore() {
        for (; entered_ > 0; --entered_) Py_LeaveRecursiveCall();
        // Taken back: they were counted when this module was called.
        for (; given_back_ > 0; --given_back_) (void)Py_EnterRecursiveCall("");
    }
    int n_, entered_ = 0, given_back_ = 0;
};
}  // namespace

void dump_to(std::string& out, const Value& v, int level) {
    switch (v.kind) {
        case Value::Kind::Null: out += "null"; return;
        case Value::Kind::True: out += "true"; return;
        case Value::Kind::False: out += "false"; return;
        case Value::Kind::Int: {
            char digits[24];
            int n = std::snprintf(digits, sizeof digits, "%lld", v.i);
            out.append(digits, static_cast<size_t>(n));
            return;
        }
        case Value::Kind::String: dump_string(out, v.s); return;
        case Value::Kind::Array:
        case Value::Kind::Object: {
            bool object = v.kind == Value::Kind::Object;
            if (v.items.empty()) {
                out += object ? "{}" : "[]";
                return;
            }
            out.push_back(object ? '{' : '[');
            for (size_t k = 0; k < v.items.size(); ++k) {
                if (k) out.push_back(',');
                indent(out, level + 1);
                if (object) {
                    dump_string(out, v.keys[k]);
                    out += ": ";
                }
                dump_to(out, v.items[k], level + 1);
            }
            indent(out, level);
            out.push_back(object ? '}' : ']');
            return;
        }
        case Value::Kind::Python: {
            // The interpreter's text at the top level, its lines moved in to
            // this level: json's own lines are "\n" + two spaces per level,
            // and no text it writes holds a raw newline. It is asked as from
            // inside the `level` containers written around the value, so
            // that a value nested deeper than json.dumps of the whole can go
            // fails with its RecursionError instead of being written.
            ContainerLevels inside(level);
            bool surrogate = false;
            std::string text = utf8_of(dumps_py(v.py, 2).ptr(), surrogate);
            if (surrogate) {
                // Its lone surrogates stand inside its strings: escaped there.
                std::string escaped;
                size_t run = 0;
                for (size_t p = text.find('\xED'); p != std::string::npos; p = text.find('\xED', p + 1)) {
                    if (!surrogate_at(text, p)) continue;
                    escaped.append(text, run, p - run);
                    put_surrogate_escape(escaped, text, p);
                    run = p + 3;
                }
                escaped.append(text, run, std::string::npos);
                text = std::move(escaped);
            }
            std::string pad = "\n" + std::string(static_cast<size_t>(level) * 2, ' ');
            size_t run = 0;
            for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', run)) {
                out.append(text, run, p - run);
                out += pad;
                run = p + 1;
            }
            out.append(text, run, std::string::npos);
            return;
        }
    }
}

std::string dump(const Value& value) {
    std::string out;
    dump_to(out, value, 0);
    return out;
}

Value from_py(py::handle obj) { return from_py_at(obj, 0); }

namespace {
// The keys made lately, so the entries of a library (the same five keys each)
// share their key objects, as json.loads's own memo makes them share.
struct KeyMemo {
    static constexpr size_t kSize = 16;
    std::vector<std::pair<std::string, py::str>> keys;
    size_t next = 0;

    py::str get(const std::string& key) {
        for (auto& [text, obj] : keys)
            if (text == key) return obj;
        py::str obj = str_of(key, true);
        if (keys.size() < kSize) {
            keys.emplace_back(key, obj);
        } else {
            keys[next] = {key, obj};
            next = (next + 1) % kSize;
        }
        return obj;
    }
};

py::object to_py_with(const Value& v, KeyMemo& memo) {
    switch (v.kind) {
        case Value::Kind::Null: return py::none();
        case Value::Kind::True: return py::bool_(true);
        case Value::Kind::False: return py::bool_(false);
        case Value::Kind::Int: return py::reinterpret_steal<py::object>(PyLong_FromLongLong(v.i));
        case Value::Kind::String: return str_of(v.s, v.surrogate);
        case Value::Kind::Array: {
            PyObject* list = PyList_New(static_cast<Py_ssize_t>(v.items.size()));
            if (!list) throw py::error_already_set();
            py::list held = py::reinterpret_steal<py::list>(list);
            for (size_t k = 0; k < v.items.size(); ++k)
                PyList_SET_ITEM(list, static_cast<Py_ssize_t>(k), to_py_with(v.items[k], memo).release().ptr());
            return std::move(held);
        }
        case Value::Kind::Object: {
            py::dict d;
            for (size_t k = 0; k < v.items.size(); ++k) {
                py::str key = memo.get(v.keys[k]);
                if (PyDict_SetItem(d.ptr(), key.ptr(), to_py_with(v.items[k], memo).ptr()) < 0)
                    throw py::error_already_set();
            }
            return std::move(d);
        }
        case Value::Kind::Python:
            // What reading the written text back gives (a tuple as a list,
            // keys as strings).
            return py::module_::import("json").attr("loads")(dumps_py(v.py, -1));
    }
    return py::none();
}
}  // namespace

py::object to_py(const Value& v) {
    KeyMemo memo;
    return to_py_with(v, memo);
}

struct PyMaker::Memo : KeyMemo {};
PyMaker::PyMaker() : memo_(std::make_unique<Memo>()) {}
PyMaker::~PyMaker() = default;
py::object PyMaker::operator()(const Value& v) { return to_py_with(v, *memo_); }

bool equal(const Value& a, const Value& b) {
    using K = Value::Kind;
    if (a.kind == K::Python || b.kind == K::Python) {
        int r = PyObject_RichCompareBool(to_py(a).ptr(), to_py(b).ptr(), Py_EQ);
        if (r < 0) throw py::error_already_set();
        return r == 1;
    }
    if (is_number(a) || is_number(b)) return is_number(a) && is_number(b) && equal_numbers(a, b);
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case K::String: return a.s == b.s;
        case K::Array:
            if (a.items.size() != b.items.size()) return false;
            for (size_t k = 0; k < a.items.size(); ++k)
                if (!equal(a.items[k], b.items[k])) return false;
            return true;
        case K::Object:
            if (a.items.size() != b.items.size()) return false;
            for (size_t k = 0; k < a.items.size(); ++k) {
                const Value* other = b.get(a.keys[k]);
                if (!other || !equal(a.items[k], *other)) return false;
            }
            return true;
        default: return true;  // null
    }
}

namespace {
// fopen(path, "rb") of a regular file; nothing (errno EINVAL) for anything
// else. Opened without waiting: opening a named pipe for reading waits for a
// writer, for good when there is none.
FILE* open_regular(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}
}  // namespace

bool read_file(const std::string& path, std::string& out, bool* missing) {
    if (missing) *missing = false;
    if (path.find('\0') != std::string::npos) return false;
    FILE* f = open_regular(path);
    if (!f) {
        if (missing && errno == ENOENT) *missing = true;
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    // Read straight into the string; a file that grew meanwhile is read on.
    // Its old bytes are read over, not cleared first: a string taken again
    // for a file of about its size is then not filled with zeros before
    // every read.
    size_t size = static_cast<size_t>(st.st_size), have = 0;
    out.resize(size + 1);
    for (;;) {
        size_t n = std::fread(&out[have], 1, out.size() - have, f);
        have += n;
        if (have < out.size()) break;
        out.resize(out.size() * 2);
    }
    out.resize(have);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool file_holds(const std::string& path, const std::string& bytes) {
    if (path.find('\0') != std::string::npos) return false;
    FILE* f = open_regular(path);
    if (!f) return false;
    struct stat st {};
    bool same = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == bytes.size();
    std::vector<char> piece(same ? std::min<size_t>(bytes.size() + 1, size_t{1} << 20) : 0);
    size_t at = 0;
    while (same) {
        size_t n = std::fread(piece.data(), 1, piece.size(), f);
        if (n == 0) {
            same = at == bytes.size() && !std::ferror(f);
            break;
        }
        same = at + n <= bytes.size() && std::memcmp(piece.data(), bytes.data() + at, n) == 0;
        at += n;
    }
    std::fclose(f);
    return same;
}

}  // namespace common::json
