#include "common/library.hpp"

#include "common/files.hpp"
#include "common/library_news.hpp"
#include "common/json.hpp"
#include "common/tk.hpp"

#include <Python.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_set>

namespace common::library {

namespace {
const char* const kNotAnArray = "texts.json の形式が正しくありません（配列ではありません）";
}

const char* const kEntryGoneMessage = "対象のセリフがファイルに見つかりませんでした（他の画面で変更された可能性があります）。";

Change Change::set_field(Py_ssize_t index, py::handle entry, const char* field, py::handle value) {
    Change c(Kind::SetField);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    c.field = py::str(field);
    c.value = py::reinterpret_borrow<py::object>(value);
    return c;
}

Change Change::replace(Py_ssize_t index, py::handle entry, py::handle value) {
    Change c(Kind::Replace);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    c.value = py::reinterpret_borrow<py::object>(value);
    return c;
}

Change Change::remove(Py_ssize_t index, py::handle entry) {
    Change c(Kind::Delete);
    c.index = index;
    c.entry = py::reinterpret_borrow<py::object>(entry);
    return c;
}

Change Change::rate(Py_ssize_t index, py::handle entry, py::handle star) {
    Change c = set_field(index, entry, "star", star);
    c.match_without_field = true;
    return c;
}

Change Change::append(py::handle entries) {
    Change c(Kind::Append);
    c.entries = py::list(py::reinterpret_borrow<py::object>(entries));
    return c;
}

Change Change::append_new(py::handle entries) {
    Change c = append(entries);
    c.kind = Kind::AppendNew;
    return c;
}

std::optional<py::str> entry_text(py::handle element) {
    if (PyUnicode_Check(element.ptr())) return py::reinterpret_borrow<py::str>(element);
    if (!PyDict_Check(element.ptr())) return std::nullopt;
    PyObject* text = PyDict_GetItemString(element.ptr(), "text");  // borrowed
    if (!text || !PyUnicode_Check(text)) return std::nullopt;
    return py::reinterpret_borrow<py::str>(text);
}

namespace {
// The rating a "star" value gives (see entry_star).
long long star_value(PyObject* star) {
    if (star == Py_None) return 3;
    // Nearly every entry holds a plain whole number, which int() gives back
    // unchanged (a bool as 0 or 1): read it without calling int().
    // A whole number beyond 64 bits is still above 5 or below 0: it is held
    // to the nearest 64-bit number, which every window compares and clamps
    // the same way.
    auto saturated = [](PyObject* whole) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(whole, &overflow);
        if (overflow) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        return v;
    };
    if (PyLong_CheckExact(star) || PyBool_Check(star)) return saturated(star);
    // Held while int() runs, which may call code that changes the entry.
    py::object held = py::reinterpret_borrow<py::object>(star);
    py::object whole;
    try {
        whole = py_int(held);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError) || e.matches(PyExc_OverflowError)) return 3;
        throw;
    }
    return saturated(whole.ptr());
}
}  // namespace

long long entry_star(py::handle element) {
    static PyObject* const kStar = PyUnicode_InternFromString("star");
    if (!PyDict_Check(element.ptr())) return 3;
    PyObject* star = PyDict_GetItemWithError(element.ptr(), kStar);  // borrowed
    if (!star) {
        // A key whose comparison fails counts as missing, as one odd entry
        // must not stop a window.
        PyErr_Clear();
        return 3;
    }
    return star_value(star);
}

std::optional<py::str> entry_text(const json::Value& element) {
    using K = json::Value::Kind;
    if (element.kind == K::String) return json::to_py(element).cast<py::str>();
    if (element.kind == K::Python) return entry_text(element.py);
    if (element.kind != K::Object) return std::nullopt;
    const json::Value* text = element.get("text");
    if (!text || (text->kind != K::String && text->kind != K::Python)) return std::nullopt;
    if (text->kind == K::Python) return entry_text(text->py);
    return json::to_py(*text).cast<py::str>();
}

long long entry_star(const json::Value& element) {
    using K = json::Value::Kind;
    if (element.kind == K::Python) return entry_star(element.py);
    if (element.kind != K::Object) return 3;
    const json::Value* star = element.get("star");
    if (!star) return 3;
    switch (star->kind) {
        case K::Int: return star->i;
        case K::True: return 1;
        case K::False: return 0;
        case K::Null: case K::Array: case K::Object: return 3;
        // Text and odd numbers as int() takes them.
        case K::String: return star_value(json::to_py(*star).ptr());
        case K::Python: return star_value(star->py.ptr());
    }
    return 3;
}

