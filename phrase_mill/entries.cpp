// The engine's reading of the line library file, and naming its elements in
// errors. The file is read by the one library reader of every window
// (common/library.hpp); a well-formed library (an array of entry objects and
// strings) becomes C++ entries as its elements go by, so that a generation
// does not build a Python object for every entry; any other library is
// handed on as the elements json.load gives, which then decide exactly as
// they always would.
#include "core.hpp"

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/library.hpp"

#include <Python.h>

#include <string_view>

using namespace std::string_view_literals;

namespace engine {

bool Library::empty() const {
    if (entries) return entries->list.empty();
    if (!items) return true;
    Py_ssize_t n = PyObject_Length(items.ptr());
    if (n < 0) throw py::error_already_set();
    return n == 0;
}

void Library::require_readable() const {
    if (!error) return;
    py::object message = py::str("テキストデータを読み込めません: ") + error;
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
}

namespace {

// The start of a text as an error shows it.
std::u32string head_of(const std::u32string& text) {
    if (text.size() <= kEntryHeadLength) return common::displayable(text);
    return common::displayable(text.substr(0, kEntryHeadLength)) + U"…";
}

std::u32string json_form(py::handle value) {
    try {
        return common::to_u32(py::module_::import("json").attr("dumps")(value, py::arg("ensure_ascii") = false));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    return common::to_u32(py::repr(value));
}

// An element's own text when it has one, else its JSON form.
std::u32string text_of_element(py::handle element) {
    if (PyUnicode_Check(element.ptr())) return common::to_u32(element);
    if (PyDict_Check(element.ptr())) {
        PyObject* text = PyDict_GetItemString(element.ptr(), "text");
        if (!text && PyErr_Occurred()) throw py::error_already_set();
        if (text && PyUnicode_Check(text)) return common::to_u32(text);
    }
    return json_form(element);
}

}  // namespace

py::str entry_label(size_t position, py::handle element) {
    return common::from_u32(U"テキストデータの " + common::u32(std::to_string(position)) + U" 件目「" +
                            head_of(text_of_element(element)) + U"」");
}

std::string json_head(py::handle value) { return common::utf8(head_of(json_form(value))); }

void raise_entry_error(size_t position, py::handle element, const std::string& problem) {
    py::object message = entry_label(position, element) + py::str(problem);
    PyErr_SetObject(PyExc_ValueError, message.ptr());
    throw py::error_already_set();
}

bool holds_lone_surrogate(std::u32string_view text) {
    for (char32_t c : text)
        if (c >= 0xD800 && c <= 0xDFFF) return true;
    return false;
}

void raise_unshowable_text(const Library& lib, py::handle path) {
    std::string name = "テキストデータ";
    try {
        name = py::module_::import("os.path").attr("basename")(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    } catch (py::cast_error&) {
    }
    const std::string problem = "のテキストに UTF-8 で扱えない文字があります（" + name + " を直してください）";
    if (lib.entries) {
        const Entries& all = *lib.entries;
        for (size_t i = 0; i < all.list.size(); ++i)
            if (holds_lone_surrogate(all.view(all.list[i].text)))
                raise_entry_error(i + 1, common::from_u32(std::u32string(all.view(all.list[i].text))), problem);
    } else if (lib.items) {
        size_t position = 0;
        for (py::handle item : lib.items) {
            ++position;
            if (holds_lone_surrogate(text_of_element(item))) raise_entry_error(position, item, problem);
        }
    }
    common::raise_value_error("生成したテキストに UTF-8 で扱えない文字があります（" + name + " を直してください）");
}

namespace {

using common::json::Value;

// Valid UTF-8 never holds ED A0..ED BF: that is a lone surrogate's form.
bool holds_surrogate_bytes(const std::string& text) {
    for (size_t p = text.find('\xED'); p != std::string::npos; p = text.find('\xED', p + 1))
        if (p + 1 < text.size() && static_cast<unsigned char>(text[p + 1]) >= 0xA0) return true;
    return false;
}

// Whether a string anywhere in the value holds a lone surrogate escape.
bool holds_surrogate_escape(const Value& v) {
    if (v.surrogate) return true;
    for (const Value& item : v.items)
        if (holds_surrogate_escape(item)) return true;
    return false;
}

// The engine's entries, built from the library's elements as the library
// reader goes through them: texts go straight into the one store of code
// points. An element the entries do not carry exactly (no text, a text or
// known field that is no plain string, a star that is no whole number, a
// lone surrogate escape) leaves the whole library to the interpreter's
// objects, which carry it exactly.
class EntryBuilder {
public:
    // `reuse`: entries whose buffers are filled again (their contents go).
    explicit EntryBuilder(Entries reuse) : out_(std::move(reuse)) { restart(); }

    void restart() {
        out_.chars.clear();
        out_.list.clear();
        ok_ = true;
    }
    void add(const Value& element) {
        if (!ok_) return;
        Entry e;
        ok_ = entry(element, e);
        if (ok_) out_.list.push_back(e);
    }
    bool ok() const { return ok_; }
    Entries take() { return std::move(out_); }

private:
    Entries out_;
    bool ok_ = true;

    // A string's code points appended to the store. Valid UTF-8: the reader
    // checked every sequence, so a lead byte tells the length. Decoded a
    // piece at a time on the stack and appended whole (resizing the store
    // would fill it one code point at a time first).
    bool text(const Value& v, Span& span) {
        if (v.kind != Value::Kind::String || v.surrogate) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(v.s.data());
        const unsigned char* const end = p + v.s.size();
        std::u32string& chars = out_.chars;
        const size_t start = chars.size();
        char32_t piece[256];
        while (p < end) {
            char32_t* out = piece;
            for (; p < end && out < piece + 256; ++out) {
                const unsigned char c = *p;
                if (c < 0x80) {
                    *out = c;
                    p += 1;
                } else if (c >= 0xE0 && c < 0xF0) {   // most of a Japanese text
                    *out = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
                    p += 3;
                } else if (c < 0xE0) {
                    *out = (char32_t(c & 0x1F) << 6) | char32_t(p[1] & 0x3F);
                    p += 2;
                } else {
                    *out = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                           char32_t(p[3] & 0x3F);
                    p += 4;
                }
            }
            chars.append(piece, static_cast<size_t>(out - piece));
        }
        span.off = static_cast<uint32_t>(start);
        span.len = static_cast<uint32_t>(chars.size() - start);
        span.set = true;
        return true;
    }

    // A string or null.
    bool optional_text(const Value& v, Span& span) {
        if (v.kind == Value::Kind::Null) {
            span = Span();
            return true;
        }
        return text(v, span);
    }

    bool entry(const Value& element, Entry& e) {
        if (element.kind == Value::Kind::String) {
            e.bare = true;
            return text(element, e.text);
        }
        if (element.kind != Value::Kind::Object) return false;
        for (size_t k = 0; k < element.keys.size(); ++k) {
            const std::string_view key(element.keys[k]);
            const Value& v = element.items[k];
            bool ok;
            if (key == "text"sv) ok = text(v, e.text);
            else if (key == "initial"sv) ok = optional_text(v, e.initial);
            else if (key == "vowel"sv) ok = optional_text(v, e.vowel);
            else if (key == "last_vowel"sv) ok = optional_text(v, e.last_vowel);
            else if (key == "star"sv) {
                ok = v.kind == Value::Kind::Int;
                e.star = v.i;
            } else {
                // Only a key other than the known ones can hold a lone surrogate.
                ok = !holds_surrogate_bytes(element.keys[k]) && !holds_surrogate_escape(v);
            }
            if (!ok) return false;
        }
        // Entries without a text are rare and have their own failure when
        // picked: the interpreter's objects carry that exactly.
        return e.text.set;
    }
};


}  // namespace

Library read_entries(py::handle path, LibraryCache* cache) {
    namespace lib = common::library;
    Library read;
    read.items = py::list();
    std::optional<std::string> name = common::text_fspath(path);
    if (cache && cache->entries && name && cache->path == *name && cache->lines->unchanged(path)) {
        read.items = py::object();
        read.entries = cache->entries;
        return read;
    }
    // The cache's buffers are filled again rather than given back and taken
    // anew: for a large library that is much of the cost of a read.
    // The engine keeps its lines here, not as the reader's text of the file:
    // they go with the engine.
    lib::ReadDetails found;
    found.remember = false;
    // Nor are they ever written: the checks only a write needs are spared.
    found.written_form = false;
    Entries reuse;
    if (cache) {
        if (cache->entries && cache->entries.use_count() == 1) reuse = std::move(*cache->entries);
        found.previous = std::move(cache->lines);
        *cache = LibraryCache{};
    }
    EntryBuilder build(std::move(reuse));
    std::shared_ptr<const lib::Lines> lines;
    try {
        // The one reader of every window (common/library.hpp), its rule
        // included: a missing file and one of nothing but JSON's white space
        // are an empty library.
        lines = lib::read_shared_lines(
            path,
            [&build](size_t i, const Value& element) {
                if (i == 0) build.restart();
                build.add(element);
            },
            &found);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        read.error = py::str(common::error_text(e.value()));
        return read;
    }
    if (found.not_an_array) {
        read.error = py::str("JSONの配列ではありません");
        return read;
    }
    if (found.loaded) {
        read.items = std::move(*found.loaded);
        return read;
    }
    if (lines->size() == 0) return read;
    if (build.ok() && lines->holds_file_text()) {
        auto entries = std::make_shared<Entries>(build.take());
        read.items = py::object();
        read.entries = entries;
        if (cache && name) *cache = LibraryCache{*name, lines, entries};
        return read;
    }
    read.items = lines->to_py();
    return read;
}

}  // namespace engine
