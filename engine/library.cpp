// Reading the line library file. A well-formed library (an array of entry
// objects and strings) is parsed here straight into C++ entries, so that a
// generation does not build a Python object for every entry; anything this
// reader does not take on is left to the interpreter's json.load, which then
// decides exactly as it always would.
#include "core.hpp"

#include "common/files.hpp"

#include <Python.h>

#include <cstdio>
#include <sys/stat.h>

namespace engine {

// Parsed entries take precedence over the Python sequence, and a library holding neither counts as
// empty. The length of a Python sequence can fail, in which case the Python exception is passed
// on.
bool Library::empty() const {
    if (entries) return entries->list.empty();
    if (!items) return true;
    Py_ssize_t n = PyObject_Length(items.ptr());
    if (n < 0) throw py::error_already_set();
    return n == 0;
}

// read_library only stores its reason for failing; this turns that reason into a ValueError at the
// point where the content is needed. Without a stored reason it does nothing.
void Library::require_readable() const {
    if (!error) return;
    py::object message = py::str("テキストデータを読み込めません: ") + error;
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
}

namespace {

// The start of a text as an error shows it.
std::u32string head_of(const std::u32string& text) {
    // Lengths are counted in code points, so a cut never splits a character's encoding. A text of
    // exactly kEntryHeadLength is shown whole, without the ellipsis.
    if (text.size() <= kEntryHeadLength) return common::displayable(text);
    return common::displayable(text.substr(0, kEntryHeadLength)) + U"…";
}

// The json.dumps form with non-ASCII characters kept readable; a value json cannot serialise is
// shown by its repr instead.
std::u32string json_form(py::handle value) {
    try {
        return common::to_u32(py::module_::import("json").attr("dumps")(value, py::arg("ensure_ascii") = false));
    } catch (py::error_already_set& e) {
        // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through
        // rather than being swallowed by the fallback.
        if (!e.matches(PyExc_Exception)) throw;
    }
    return common::to_u32(py::repr(value));
}

// An element's own text when it has one, else its JSON form.
std::u32string text_of_element(py::handle element) {
    if (PyUnicode_Check(element.ptr())) return common::to_u32(element);
    if (PyDict_Check(element.ptr())) {
        // This is a borrowed reference, so it must not be released here.
        PyObject* text = PyDict_GetItemString(element.ptr(), "text");
        if (!text && PyErr_Occurred()) throw py::error_already_set();
        if (text && PyUnicode_Check(text)) return common::to_u32(text);
    }
    // Reached by a dictionary whose "text" is missing or not a string, and by every other type.
    return json_form(element);
}

}  // namespace

// The position is printed as passed, with no offset added.
py::str entry_label(size_t position, py::handle element) {
    return common::from_u32(U"テキストデータの " + common::u32(std::to_string(position)) + U" 件目「" +
                            head_of(text_of_element(element)) + U"」");
}

// Goes straight to the JSON form, so unlike in entry_label a string value appears with its quotes.
std::string json_head(py::handle value) { return common::utf8(head_of(json_form(value))); }

// Never returns normally. The problem text must be UTF-8 and follows directly after the closing
// bracket of the label.
void raise_entry_error(size_t position, py::handle element, const std::string& problem) {
    py::object message = entry_label(position, element) + py::str(problem);
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
}

namespace {

// A one-pass recursive descent parser over the raw bytes. Texts are appended to one shared
// character store, and entries refer to them by offset and length. A method returning false may
// leave the position and the store half advanced, which works because every failure abandons the
// whole parse. It keeps pointers into the given string, which must outlive it.
class Reader {
public:
    explicit Reader(const std::string& s)
        : p_(reinterpret_cast<const unsigned char*>(s.data())), end_(p_ + s.size()) {}

    // No result means "not taken on" rather than "invalid": the caller then asks the interpreter.
    // Call it once per Reader, since success moves the store out.
    std::optional<Entries> library() {
        out_.chars.reserve(static_cast<size_t>(end_ - p_) / 4);  // grows when the texts need more
        ws();
        if (!eat('[')) return std::nullopt;
        ws();
        if (!eat(']')) {
            for (;;) {
                ws();
                Entry e;
                if (peek() == '"') {
                    // A string standing directly in the array becomes an entry with only its text
                    // filled in.
                    e.bare = true;
                    if (!string(&e.text)) return std::nullopt;
                } else if (!entry(e)) {
                    return std::nullopt;
                }
                out_.list.push_back(e);
                ws();
                // After a comma another element is required, so a trailing comma as in ["a",] is
                // refused.
                if (eat(',')) continue;
                if (eat(']')) break;
                return std::nullopt;
            }
        }
        ws();
        // Anything but white space after the closing bracket refuses the whole file.
        if (p_ != end_) return std::nullopt;
        // The move must be written out: out_ is a member, so a plain return would copy all entries
        // and texts.
        return std::move(out_);
    }

private:
    // Bounds the recursion of skip, so deeply nested input cannot exhaust the stack.
    static constexpr int kMaxDepth = 64;
    const unsigned char* p_;
    const unsigned char* end_;
    Entries out_;