namespace {
// The library as json.load reads it, or nothing when its top level is no
// array. A file holding only JSON's white space is an empty library, as for
// the engine (json_load_document); it holds no line that a rewrite could
// lose. A missing file is an empty library.
std::optional<py::list> read_document(py::handle path) {
    std::optional<py::object> data;
    try {
        data = json_load_document(path);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_FileNotFoundError)) throw;
    }
    if (!data) return py::list();
    if (!PyList_CheckExact(data->ptr())) return std::nullopt;
    return py::reinterpret_steal<py::list>(data->release());
}

}  // namespace

py::list read(py::handle path) {
    std::optional<py::list> data = read_document(path);
    if (!data) raise_value_error(kNotAnArray);
    return *data;
}

namespace {

using json::Value;

bool holds_python(const Value& v) {
    if (v.kind == Value::Kind::Python) return true;
    for (const Value& item : v.items)
        if (holds_python(item)) return true;
    return false;
}

Value empty_array() {
    Value v;
    v.kind = Value::Kind::Array;
    return v;
}

}  // namespace

namespace {
// The Watch put on the `sys` module (library.hpp), as last looked up with the
// interpreter lock held; null while none is there.
std::atomic<const Watch*> g_watch{nullptr};
const Watch* current_watch() {
    if (!PyGILState_Check()) return g_watch.load();
    PyObject* held = PySys_GetObject(kWatchName);  // borrowed; no error when missing
    const Watch* watch =
        held && PyCapsule_IsValid(held, kWatchName) ? static_cast<const Watch*>(PyCapsule_GetPointer(held, kWatchName))
                                                    : nullptr;
    g_watch.store(watch);
    return watch;
}
// Frees a whole text of the library and tells the watch it is gone (no
// interpreter lock needed). The path is changed when the buffer is taken
// again for another file's text.
struct WatchedText {
    const Watch* watch;
    std::string path;
    void operator()(std::string* text) const {
        delete text;
        watch->text_let_go(path.c_str());
    }
};
// A buffer for a whole text of the library at `path`, told to the watch
// while it lives. `spare`, when given, is a text nobody holds any more, taken
// again (for a large library, fresh memory costs much of a read). A worker
// thread never looks the watch up (it never waits for the interpreter lock,
// which the thread joining it may hold): it takes the one last looked up.
std::shared_ptr<std::string> new_text(const std::string& path, std::shared_ptr<std::string> spare = nullptr) {
    if (spare) {
        // Its bytes stay: the read writes over them (json::read_file).
        if (WatchedText* watched = std::get_deleter<WatchedText>(spare)) {
            watched->watch->text_let_go(watched->path.c_str());
            watched->path = path;
            watched->watch->text_taken(path.c_str());
        }
        return spare;
    }
    const Watch* watch = current_watch();
    if (!watch) return std::make_shared<std::string>();
    watch->text_taken(path.c_str());
    return std::shared_ptr<std::string>(new std::string(), WatchedText{watch, path});
}
}  // namespace

// The reader and the writer of Lines.
class LinesEditor {
public:
    // The library file last read or written: a read that finds exactly its
    // text again takes these very lines instead of parsing it (the lock and
    // the read at write time stay; only the parse is saved). The same lines
    // the windows share (library_news.hpp), not a copy; lines found stale
    // are let go before the file is read again. Plain lines only: nothing
    // here holds a Python object.
    class Recent {
    public:
        // The lines kept for `path` when the file holds their text now.
        // Lines of another file or found stale are let go; when nothing else
        // held them their text is handed to `spare`, to be read into again.
        static std::shared_ptr<const Lines> find(const std::string& path, std::shared_ptr<std::string>& spare) {
            std::lock_guard<std::mutex> hold(get().mutex);
            Recent& r = get();
            if (!r.lines) return nullptr;
            if (r.path == path && json::file_holds(path, *r.lines->source_)) return r.lines;
            spare = text_left(std::move(r.lines));
            return nullptr;
        }
        // The text of lines let go, when nothing else holds them or it.
        static std::shared_ptr<std::string> text_left(std::shared_ptr<const Lines> lines) {
            std::shared_ptr<const std::string> text;
            if (lines.use_count() == 1) text = lines->source_;
            lines.reset();
            // Made by new_text, so not const in truth.
            if (text && text.use_count() == 1) return std::const_pointer_cast<std::string>(text);
            return nullptr;
        }
        static void keep(const std::string& path, std::shared_ptr<const Lines> lines) {
            std::lock_guard<std::mutex> hold(get().mutex);
            Recent& r = get();
            if (!lines->source_ || !lines->odd_.empty()) {
                r.lines.reset();
                return;
            }
            r.path = path;
            r.lines = std::move(lines);
        }

