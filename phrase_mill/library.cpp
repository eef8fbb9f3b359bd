// Reading the line library file. A well-formed library (an array of entry
// objects and strings) is parsed here straight into C++ entries, so that a
// generation does not build a Python object for every entry; anything this
// reader does not take on is left to the interpreter's json.load, which then
// decides exactly as it always would.
#include "core.hpp"

#include "common/files.hpp"
#include "common/json.hpp"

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

// The engine's entries read with the library file's JSON scanner: texts go
// straight into the one store of code points.
class Reader : common::json::Scanner {
public:
    // `reuse`: entries whose buffers are filled again (their contents go).
    Reader(const std::string& s, Entries reuse) : Scanner(s), out_(std::move(reuse)) {
        out_.chars.clear();
        out_.list.clear();
        // Both grow when the library needs more: a formatted entry takes
        // some 150 bytes of the file.
        out_.chars.reserve(s.size() / 4);
        out_.list.reserve(s.size() / 128);
    }

    std::optional<Entries> library() {
        ws();
        if (!eat('[')) return std::nullopt;
        ws();
        if (!eat(']')) {
            for (;;) {
                ws();
                Entry e;
                if (peek() == '"') {
                    e.bare = true;
                    if (!text(&e.text)) return std::nullopt;
                } else if (!entry(e)) {
                    return std::nullopt;
                }
                out_.list.push_back(e);
                ws();
                if (eat(',')) continue;
                if (eat(']')) break;
                return std::nullopt;
            }
        }
        ws();
        if (!at_end()) return std::nullopt;
        return std::move(out_);
    }

private:
    Entries out_;
    std::string scratch_;

    // A string, its code points appended to the store when `span` is given.
    // Lone surrogate escapes are left to the interpreter.
    bool text(Span* span) {
        scratch_.clear();
        bool surrogate = false;
        if (!string(scratch_, surrogate) || surrogate) return false;
        if (!span) return true;
        std::u32string& chars = out_.chars;
        size_t start = chars.size();
        // Valid UTF-8: the scanner checked every sequence. One code point
        // for each byte that does not continue a sequence.
        size_t count = 0;
        for (char b : scratch_) count += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
        chars.resize(start + count);
        char32_t* out = chars.data() + start;
        for (size_t i = 0; i < scratch_.size();) {
            unsigned char c = static_cast<unsigned char>(scratch_[i]);
            int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
            char32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
            for (int k = 1; k <= n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(scratch_[i + static_cast<size_t>(k)]) & 0x3F);
            *out++ = cp;
            i += static_cast<size_t>(n) + 1;
        }
        span->off = static_cast<uint32_t>(start);
        span->len = static_cast<uint32_t>(chars.size() - start);
        span->set = true;
        return true;
    }

    // Any other value, checked and dropped.
    bool skip() {
        common::json::Value dropped;
        return value(dropped, 1) && !holds_surrogate_escape(dropped);
    }
    static bool holds_surrogate_escape(const common::json::Value& v) {
        if (v.surrogate) return true;
        for (const common::json::Value& item : v.items)
            if (holds_surrogate_escape(item)) return true;
        return false;
    }

    // A string or null; anything else is left to the interpreter.
    bool optional_text(Span& out) {
        if (peek() == 'n') {
            out = Span();
            return literal("null");
        }
        return text(&out);
    }

    bool entry(Entry& e) {
        if (!eat('{')) return false;
        ws();
        if (!eat('}')) {
            for (;;) {
                ws();
                std::string key;
                bool surrogate = false;
                if (!string(key, surrogate) || surrogate) return false;
                // Compared as views: lengths first, no strlen per key.
                const std::string_view k(key);
                Span* field = k == "text"sv ? &e.text
                              : k == "initial"sv ? &e.initial
                              : k == "vowel"sv ? &e.vowel
                              : k == "last_vowel"sv ? &e.last_vowel
                                                    : nullptr;
                bool is_star = k == "star"sv;
                ws();
                if (!eat(':')) return false;
                ws();
                bool ok;
                if (field == &e.text) ok = text(field);
                else if (field) ok = optional_text(*field);
                else if (is_star) ok = integer(e.star);
                else ok = skip();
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

bool file_name(py::handle path, std::string& name) {
    try {
        py::object p = py::module_::import("os").attr("fspath")(path);
        if (!PyUnicode_Check(p.ptr())) return false;
        name = p.cast<std::string>();
    } catch (py::error_already_set&) {
        return false;
    } catch (py::cast_error&) {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Entries> parse_library(const std::string& bytes, Entries reuse) {
    return Reader(bytes, std::move(reuse)).library();
}

Library read_library(py::handle path, LibraryCache* cache) {
    Library lib;
    lib.items = py::list();
    std::string name, bytes;
    const bool named = file_name(path, name);
    if (named && cache && cache->entries && cache->path == name && common::json::file_holds(name, cache->bytes)) {
        lib.items = py::object();
        lib.entries = cache->entries;
        return lib;
    }
    // The cache's buffers are filled again rather than given back and taken
    // anew: for a large library that is much of the cost of a read.
    Entries reuse;
    if (cache) {
        bytes = std::move(cache->bytes);
        if (cache->entries && cache->entries.use_count() == 1) reuse = std::move(*cache->entries);
        *cache = LibraryCache{};
    }
    if (named && common::json::read_file(name, bytes)) {
        // The one rule of every library reader (common/files.hpp): only
        // JSON's white space is blank.
        if (common::json_blank(bytes)) return lib;
        if (auto entries = parse_library(bytes, std::move(reuse))) {
            auto read = std::make_shared<Entries>(std::move(*entries));
            lib.items = py::object();
            lib.entries = read;
            if (cache) *cache = LibraryCache{name, std::move(bytes), read};
            return lib;
        }
    }
    try {
        std::optional<py::object> value = common::json_load_document(path);
        if (!value)
            lib.items = py::list();
        else if (PyList_Check(value->ptr()))
            lib.items = *value;
        else
            lib.error = py::str("JSONの配列ではありません");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (!e.matches(PyExc_FileNotFoundError)) lib.error = py::str(e.value());
    }
    return lib;
}

}  // namespace engine
