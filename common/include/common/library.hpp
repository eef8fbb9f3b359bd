// The one writer of the line library (texts.json). Every window that changes
// the library goes through it: it reads the file as it is at write time,
// applies just this window's changes and rewrites the file atomically in the
// library's own form (json.dump(..., ensure_ascii=False, indent=2)). A line
// another window added after this one read the file is never lost.
//
// A change names its entry the way the window last saw it: the position in
// the window's copy and the element itself. In the file as read now, the
// entry is the element at that position when it is equal (Python ==) to the
// window's one, else the first equal element not claimed by another change of
// the same write. An entry found nowhere makes the whole write "gone":
// nothing is written.
#pragma once

#include "common/json.hpp"
#include "common/py.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common::library {

struct Change {
    enum class Kind { SetField, Replace, Delete, Append, AppendNew };
    explicit Change(Kind k) : kind(k) {}
    Kind kind;
    Py_ssize_t index = -1;    // position in the caller's copy (SetField, Replace, Delete)
    py::object entry;         // the element as the caller's copy holds it
    py::object field;         // SetField: the key to set
    py::object value;         // SetField: the new value; Replace: the new element
    py::list entries;         // Append, AppendNew: the new elements, added at the end
    // SetField: the entry is found by everything but `field` (see rate()).
    bool match_without_field = false;

    // entry[field] = value on an object entry (a bare string cannot take a field).
    static Change set_field(Py_ssize_t index, py::handle entry, const char* field, py::handle value);
    // The element is replaced by `value` as a whole.
    static Change replace(Py_ssize_t index, py::handle entry, py::handle value);
    static Change remove(Py_ssize_t index, py::handle entry);
    static Change append(py::handle entries);
    // Append unless the text is there: an element whose text (entry_text)
    // the library holds at write time, or an element before it in this
    // write adds, is left out and named in Outcome::skipped. The check is
    // made on the file as read under the lock, so two copies adding one
    // line at once add it once. An element without a text is appended.
    static Change append_new(py::handle entries);
    // A new rating: entry["star"] = star. The user's intent for that line,
    // whatever rating it has now: the entry is found by its text and the
    // rest of its fields, its present "star" (or none) left out of the match,
    // so a rating changed elsewhere meanwhile is simply replaced.
    static Change rate(Py_ssize_t index, py::handle entry, py::handle star);
};

// A library as plain data, kept as the text of each element and parsed
// element by element when asked for, so reading or writing a library of
// 100,000 lines makes no value per line. Element i is what json.load of the
// file gives at i. A copy is cheap (the texts are shared); values holding
// Python objects (an element the parser leaves to the interpreter) make
// copying and dropping a Lines need the interpreter lock.
class Lines {
public:
    std::size_t size() const { return items_.size(); }
    // Element i as plain data.
    json::Value element(std::size_t i) const;
    // Element i: parsed into `scratch`, or the value itself for an element
    // kept as a value; valid until `scratch` is used again.
    const json::Value& at(std::size_t i, json::Value& scratch) const;
    // fn(i, element) for every element in order, each parsed into one reused
    // value (see at()).
    template <class F>
    void each(F&& fn) const {
        json::Value scratch;
        for (std::size_t i = 0; i < items_.size(); ++i) fn(i, at(i, scratch));
    }
    // Element i's member `key`, for a reader that needs one member of every
    // element: `object` says whether element i is an object; `value` is its
    // member (null when it has none), or element i itself when it is no
    // object. Valid until `scratch` is used again. An element whose text is
    // as the writer writes it has only that member read, not the whole
    // element; the result is the same as from at().
    struct Member {
        bool object = false;
        const json::Value* value = nullptr;
    };
    Member member(std::size_t i, std::string_view key, json::Value& scratch) const;
    // Element i's member `key` when it is a text the writer writes without
    // an escape (nearly every line's "text"): its UTF-8 bytes where the lines
    // keep them, no copy made, valid while the lines live; the same bytes as
    // member() gives. Nothing for any other element (not an object, odd, not
    // as the writer writes it, no such member, a text with an escape, a
    // value that is no text): ask member() then.
    std::optional<std::string_view> plain_text(std::size_t i, std::string_view key) const;
    // The whole library as one array value.
    json::Value tree() const;
    // The library as json.load reads it.
    py::list to_py() const;
    // Element i becomes `value` (a window's copy following its write).
    // Raises what json.dumps raises for a value it cannot write.
    void set(std::size_t i, json::Value value);
    // Whether the file at `path` still holds exactly the text these lines
    // were read from (false for lines not read from a file's text).
    bool unchanged(py::handle path) const;
    // The same for a path as the C++ readers open it (text_fspath).
    bool unchanged(const std::string& path) const;
    // Whether these lines are a file's text as the C++ parser read it or the
    // writer wrote it (not values the interpreter read, not changed since).
    bool holds_file_text() const { return source_ != nullptr; }
    // Whether element i is kept as exactly the text of element j of `other`
    // (and so is the same element); false for elements kept as values.
    bool same_text(std::size_t i, const Lines& other, std::size_t j) const;
    // How many elements at the start these lines are known to hold as
    // `other` holds them, without comparing a text: when they were written
    // from lines read from the very text `other` stands for, the elements
    // before the first one the write changed or removed; 0 when that is not
    // known.
    std::size_t known_same_start(const Lines& other) const;

private:
    friend class LinesEditor;   // the reader and the writer (library.cpp)
    friend void remember_written(const std::string& path, std::shared_ptr<const Lines> written);
    std::shared_ptr<const std::string> source_;   // the text read, when read by the C++ parser
    struct Item {   // 24 bytes: a library holds a million of them
        const char* text = nullptr;
        std::uint32_t size = 0;
        std::int32_t odd = -1;      // >= 0: the element is odd_[odd] (no text, or a text kept only for writing)
        std::uint32_t buffer = 0;   // the text's buffer in buffers_
        bool as_written = false;    // the text is what the writer writes for the element at level 1
    };
    std::vector<std::shared_ptr<const std::string>> buffers_;
    std::vector<Item> items_;
    std::vector<json::Value> odd_;
    // The text the lines a write started from were read from (held weakly:
    // only to know it again), and how many elements at the start are still
    // as they stand there.
    std::weak_ptr<const std::string> base_;
    std::size_t base_kept_ = 0;
};

