// JSON as plain C++ data, for the library file: a parser exact to the
// interpreter's json.load for what it accepts, and a writer of exactly the
// text json.dumps(obj, ensure_ascii=False, indent=2) gives. Values the plain
// form does not carry exactly (floats, integers beyond 64 bits, dictionaries
// with keys that are not strings, tuples, subclasses, ...) are kept as Python
// objects and written by the interpreter's json, so the text is always the
// interpreter's.
#pragma once

#include "common/py.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::json {

struct Value {
    enum class Kind : unsigned char { Null, False, True, Int, String, Array, Object, Python };
    Kind kind = Kind::Null;
    // String: the text holds a lone surrogate (in its three-byte form), which
    // UTF-8 cannot carry: such a text cannot be written to a file.
    bool surrogate = false;
    long long i = 0;                 // Int
    std::string s;                   // String, as UTF-8
    std::vector<std::string> keys;   // Object: the keys, in order (UTF-8, lone surrogates in their three-byte form)
    std::vector<Value> items;        // Array: the elements; Object: the values, one per key
    py::object py;                   // Python: the value itself (so a Value holding one is used and dropped under the interpreter lock)

    static Value string(std::string text, bool surrogate = false);
    // Back to null, keeping the room its containers had, so one value can be
    // parsed into again and again without new allocations.
    void clear();
    // The member `key` of an object, or nothing.
    const Value* get(std::string_view key) const;
    Value* get(std::string_view key);
    // Sets an object member: replaced in place when present, else added last
    // (as dict assignment does).
    void set(std::string_view key, Value value);
};

// The reading rules of the interpreter's json scanner over UTF-8 bytes, for
// the parser here and for readers that keep what they read in their own form
// (the engine's entries). Each reader returns false for what it does not
// take on, and the caller then leaves the whole text to the interpreter.
class Scanner {
public:
    Scanner(const char* begin, const char* end)
        : p_(reinterpret_cast<const unsigned char*>(begin)), end_(reinterpret_cast<const unsigned char*>(end)), begin_(p_) {}
    explicit Scanner(const std::string& text) : Scanner(text.data(), text.data() + text.size()) {}

    bool at_end() const { return p_ == end_; }
    bool eat(unsigned char c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // JSON white space: space, tab, newline, carriage return.
    void ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }
    bool literal(const char* word);
    // A string, its text appended to `out` as UTF-8: escapes decoded, a high
    // surrogate escape joined with a low one right after it, any other
    // surrogate escape kept alone in its three-byte form (`surrogate` set);
    // raw bytes as strict as the interpreter's UTF-8 codec.
    bool string(std::string& out, bool& surrogate);
    // -?(0|[1-9][0-9]*) of at most 18 digits (a fraction, an exponent or a
    // longer number is refused).
    bool integer(long long& out);
    // Any value, into `out`; nesting deeper than 200 is refused.
    bool value(Value& out, int depth = 0);
    // Whether everything read so far stands exactly as dump_to writes it at
    // the levels it was read at (the writer's line breaks and indent, its
    // escapes, no repeated key, no "-0").
    bool as_written() const { return written_; }