    private:
        static Recent& get() {
            static Recent* recent = new Recent();   // never destroyed: used until the process ends
            return *recent;
        }
        std::mutex mutex;
        std::string path;
        std::shared_ptr<const Lines> lines;
    };

    // How read_plain() found the file.
    enum class Found { Lines, Missing, NotAnArray, ForInterpreter };

    // The file's library read in C++ alone, without the interpreter (a
    // worker thread may call it): the lines when the file is blank or an
    // array the C++ parser takes (kept as the file's text), else what stands
    // in the way and no lines.
    static std::shared_ptr<const Lines> read_plain(const std::string& path, const Visit& visit, Found& found,
                                                   ReadDetails* details = nullptr) {
        found = Found::Lines;
        // A file read before and unchanged since is not parsed again; a
        // visitor sees its elements all the same.
        std::shared_ptr<std::string> spare;
        if (std::shared_ptr<const Lines> known = Recent::find(path, spare)) {
            if (visit) known->each(visit);
            return known;
        }
        if (!spare && details && details->previous) spare = Recent::text_left(std::move(details->previous));
        auto shared = std::make_shared<Lines>();
        Lines& lines = *shared;
        auto bytes = new_text(path, std::move(spare));
        bool missing = false;
        if (!json::read_file(path, *bytes, &missing)) {
            found = missing ? Found::Missing : Found::ForInterpreter;
            return nullptr;
        }
        // The one rule of every library reader (files.hpp): only JSON's
        // white space is blank.
        if (json_blank(*bytes)) return shared;
        if (const Watch* watch = current_watch()) watch->parsed();
        std::vector<json::Scanner::Element> elements;
        // Room for the elements at once: a formatted entry takes some 150
        // bytes of the file.
        elements.reserve(bytes->size() / 128);
        size_t visited = 0;
        const std::function<void(const Value&)> each = [&](const Value& v) { visit(visited++, v); };
        std::optional<bool> array =
            json::scan_array(*bytes, elements, visit ? &each : nullptr, !details || details->written_form);
        if (!array || !*array) {
            found = array ? Found::NotAnArray : Found::ForInterpreter;
            return nullptr;
        }
        lines.items_.reserve(elements.size());
        for (const json::Scanner::Element& e : elements) {
            Lines::Item item;
            item.text = bytes->data() + e.begin;
            item.size = e.end - e.begin;
            item.as_written = e.as_written;
            lines.items_.push_back(item);
        }
        lines.source_ = bytes;
        lines.buffers_.push_back(std::move(bytes));
        if (!details || details->remember) Recent::keep(path, shared);
        return shared;
    }

    // The file's library. The C++ parser checks what it can and keeps where
    // each element stands; a file it leaves alone (floats, long integers,
    // bytes that are not UTF-8, a path that is no text, ...) is read by the
    // interpreter as read() reads it, so its errors and values are exactly
    // the interpreter's. A missing file is an empty library. A top level that
    // is no array raises read()'s ValueError. With `report` given, that and
    // a file the interpreter read give empty lines and say so there (see
    // ReadDetails, which also says whether the lines read are kept).
    // The lines are shared (with Recent and whoever read them before): copy
    // them to change them.
    static std::shared_ptr<const Lines> read(py::handle path_obj, const Visit& visit = {}, ReadDetails* report = nullptr) {
        Found found = Found::ForInterpreter;
        if (std::optional<std::string> path = text_fspath(path_obj)) {
            if (std::shared_ptr<const Lines> lines = read_plain(*path, visit, found, report)) return lines;
            if (found == Found::Missing) return std::make_shared<Lines>();
        }
        auto shared = std::make_shared<Lines>();
        std::optional<py::list> data;
        if (found != Found::NotAnArray) data = read_document(path_obj);
        if (!data) {
            if (!report) raise_value_error(kNotAnArray);
            report->not_an_array = true;
            return shared;
        }
        if (report) {
            report->loaded = std::move(data);
            return shared;
        }
        for (py::handle element : *data) {
            push_odd(*shared, json::from_py(element));
            if (visit) visit(shared->size() - 1, shared->odd_.back());
        }
        return shared;
    }

