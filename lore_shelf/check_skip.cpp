// The similarity skip list file next to the library, and the library's texts
// as the check reads them.
//
// The file holds the groups the user kept: a JSON array of arrays of texts.
// Anything else found there (broken JSON, another shape, an odd element)
// does not count, but the file is not simply overwritten: before the first
// rewrite a copy of it is kept under a free name, so whatever it held is
// still there. Every rewrite re-reads the file under its lock and applies
// just the change at hand.
#include "check_window.hpp"

#include "common/files.hpp"

#include <optional>
#include <stdexcept>
#include <string_view>
#include <string>

namespace {

// Texts of one group as the file holds them, or nothing when the element is
// not an array of texts.
std::optional<check::TextSet> group_of(py::handle element) {
    if (!PyList_Check(element.ptr())) return std::nullopt;
    std::vector<std::u32string> texts;
    for (py::handle item : element) {
        if (!PyUnicode_Check(item.ptr())) return std::nullopt;
        texts.push_back(common::to_u32(item));
    }
    return check::make_set(std::move(texts));
}

// Keeps a copy of a skip list a rewrite would not carry over whole.
void keep_unreadable_aside(py::handle path, const SkipRead& read) {
    if (!common::path_lexists(path) || (!read.unreadable && read.passed_over == 0)) return;
    const std::string copy = common::keep_copy_aside(path);
    common::console("類似スキップリストを読み込めなかったため、元の内容を " + copy + " に残しました");
}

}  // namespace

py::object skip_list_path(py::handle json_file) {
    py::object os = py::module_::import("os");
    py::object base = os.attr("path").attr("splitext")(os.attr("fspath")(json_file))[py::int_(0)];
    return base + py::str("_similarity_skip.json");
}

SkipRead read_skip_list(py::handle path) {
    SkipRead read;
    if (!common::path_exists(path)) return read;
    py::object data;
    auto error = common::error_text_of([&] { data = common::json_load(path); });
    if (!error && PyList_Check(data.ptr())) {
        for (py::handle element : data) {
            if (std::optional<check::TextSet> group = group_of(element))
                read.list.sets.push_back(std::move(*group));
            else
                ++read.passed_over;
        }
        return read;
    }
    read.unreadable = true;
    read.reason = error ? *error : "スキップリストの形式ではありません";
    return read;
}

check::SkipList update_skip_list(py::handle path, const std::vector<SkipChange>& changes) {
    common::FileLock lock(path);
    SkipRead read = read_skip_list(path);
    keep_unreadable_aside(path, read);
    check::SkipList list = std::move(read.list);
    for (const SkipChange& change : changes) {
        if (change.forget) list.forget_sharing(*change.forget);
        if (change.remember) list.remember(*change.remember);
    }
    py::list groups;
    for (const check::TextSet& set : list.sets) {
        py::list texts;
        for (const std::u32string& text : set) texts.append(common::from_u32(text));
        groups.append(texts);
    }
    common::json_save(path, groups);
    return list;
}

void clear_skip_list(py::handle path) {
    common::FileLock lock(path);
    keep_unreadable_aside(path, read_skip_list(path));
    common::atomic_write_text(path, py::str("[]"));
}

void add_library_text(LibraryTexts& texts, std::size_t i, const common::json::Value& element) {
    using Kind = common::json::Value::Kind;
    const common::json::Value* text = element.kind == Kind::Object ? element.get("text") : &element;
    if (!text || text->kind != Kind::String) return;
    texts.texts.add_utf8(text->s);
    texts.element.push_back(static_cast<Py_ssize_t>(i));
}

LibraryTexts library_texts(const common::library::Lines& library) {
    LibraryTexts lib;
    lib.element.reserve(library.size());
    library.each([&lib](std::size_t i, const common::json::Value& element) { add_library_text(lib, i, element); });
    return lib;
}