// Changed: the file no longer held the lines the caller expected (apply's
// `expected`); nothing was read further or written.
enum class Status { Written, EntryGone, Changed };

// What apply() hands back of the library it wrote: only the plain data (the
// windows rebuild their rows from it without a Python object per entry), or
// also the Python list (what json.load of the file gives).
enum class Result { Plain, Python };

struct Outcome {
    Status status;
    py::list library;                     // Written, Result::Python: the library as written, as json.load reads it
    // Written: the library as written, as plain data. May hold Python
    // values: drop it with the interpreter lock held.
    std::shared_ptr<const Lines> written;
    std::vector<Py_ssize_t> missing;      // EntryGone: the changes (by number) whose entry was not found
    // Written: the elements of AppendNew changes left out, as (change
    // number, position in its entries), in order.
    std::vector<std::pair<Py_ssize_t, Py_ssize_t>> skipped;
};

// The library at `path` as json.load reads it, by the rule of every library
// reader (json_load_document in files.hpp): a leading byte-order mark refused
// as json.load refuses it; a missing file, and one holding nothing but JSON's white space, is an
// empty library. A top level that is not an array raises ValueError
// ("texts.json の形式が正しくありません（配列ではありません）"); decoding and
// parsing errors raise ValueError naming the file ("texts.json: …"), and
// OSErrors are raised as the interpreter raises them.
py::list read(py::handle path);

// The library at `path` as Lines, read as apply() reads it (parsed in C++;
// the interpreter only for a file the parser leaves to it): no value per
// element until one is asked for. Raises what read() raises.
// `visit(i, element)`, when given, is called for every element in order as
// the file is read, which costs no second pass over it. A read that has to
// start over (a file the C++ parser leaves to the interpreter) visits from
// element 0 again: a visitor starts afresh at 0.
using Visit = std::function<void(std::size_t, const json::Value&)>;
std::shared_ptr<Lines> read_lines(py::handle path, const Visit& visit = {});
// The same lines without a copy: the very lines this module's writer keeps
// as the file's text (shared, never to be changed), for a window that keeps
// them as its snapshot (library_news.hpp: read_snapshot shares them between
// windows) and for the engine, which reads with `details`: a top level that
// is no array, and a file the interpreter had to read, then give empty lines
// (nothing visited) and are told there instead (the engine takes json.load's
// own list).
struct ReadDetails {
    // In: whether the lines read are kept as the file's text for this
    // module's next read or write (the engine keeps its own).
    bool remember = true;
    // In: whether each element is checked for being exactly the writer's
    // text, which a write of these lines (it then copies that text) and
    // Lines::member (it then reads one member alone) make use of. Lines only
    // read, as the engine's, need not: their elements count as not the
    // writer's text, which is never wrong, only slower to write.
    bool written_form = true;
    // In: lines the caller lets go, whose text buffer is read into again
    // when nothing else holds it (fresh memory costs much of a large read).
    std::shared_ptr<const Lines> previous;
    // Out.
    bool not_an_array = false;
    std::optional<py::list> loaded;   // the list json.load gave, when the interpreter read the file
};
std::shared_ptr<const Lines> read_shared_lines(py::handle path, const Visit& visit = {}, ReadDetails* details = nullptr);
// The same, read without the interpreter, for a worker thread (no
// interpreter lock needed): the lines when the file holds nothing but JSON's
// white space or an array the C++ parser takes; nothing when it is missing,
// cannot be read here, is left to the interpreter or holds no array (the
// caller then reads it with read_lines on the interpreter's side, which
// raises or reads what json.load reads).
std::shared_ptr<const Lines> read_without_interpreter(const std::string& path, const Visit& visit = {});