    // The element kept as a value, without a text.
    static void push_odd(Lines& lines, Value value) {
        Lines::Item item;
        item.odd = static_cast<std::int32_t>(lines.odd_.size());
        lines.odd_.push_back(std::move(value));
        lines.items_.push_back(item);
    }

    // An element as `value`: its text as the writer writes it, or the value
    // itself when the parser does not read that text back (a Python value, a
    // lone surrogate, an integer of more digits than it takes).
    static Lines::Item item_of(Lines& lines, Value value) {
        Lines::Item item;
        if (!holds_python(value)) {
            auto text = std::make_shared<std::string>();
            json::dump_to(*text, value, 1);
            Value back;
            if (json::parse_into(*text, back)) {
                item.text = text->data();
                item.size = text->size();
                item.as_written = true;
                item.buffer = static_cast<std::uint32_t>(lines.buffers_.size());
                lines.buffers_.push_back(std::move(text));
                return item;
            }
        }
        item.odd = static_cast<std::int32_t>(lines.odd_.size());
        lines.odd_.push_back(std::move(value));
        return item;
    }

    // Each change leaves the lines no longer the text they were read from.
    static void set(Lines& lines, size_t i, Value value) {
        lines.items_.at(i) = item_of(lines, std::move(value));
        lines.source_.reset();
        lines.base_kept_ = std::min(lines.base_kept_, i);
    }
    // The lines a write makes from `read` (what the file held under the lock).
    static std::shared_ptr<Lines> start_from(const Lines& read) {
        auto lines = std::make_shared<Lines>(read);
        lines->base_ = read.source_;
        lines->base_kept_ = read.source_ ? read.size() : 0;
        return lines;
    }
    static void append(Lines& lines, Value value) {
        lines.items_.push_back(item_of(lines, std::move(value)));
        lines.source_.reset();
    }
    static void erase(Lines& lines, const std::vector<bool>& deleted) {
        lines.source_.reset();
        lines.base_kept_ = std::min<size_t>(lines.base_kept_, std::find(deleted.begin(), deleted.end(), true) - deleted.begin());
        size_t keep = 0;
        for (size_t i = 0; i < lines.items_.size(); ++i)
            if (!deleted[i]) lines.items_[keep++] = lines.items_[i];
        lines.items_.resize(keep);
    }

    // The library's text, exactly json::dump of it, as pieces to write in
    // order: the texts of elements still as the writer writes them, runs of
    // neighbours in one buffer taken whole; the other elements are written
    // now, and take that text from here on.
    static constexpr std::string_view kOpen = "[\n  ", kBetween = ",\n  ", kClose = "\n]", kEmpty = "[]";
    static std::vector<std::string_view> pieces(Lines& lines) {
        if (lines.items_.empty()) return {kEmpty};
        // The elements to write: into one new buffer, their places noted
        // first, as appending may move it.
        auto fresh = std::make_shared<std::string>();
        std::vector<std::pair<size_t, size_t>> spans;   // element, its start in `fresh`
        for (size_t i = 0; i < lines.items_.size(); ++i) {
            if (lines.items_[i].as_written) continue;
            spans.emplace_back(i, fresh->size());
            json::dump_to(*fresh, lines.element(i), 1);
        }
        if (!spans.empty()) {
            const auto buffer = static_cast<std::uint32_t>(lines.buffers_.size());
            for (size_t k = 0; k < spans.size(); ++k) {
                Lines::Item& item = lines.items_[spans[k].first];
                size_t end = k + 1 < spans.size() ? spans[k + 1].second : fresh->size();
                item.text = fresh->data() + spans[k].second;
                item.size = end - spans[k].second;
                item.buffer = buffer;
                item.as_written = true;
            }
            lines.buffers_.push_back(std::move(fresh));
        }
        std::vector<std::string_view> out{kOpen};
        const Lines::Item* run = nullptr;   // the item whose text ends the last piece
        for (size_t i = 0; i < lines.items_.size(); ++i) {
            const Lines::Item& item = lines.items_[i];
            // The writer's own comma and line break between two neighbours in
            // one buffer: both go out in the same piece.
            if (run && run->buffer == item.buffer && item.text == run->text + run->size + kBetween.size() &&
                std::string_view(run->text + run->size, kBetween.size()) == kBetween) {
                std::string_view& last = out.back();
                last = std::string_view(last.data(), static_cast<size_t>(item.text + item.size - last.data()));
            } else {
                if (i) out.push_back(kBetween);
                out.emplace_back(item.text, item.size);
            }
            run = &item;
        }
        out.push_back(kClose);
        return out;
    }