    // Where an element of the top-level array stands in the text.
    struct Element {
        size_t begin = 0, end = 0;   // byte offsets of the element's text
        bool as_written = false;      // the text is what dump_to(out, element, 1) writes
    };
    // Set before value() reads a top-level array: one Element per element.
    std::vector<Element>* elements = nullptr;
    // With `elements` set: where the top-level array's elements are parsed
    // one after another, only to be checked and not kept (the array read
    // stays empty); null: they are kept.
    Value* scratch = nullptr;
    // With `scratch` set: called with each element as soon as it is read.
    const std::function<void(const Value&)>* visit = nullptr;
    // With `elements` set: whether Element::as_written is worked out; when
    // not, every element counts as not as written (a reader that never
    // writes its elements back is spared the checks).
    bool check_written = true;

private:
    static constexpr int kMaxDepth = 200;
    bool hex4(const unsigned char* at, char32_t& v) const;
    // Whether a string stands here whose text is `known` written out plainly
    // (printable ASCII, no quote, no backslash), and then reads it: what
    // string() would read into an empty string, without copying it.
    bool same_plain_key(const std::string& known);
    bool spaced(const unsigned char* from, int level) const;
    // written_ = false unless the blanks since `from` are spaced() at
    // `level`; not looked at once written_ is false.
    void note_spaced(const unsigned char* from, int level) {
        if (written_ && !spaced(from, level)) written_ = false;
    }
    // After a container's opening bracket: whether `close` follows at once
    // (an empty container); `from` is where the blanks after the bracket began.
    bool opens_empty(char close, const unsigned char*& from);
    // After one member of a container at `depth`: kNext when a comma follows
    // (`from` then at the next member's blanks), kClosed when `close` ends the
    // container, kBroken otherwise. Notes whether the layout is the writer's.
    enum Step { kNext, kClosed, kBroken };
    Step after_member(char close, int depth, const unsigned char*& from);
    const unsigned char* p_;
    const unsigned char* end_;
    const unsigned char* begin_;   // the start of the text
    bool written_ = true;
};

// Parses UTF-8 JSON text as json.loads would. Nothing when the text holds
// what the plain form does not take on exactly (floats, NaN/Infinity, long
// integers, deep nesting, invalid text): the caller then asks the
// interpreter, which decides exactly as it always would. Needs no
// interpreter lock.
std::optional<Value> parse(const std::string& text);

// Whether `text` is an array, checked as parse() reads it but without
// keeping its elements; `elements` gets where each element of the array
// stands in the text and whether that text is already the writer's (so a
// rewrite copies it instead of writing the element again). Nothing when
// parse() gives nothing; false when the text is JSON but no array.
// `visit`, when given, is called with each element in turn as it is read (a
// text found invalid further on has had its first elements visited).
// `check_written` false: every element counts as not the writer's text
// (Scanner::check_written).
std::optional<bool> scan_array(const std::string& text, std::vector<Scanner::Element>& elements,
                               const std::function<void(const Value&)>* visit = nullptr,
                               bool check_written = true);
// Parses the text of one value into `out` (cleared first, its room kept).
// False when parse() would give nothing.
bool parse_into(std::string_view text, Value& out);

// json.dumps(value, ensure_ascii=False, indent=2) as UTF-8, but for a lone
// surrogate, which UTF-8 cannot carry: it is written as the escape json.dumps
// writes for it with ensure_ascii ("\ud800", lower-case hex), which reads
// back as the same character, so a library holding one (written by another
// program) can still be written. Python values are written by the interpreter
// and raise what json.dumps raises; without them no lock is needed.
std::string dump(const Value& value);
void dump_to(std::string& out, const Value& value, int level = 0);

// A Python value as plain data: exact str, int, bool, None, list and dict
// with str keys become plain; anything else stays a Python value.
Value from_py(py::handle obj);
// The value json.loads would give for the text dump() writes of `value`.
py::object to_py(const Value& value);
// to_py for many values in turn (a library's elements), the object keys
// shared between the values made, as json.loads shares them.
class PyMaker {
public:
    PyMaker();
    ~PyMaker();
    PyMaker(const PyMaker&) = delete;
    PyMaker& operator=(const PyMaker&) = delete;
    py::object operator()(const Value& value);

private:
    struct Memo;
    std::unique_ptr<Memo> memo_;
};

// Python's == between two values (True == 1, dict order ignored).
bool equal(const Value& a, const Value& b);

// A file's bytes. False when it cannot be read here (the caller then asks
// the interpreter, which raises the exact error); `missing` is set when it
// does not exist.
bool read_file(const std::string& path, std::string& out, bool* missing = nullptr);
// Whether the file at `path` holds exactly `bytes`, read in pieces and
// compared as it is read (no copy of the whole file); false when it cannot
// be read.
bool file_holds(const std::string& path, const std::string& bytes);

}  // namespace common::json