// Reads the file (as read(), parsed once in C++), applies `changes` and
// writes it atomically in the exact json.dump form (a lone surrogate as its
// escape, json.hpp). SetField and Replace are applied first, then Delete,
// then Append and AppendNew in their order. Raises what read() raises,
// ValueError for a field set on an element that is not an object, what
// json.dumps raises for a value it cannot write, and OSError when the write
// fails; the file is then unchanged.
// `expected`, when given, are lines of the file a window read before (its
// snapshot): the write goes ahead only when the file still holds exactly
// their text, which the read under the lock finds without a second
// comparison by the caller; else Status::Changed and nothing is written, for
// the caller to read the file again and decide anew.
Outcome apply(py::handle path, const std::vector<Change>& changes, Result result = Result::Plain,
              const std::shared_ptr<const Lines>& expected = nullptr);

// apply() as every window reports it, busy cursor included (on `parent`'s
// window, or the root's when `parent` is None, while a large file is
// written): a failure shows an "エラー" box with `error_prefix` + the error
// text, over `parent`, and changes nothing; a gone entry first runs
// `on_gone` (the window reloads), then shows kEntryGoneMessage followed by
// the sentence on_gone returns, which says what the window did ("一覧を読み
// 込み直しました。"; without on_gone, "もう一度お試しください。"). Both give
// nothing; a write gives the Outcome, for the window to adopt its library,
// and is announced to the other windows that show the library
// (library_news.hpp: every window but those holding `parent`).
// Errors other than Exception (KeyboardInterrupt, ...) pass through.
// With `expected` (see apply), a file that no longer holds those lines gives
// the Outcome with Status::Changed, without a box.
std::optional<Outcome> apply_reporting(py::handle parent, py::handle path, const std::vector<Change>& changes,
                                       const std::string& error_prefix = "保存に失敗しました: ",
                                       const std::function<std::string()>& on_gone = {}, Result result = Result::Plain,
                                       const std::shared_ptr<const Lines>& expected = nullptr);

// The first sentence of the message for a gone entry, shown by windows that
// found their copy stale; the window adds what it did or what to do.
extern const char* const kEntryGoneMessage;

// What this module's writer knows of the file at `path` (a string as fspath
// gives it): `written`, the lines another module of this copy just wrote
// there, so the next read finds them unchanged without a parse
// (library_news.hpp hands them over). The lines are kept, not copied.
void remember_written(const std::string& path, std::shared_ptr<const Lines> written);

// ---- watching the library's texts ---------------------------------------------
// Another module of this process may follow the reader: it puts a Watch on
// the `sys` module, as a capsule named kWatchName, and every module's reader
// (each module links its own copy of this code) calls it from then on.
// Nothing is watched unless one is put there; the application puts none.
// The functions may be called from any thread, without the interpreter lock.
struct Watch {
    // The text of a library file parsed; a read that finds the file
    // unchanged parses nothing.
    void (*parsed)();
    // A whole text of the library at `path` (the file's bytes as read, a
    // text written) taken, and let go. A text taken before the Watch was
    // put there is never told of.
    void (*text_taken)(const char* path);
    void (*text_let_go)(const char* path);
};
inline constexpr const char* kWatchName = "_babblory_library_watch";

// ---- reading one element, however odd ----------------------------------------
// The text of a library element: an object's "text" when it is a string, a
// bare string itself; nothing for anything else (a missing or non-string
// "text", null, a number).
std::optional<py::str> entry_text(py::handle element);
// The rating of a library element as the windows count it: int() of an
// object's "star", held to the 64-bit range; 3 when the element is a bare
// string or the star is missing, null, or anything int() refuses (text that
// is not a whole number, an infinite real).
long long entry_star(py::handle element);
// The same for an element of apply()'s plain result.
std::optional<py::str> entry_text(const json::Value& element);
long long entry_star(const json::Value& element);

}  // namespace common::library