    // Writes the library to `file` atomically; the lines then stand for the
    // text written, which is kept for the next read.
    static void write(const std::string& file, const std::shared_ptr<Lines>& lines) {
        const std::vector<std::string_view> parts = pieces(*lines);
        auto text = new_text(file);
        size_t size = 0;
        for (const std::string_view& part : parts) size += part.size();
        text->reserve(size);
        for (const std::string_view& part : parts) text->append(part);
        atomic_write_text(file, *text);
        take_texts_from(*lines, text);
        lines->source_ = text;
        Recent::keep(file, lines);
    }

    // Every element's text from here on is its place in `text`, the text
    // just written, and the buffers the write was put together from go: the
    // lines keep one copy of the library, not the text read plus the text
    // written. (Every element was written as its text, in order, between
    // kOpen, kBetween and kClose.)
    static void take_texts_from(Lines& lines, const std::shared_ptr<std::string>& text) {
        size_t at = kOpen.size(), end = kEmpty.size();
        for (const Lines::Item& item : lines.items_) {
            end = at + item.size + kClose.size();
            at += item.size + kBetween.size();
        }
        if (end != text->size()) return;   // not the form above: the old buffers stay
        at = kOpen.size();
        for (Lines::Item& item : lines.items_) {
            item.text = text->data() + at;
            item.buffer = 0;
            at += item.size + kBetween.size();
        }
        lines.buffers_.assign(1, text);
    }
};

const Value& Lines::at(std::size_t i, Value& scratch) const {
    const Item& item = items_.at(i);
    if (item.odd >= 0) return odd_[static_cast<size_t>(item.odd)];
    if (!json::parse_into(std::string_view(item.text, item.size), scratch))
        throw std::runtime_error("texts.json: element " + std::to_string(i + 1) + " cannot be read back");
    return scratch;
}

Value Lines::element(std::size_t i) const {
    Value scratch;
    const Value& v = at(i, scratch);
    return &v == &scratch ? std::move(scratch) : v;
}

namespace {
// Where the member `key` of an object element as the writer writes it at
// level 1 starts (just after its `"key": `): each of its own members is on a
// line of its own, four spaces in, and no line break stands inside a text, so
// that line is the member, found without reading the rest. Null when the
// element has no such member; `checked` false when the element or the key is
// not of that form (a key the writer would escape takes the long way).
const char* member_start(const char* text, std::size_t size, bool as_written, std::string_view key, bool& checked) {
    checked = as_written && size && text[0] == '{' &&
              std::none_of(key.begin(), key.end(),
                           [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    if (!checked) return nullptr;
    std::string line = "\n    \"";
    line.append(key).append("\": ");
    const std::string_view whole(text, size);
    // Most often the first member (the writer keeps the order of the keys).
    if (whole.compare(1, line.size(), line) == 0) return text + 1 + line.size();
    const size_t at = whole.find(line);
    return at == std::string_view::npos ? nullptr : text + at + line.size();
}

// The text starting at `from` (its opening quote) when it holds no escape:
// its bytes, checked when the element was read or written.
std::optional<std::string_view> unescaped_text(const char* from, const char* end) {
    if (from >= end || *from != '"') return std::nullopt;
    const auto* close = static_cast<const char*>(std::memchr(from + 1, '"', static_cast<size_t>(end - from - 1)));
    if (!close || std::memchr(from + 1, '\\', static_cast<size_t>(close - from - 1))) return std::nullopt;
    return std::string_view(from + 1, static_cast<size_t>(close - from - 1));
}
}  // namespace

std::optional<std::string_view> Lines::plain_text(std::size_t i, std::string_view key) const {
    const Item& item = items_.at(i);
    if (item.odd >= 0) return std::nullopt;
    bool checked = false;
    const char* from = member_start(item.text, item.size, item.as_written, key, checked);
    if (!from) return std::nullopt;
    return unescaped_text(from, item.text + item.size);
}

Lines::Member Lines::member(std::size_t i, std::string_view key, Value& scratch) const {
    const Item& item = items_.at(i);
    bool checked = false;
    const char* from = item.odd < 0 ? member_start(item.text, item.size, item.as_written, key, checked) : nullptr;
    if (checked) {
        if (!from) return {true, nullptr};
        const char* end = item.text + item.size;
        scratch.clear();
        if (std::optional<std::string_view> text = unescaped_text(from, end)) {
            scratch.kind = Value::Kind::String;
            scratch.s.assign(text->data(), text->size());
            return {true, &scratch};
        }
        json::Scanner in(from, end);
        if (in.value(scratch, 1)) return {true, &scratch};
    }
    const Value& v = at(i, scratch);
    if (v.kind != Value::Kind::Object) return {false, &v};
    return {true, v.get(key)};
}

Value Lines::tree() const {
    Value all = empty_array();
    all.items.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) all.items.push_back(element(i));
    return all;
}

py::list Lines::to_py() const {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(items_.size()));
    if (!list) throw py::error_already_set();
    py::list held = py::reinterpret_steal<py::list>(list);
    json::PyMaker make;
    each([&](size_t i, const Value& v) { PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), make(v).release().ptr()); });
    return held;
}