    // Gives -1 at the end of the input, which no byte value can equal.
    int peek() const { return p_ < end_ ? *p_ : -1; }
    bool eat(unsigned char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    static int hex(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // Needs exactly four digits, and moves on only when all are valid: 00e9 gives 0xE9.
    bool hex4(char32_t& v) {
        if (end_ - p_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = hex(p_[i]);
            if (h < 0) return false;
            v = (v << 4) | static_cast<char32_t>(h);
        }
        p_ += 4;
        return true;
    }

    // One UTF-8 sequence starting with a byte of 0x80 or more, checked as
    // strictly as Python's codec: no overlong forms, no surrogates, nothing
    // above U+10FFFF.
    bool utf8(char32_t& cp) {
        // Callers have already checked that a byte is there.
        unsigned char c = *p_;
        int n;
        char32_t min;
        // n is the number of continuation bytes, and min the smallest code point that needs this
        // length. C0 80 decodes to 0, below 0x80, and is refused as overlong.
        if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07, min = 0x10000;
        else return false;
        if (end_ - p_ < n + 1) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p_[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042 (あ).
            cp = (cp << 6) | (p_[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p_ += n + 1;
        return true;
    }

    // A JSON string, its text appended to the store when `span` is given.
    // Lone surrogate escapes are left to the interpreter.
    bool string(Span* span) {
        if (!eat('"')) return false;
        std::u32string& chars = out_.chars;
        size_t start = chars.size();
        auto put = [&](char32_t c) {
            if (span) chars.push_back(c);
        };
        for (;;) {
            if (p_ >= end_) return false;
            unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                break;
            }
            // Raw control characters are not allowed inside JSON strings; they have to be escaped.
            if (c < 0x20) return false;
            if (c >= 0x80) {
                char32_t cp;
                if (!utf8(cp)) return false;
                put(cp);
                continue;
            }
            ++p_;
            if (c != '\\') {
                put(c);
                continue;
            }
            if (p_ >= end_) return false;
            unsigned char e = *p_++;
            char32_t v;
            switch (e) {
                case '"': v = U'"'; break;
                case '\\': v = U'\\'; break;
                case '/': v = U'/'; break;
                case 'b': v = U'\b'; break;
                case 'f': v = U'\f'; break;
                case 'n': v = U'\n'; break;
                case 'r': v = U'\r'; break;
                case 't': v = U'\t'; break;
                case 'u': {
                    if (!hex4(v)) return false;
                    // A low surrogate is valid only as the second half of a pair, which the next
                    // branch reads together with its first half.
                    if (v >= 0xDC00 && v <= 0xDFFF) return false;
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        char32_t lo;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
                        // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                        v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    break;
                }
                default: return false;
            }
            put(v);
        }
        if (span) {
            // An offset rather than a pointer, because the store may move when it grows. The set
            // flag tells an empty string from a text that was never given.
            span->off = static_cast<uint32_t>(start);
            span->len = static_cast<uint32_t>(chars.size() - start);
            span->set = true;
        }
        return true;
    }

    // The text of a string just read into the store, taken back out of it
    // (object keys are only compared).
    std::u32string_view last(const Span& s) const { return out_.view(s); }
    // Cuts the store back to where the span began, so it is only valid for the string read last.
    // It also ends the use of any view from last().
    void drop(const Span& s) { out_.chars.resize(s.off); }

    // A plain integer: -?(0|[1-9][0-9]*) of at most 18 digits, with no
    // fraction or exponent (those, and longer numbers, go to the interpreter).
    bool integer(long long* out) {
        bool neg = eat('-');
        if (p_ >= end_ || *p_ < '0' || *p_ > '9') return false;
        long long v = 0;
        int digits = 0;
        if (*p_ == '0') {
            ++p_;
            digits = 1;
        } else {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
                // 18 digits always fit in a long long, so the sum below needs no overflow check.
                if (++digits > 18) return false;
                v = v * 10 + (*p_ - '0');
                ++p_;
            }
        }
        // The digit test catches leading zeros: in 05 the zero is taken alone and the 5 is refused
        // here.
        if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
        if (out) *out = neg ? -v : v;
        return true;
    }

    // Only the prefix is compared. Something like nullx still fails, since the caller next expects
    // a comma or a closing bracket.
    bool literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (static_cast<size_t>(end_ - p_) < n || std::char_traits<char>::compare(reinterpret_cast<const char*>(p_), word, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    // Any value this reader takes on, checked and skipped.
    bool skip(int depth) {
        // Entry fields start at depth 1, so a value at depth 64 is still accepted and one at 65 is
        // not.
        if (depth > kMaxDepth) return false;
        switch (peek()) {
            case '"': return string(nullptr);
            case 't': return literal("true");
            case 'f': return literal("false");
            case 'n': return literal("null");
            case '[': {
                ++p_;
                ws();
                if (eat(']')) return true;
                for (;;) {
                    ws();
                    if (!skip(depth + 1)) return false;
                    ws();
                    if (eat(',')) continue;
                    return eat(']');
                }
            }
            case '{': {
                ++p_;
                ws();
                if (eat('}')) return true;
                for (;;) {
                    ws();
                    if (!string(nullptr)) return false;
                    ws();
                    if (!eat(':')) return false;
                    ws();
                    if (!skip(depth + 1)) return false;
                    ws();
                    if (eat(',')) continue;
                    return eat('}');
                }
            }
            // Also refuses the end of the input and words such as NaN, as neither starts a number.
            default: return integer(nullptr);
        }
    }

    // A string or null; anything else is left to the interpreter.
    bool optional_text(Span& out) {
        if (peek() == 'n') {
            // Clears a value read earlier under the same key, so with duplicate keys the last one
            // wins, as in json.load.
            out = Span();
            return literal("null");
        }
        return string(&out);
    }

    bool entry(Entry& e) {
        if (!eat('{')) return false;
        ws();
        if (!eat('}')) {
            for (;;) {
                ws();
                Span key;
                if (!string(&key)) return false;
                // A view into the store, so all comparisons with it must be finished before the
                // key is dropped.
                std::u32string_view k = last(key);
                Span* field = k == U"text" ? &e.text
                              : k == U"initial" ? &e.initial
                              : k == U"vowel" ? &e.vowel
                              : k == U"last_vowel" ? &e.last_vowel
                                                   : nullptr;
                bool is_star = k == U"star";
                // Must come before the value is read: the value's text then takes the key's place
                // in the store. Dropped later, the key would take the value with it.
                drop(key);
                ws();
                if (!eat(':')) return false;
                ws();
                bool ok;
                // The text must be a string, while the other three text fields may be null.
                // Unknown keys have their value checked for syntax and skipped.
                if (field == &e.text) ok = string(field);
                else if (field) ok = optional_text(*field);
                else if (is_star) ok = integer(&e.star);
                else ok = skip(1);
                if (!ok) return false;
                ws();
                if (eat(',')) continue;
                if (eat('}')) break;
                return false;
            }
        }
        // Entries without a text are rare and have their own failure when
        // picked: the interpreter's objects carry that exactly.
        return e.text.set;
    }
};

// Returns false for whatever it does not handle, without a Python error left set; read_library
// then tries json_load on the same path.
bool read_file(py::handle path, std::string& out) {
    std::string name;
    try {
        py::object p = py::module_::import("os").attr("fspath")(path);
        // os.fspath may also give bytes; such paths go to the interpreter.
        if (!PyUnicode_Check(p.ptr())) return false;
        name = p.cast<std::string>();
    } catch (py::error_already_set&) {
        return false;
    } catch (py::cast_error&) {
        // Covers a path with no UTF-8 form, such as one holding lone surrogates.
        return false;
    }
    // fopen would stop at the NUL and open a different, shorter name.
    if (name.find('\0') != std::string::npos) return false;
    FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    struct stat st {};
    // Only for a regular file does st_size below mean the number of bytes to expect.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    // Just a capacity hint: the loop reads to the end even if the size has changed since.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // The error flag has to be read before fclose ends the stream.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

// The bytes are needed only during the call, as the entries own their decoded texts.
std::optional<Entries> parse_library(const std::string& bytes) { return Reader(bytes).library(); }

// Ends in one of three states: parsed entries, a Python list, or an empty list with a reason in
// error. A missing file gives an empty list and no error.
Library read_library(py::handle path) {
    Library lib;
    lib.items = py::list();
    std::string bytes;
    if (read_file(path, bytes)) {
        if (auto entries = parse_library(bytes)) {
            // Entries and items are never both set in the result, so readers can tell the two
            // forms apart.
            lib.items = py::object();
            lib.entries = std::make_shared<const Entries>(std::move(*entries));
            return lib;
        }
        // An empty or blank file counts as an empty library; json.load would raise on it.
        if (bytes.find_first_not_of(" \t\n\r") == std::string::npos) return lib;
    }
    try {
        // Reads the file afresh from its path; the bytes read above are not reused.
        py::object value = common::json_load(path);
        if (PyList_Check(value.ptr()))
            lib.items = value;
        else
            lib.error = py::str("JSONの配列ではありません");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        // Any other failure is kept as its message, to be raised later by require_readable.
        if (!e.matches(PyExc_FileNotFoundError)) lib.error = py::str(e.value());
    }
    return lib;
}

}  // namespace engine