void Lines::set(std::size_t i, Value value) { LinesEditor::set(*this, i, std::move(value)); }

bool Lines::same_text(std::size_t i, const Lines& other, std::size_t j) const {
    const Item& a = items_.at(i);
    const Item& b = other.items_.at(j);
    if (a.odd >= 0 || b.odd >= 0 || a.size != b.size) return false;
    return a.text == b.text || std::memcmp(a.text, b.text, a.size) == 0;
}

std::size_t Lines::known_same_start(const Lines& other) const {
    // `other` still stands for its text (source_), and the text is the very
    // one the write started from: the same owner, never a text made later
    // at the same address, as `other` keeps it alive.
    if (!base_kept_ || !other.source_ || base_.owner_before(other.source_) || other.source_.owner_before(base_))
        return 0;
    return std::min({base_kept_, items_.size(), other.items_.size()});
}

bool Lines::unchanged(py::handle path) const { return source_ && unchanged(fspath(path)); }

bool Lines::unchanged(const std::string& path) const { return source_ && json::file_holds(path, *source_); }

std::shared_ptr<Lines> read_lines(py::handle path, const Visit& visit) {
    return std::make_shared<Lines>(*LinesEditor::read(path, visit));
}

std::shared_ptr<const Lines> read_shared_lines(py::handle path, const Visit& visit, ReadDetails* details) {
    return LinesEditor::read(path, visit, details);
}

std::shared_ptr<const Lines> read_without_interpreter(const std::string& path, const Visit& visit) {
    LinesEditor::Found found;
    return LinesEditor::read_plain(path, visit, found);
}

namespace {
// `v` without the key `field`, when it is an object (a plain one or a dict
// kept as a Python value); anything else as it is.
Value without_field(const Value& v, const std::string& field) {
    if (v.kind == Value::Kind::Object) {
        Value copy = v;
        for (size_t k = 0; k < copy.keys.size(); ++k)
            if (copy.keys[k] == field) {
                copy.keys.erase(copy.keys.begin() + static_cast<std::ptrdiff_t>(k));
                copy.items.erase(copy.items.begin() + static_cast<std::ptrdiff_t>(k));
                break;
            }
        return copy;
    }
    if (v.kind == Value::Kind::Python && PyDict_Check(v.py.ptr())) {
        py::dict copy = py::reinterpret_steal<py::dict>(PyDict_Copy(v.py.ptr()));
        if (!copy) throw py::error_already_set();
        if (PyDict_DelItemString(copy.ptr(), field.c_str()) < 0) PyErr_Clear();
        return json::from_py(copy);
    }
    return v;
}

// Whether the element is the change's entry: equal to it, or for a change
// matched without its field, equal once that field is left out of both.
struct EntryMatch {
    const Value& entry;
    std::optional<std::string> ignored;   // the field left out
    Value bare;                           // entry without it

    EntryMatch(const Value& e, const Change& c) : entry(e) {
        if (!c.match_without_field) return;
        ignored = json::from_py(c.field).s;
        bare = without_field(e, *ignored);
    }
    bool operator()(const Value& element) const {
        if (!ignored) return json::equal(element, entry);
        // The whole element first: nearly always it is the entry as seen.
        return json::equal(element, entry) || json::equal(without_field(element, *ignored), bare);
    }
};

// Where the entry of a change stands in `lib`, or -1: its old position when
// the element there matches, else the first match not yet claimed.
Py_ssize_t locate(const Lines& lib, Py_ssize_t index, const EntryMatch& matches, const std::vector<bool>& claimed) {
    Py_ssize_t n = static_cast<Py_ssize_t>(lib.size());
    Value scratch;
    if (index >= 0 && index < n && !claimed[static_cast<size_t>(index)] &&
        matches(lib.at(static_cast<size_t>(index), scratch)))
        return index;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!claimed[static_cast<size_t>(i)] && matches(lib.at(static_cast<size_t>(i), scratch))) return i;
    return -1;
}
// The text of an element as UTF-8 (a lone surrogate in its three-byte
// form, as the parser keeps it), for comparing texts without a Python
// string per element; nothing for an element without a text.
std::optional<std::string> text_key(const Value& element) {
    using K = Value::Kind;
    const Value* text = &element;
    if (element.kind == K::Object) text = element.get("text");
    if (text && text->kind == K::String) return text->s;
    if (element.kind != K::Python && (!text || text->kind != K::Python)) return std::nullopt;
    std::optional<py::str> t = entry_text(json::to_py(element));
    if (!t) return std::nullopt;
    PyObject* bytes = PyUnicode_AsEncodedString(t->ptr(), "utf-8", "surrogatepass");
    if (!bytes) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

// text_key of the element a member was read from (Lines::member of "text").
std::optional<std::string> text_key(const Lines::Member& m) {
    if (!m.value) return std::nullopt;
    if (!m.object || m.value->kind == Value::Kind::String) return text_key(*m.value);
    if (m.value->kind != Value::Kind::Python || !PyUnicode_Check(m.value->py.ptr())) return std::nullopt;
    PyObject* bytes = PyUnicode_AsEncodedString(m.value->py.ptr(), "utf-8", "surrogatepass");
    if (!bytes) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(bytes).cast<std::string>();
}

// The appended elements go at the end, in change order; those of an
// AppendNew change whose text `lib` already holds are left out and noted.
void append_all(Lines& lib, const std::vector<Change>& changes, std::vector<std::vector<Value>>& appended,
                std::vector<std::pair<Py_ssize_t, Py_ssize_t>>& skipped) {
    std::unordered_set<std::string> present;
    bool known = false;
    for (size_t k = 0; k < changes.size(); ++k) {
        const bool only_new = changes[k].kind == Change::Kind::AppendNew;
        if (only_new && !known) {
            // Only the texts appended from here on are ever looked up: the
            // library is searched for those alone, each element's text read
            // without parsing the rest of it.
            std::unordered_set<std::string> wanted;
            for (size_t later = k; later < changes.size(); ++later)
                for (const Value& e : appended[later])
                    if (std::optional<std::string> t = text_key(e)) wanted.insert(std::move(*t));
            // Nearly every element's text is found where the lines keep it
            // and compared there, without a copy.
            const std::unordered_set<std::string_view> wanted_bytes(wanted.begin(), wanted.end());
            Value scratch;
            for (size_t i = 0; i < lib.size() && present.size() < wanted.size(); ++i) {
                if (std::optional<std::string_view> t = lib.plain_text(i, "text")) {
                    if (wanted_bytes.count(*t)) present.emplace(*t);
                    continue;
                }
                const Lines::Member m = lib.member(i, "text", scratch);
                if (m.value && m.value->kind == Value::Kind::String) {
                    if (wanted.count(m.value->s)) present.insert(m.value->s);
                } else if (std::optional<std::string> t = text_key(m)) {
                    if (wanted.count(*t)) present.insert(std::move(*t));
                }
            }
            known = true;
        }
        for (size_t j = 0; j < appended[k].size(); ++j) {
            Value& e = appended[k][j];
            if (known) {
                std::optional<std::string> t = text_key(e);
                if (t && !present.insert(std::move(*t)).second && only_new) {
                    skipped.emplace_back(static_cast<Py_ssize_t>(k), static_cast<Py_ssize_t>(j));
                    continue;
                }
            }
            LinesEditor::append(lib, std::move(e));
        }
    }
}
}  // namespace

Outcome apply(py::handle path, const std::vector<Change>& changes, Result result,
              const std::shared_ptr<const Lines>& expected) {
    // The window's side of each change, as plain data, before the file is read.
    std::vector<Value> entries(changes.size()), values(changes.size());
    std::vector<std::vector<Value>> appended(changes.size());
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& c = changes[k];
        if (c.kind == Change::Kind::Append || c.kind == Change::Kind::AppendNew) {
            for (py::handle e : c.entries) appended[k].push_back(json::from_py(e));
            continue;
        }
        entries[k] = json::from_py(c.entry);
        if (c.value) values[k] = json::from_py(c.value);
    }
    const std::string file = fspath(path);
    Outcome out{Status::Written, py::list(), nullptr, {}, {}};

    // ---- From the read at write time to the rename: one span under the
    // file's lock, so another copy of the application writing meanwhile
    // loses neither its change nor this one.
    FileLock lock(path);
    std::shared_ptr<const Lines> now;
    if (expected) {
        if (!expected->unchanged(path)) {
            out.status = Status::Changed;
            return out;
        }
        now = expected;
    } else {
        now = LinesEditor::read(path);
    }
    auto lib = LinesEditor::start_from(*now);
    const size_t n = lib->size();
    std::vector<bool> claimed(n, false);
    std::vector<Py_ssize_t> found(changes.size(), -1);
    for (size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].kind == Change::Kind::Append || changes[k].kind == Change::Kind::AppendNew) continue;
        Py_ssize_t at = locate(*lib, changes[k].index, EntryMatch(entries[k], changes[k]), claimed);
        if (at < 0) {
            out.missing.push_back(static_cast<Py_ssize_t>(k));
            continue;
        }
        claimed[static_cast<size_t>(at)] = true;
        found[k] = at;
    }
    if (!out.missing.empty()) {
        out.status = Status::EntryGone;
        return out;
    }
    std::vector<bool> deleted(n, false);
    bool any_deleted = false;
    for (size_t k = 0; k < changes.size(); ++k) {
        const Change& c = changes[k];
        const auto at = static_cast<size_t>(found[k]);
        switch (c.kind) {
            case Change::Kind::SetField: {
                Value element = lib->element(at);
                if (element.kind != Value::Kind::Object)
                    raise_value_error("この要素には項目を設定できません（オブジェクトではありません）");
                element.set(json::from_py(c.field).s, std::move(values[k]));
                LinesEditor::set(*lib, at, std::move(element));
                break;
            }
            case Change::Kind::Replace:
                LinesEditor::set(*lib, at, std::move(values[k]));
                break;
            case Change::Kind::Delete:
                deleted[at] = true;
                any_deleted = true;
                break;
            case Change::Kind::Append:
            case Change::Kind::AppendNew:
                break;
        }
    }
    if (any_deleted) LinesEditor::erase(*lib, deleted);
    append_all(*lib, changes, appended, out.skipped);
    LinesEditor::write(file, lib);
    // ---- end of the span.

    out.written = lib;
    if (result == Result::Python) out.library = lib->to_py();
    return out;
}

std::optional<Outcome> apply_reporting(py::handle parent, py::handle path, const std::vector<Change>& changes,
                                       const std::string& error_prefix, const std::function<std::string()>& on_gone,
                                       Result result, const std::shared_ptr<const Lines>& expected) {
    std::optional<Outcome> out;
    if (!tk::run_reporting(parent, error_prefix, [&] {
            tk::BusyCursor busy(parent, tk::slow_file(path));
            out = apply(path, changes, result, expected);
        }))
        return std::nullopt;
    if (out->status == Status::Changed) return out;
    if (out->status == Status::EntryGone) {
        // The window catches up first, so the box can say what it did.
        const std::string done = on_gone ? on_gone() : "もう一度お試しください。";
        tk::show_error("エラー", kEntryGoneMessage + done, parent);
        return std::nullopt;
    }
    announce(parent, path, out->written);
    return out;
}

void remember_written(const std::string& path, std::shared_ptr<const Lines> written) {
    if (written && written->source_) LinesEditor::Recent::keep(path, std::move(written));
}

}  // namespace common::library
