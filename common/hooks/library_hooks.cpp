// The submodule _babblory_common_hooks.library: the library reader and
// writer of common/library.hpp, reached without a window.
#include "hooks.hpp"

#include "common/files.hpp"
#include "common/library.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace common::hooks {

namespace {

namespace lib = common::library;

// What the watch of the library's texts saw, over every module of this
// process (each one's reader tells the watch this module puts on `sys`):
// `files`, per library file, (whole texts alive now, the most alive at once
// since the peak was last reset); `parses`, how many times a library file
// was parsed. Never freed: a text may be let go until the process ends.
struct Counts {
    std::mutex mutex;
    std::map<std::string, std::pair<long, long>> files;
    std::atomic<long> parses{0};
};
Counts& counts() {
    static Counts* kept = new Counts();
    return *kept;
}
const lib::Watch kWatch{
    [] { ++counts().parses; },
    [](const char* path) {
        std::lock_guard<std::mutex> hold(counts().mutex);
        auto& [live, peak] = counts().files[path];
        peak = std::max(peak, ++live);
    },
    [](const char* path) {
        std::lock_guard<std::mutex> hold(counts().mutex);
        --counts().files[path].first;
    },
};

// The changes given as tuples (see hooks.hpp).
std::vector<lib::Change> changes_of(const py::list& changes) {
    using lib::Change;
    std::vector<Change> list;
    for (py::handle h : changes) {
        py::tuple t = py::reinterpret_borrow<py::tuple>(h);
        std::string kind = t[0].cast<std::string>();
        if (kind == "set")
            list.push_back(Change::set_field(t[1].cast<Py_ssize_t>(), t[2], t[3].cast<std::string>().c_str(), t[4]));
        else if (kind == "rate")
            list.push_back(Change::rate(t[1].cast<Py_ssize_t>(), t[2], t[3]));
        else if (kind == "replace")
            list.push_back(Change::replace(t[1].cast<Py_ssize_t>(), t[2], t[3]));
        else if (kind == "delete")
            list.push_back(Change::remove(t[1].cast<Py_ssize_t>(), t[2]));
        else if (kind == "append")
            list.push_back(Change::append(t[1]));
        else if (kind == "append_new")
            list.push_back(Change::append_new(t[1]));
        else
            throw py::value_error("unknown change: " + kind);
    }
    return list;
}

}  // namespace

void define_library(py::module_& parent) {
    using lib::Outcome;
    using lib::Result;
    using lib::Status;
    py::module_ m = parent.def_submodule("library", "The library writer, for tests");
    // Every module's reader tells these counts from the import of this module on.
    py::module_::import("sys").attr(lib::kWatchName) = py::capsule(&kWatch, lib::kWatchName);
    m.def("read", [](py::object path) { return lib::read(path); });
    // Library parses in this process, every module counted.
    m.def("parse_count", [] { return counts().parses.load(); });
    // (live, peak): whole texts of the library at `path` alive now in this
    // process, every module counted, and the most alive at once since
    // reset_text_peak(path).
    m.def("library_texts", [](py::object path) {
        const std::string file = fspath(path);
        std::lock_guard<std::mutex> hold(counts().mutex);
        const auto [live, peak] = counts().files[file];
        return py::make_tuple(live, peak);
    });
    m.def("reset_text_peak", [](py::object path) {
        const std::string file = fspath(path);
        std::lock_guard<std::mutex> hold(counts().mutex);
        auto& [live, peak] = counts().files[file];
        peak = live;
    });
    // A copy of the library's lines as a window keeps one (read_lines),
    // held by the function returned, which gives its elements as json.load
    // gives them.
    m.def("keep_lines", [](py::object path) {
        std::shared_ptr<const lib::Lines> kept = lib::read_lines(path);
        return py::cpp_function([kept] { return kept->to_py(); });
    });
    m.def("entry_text", [](py::object e) -> py::object {
        auto t = lib::entry_text(e);
        return t ? py::object(*t) : py::object(py::none());
    });
    m.def("entry_star", [](py::object e) { return lib::entry_star(e); });
    m.def("plain_entry", [](py::str text) {
        // entry_text and entry_star of an element read by the C++ parser.
        std::optional<json::Value> v = json::parse(text.cast<std::string>());
        if (!v) throw py::value_error("not plain JSON");
        auto t = lib::entry_text(*v);
        return py::make_tuple(t ? py::object(*t) : py::object(py::none()), lib::entry_star(*v));
    });
    m.def("apply", [](py::object path, py::list changes, const std::string& result) {
        std::vector<lib::Change> list = changes_of(changes);
        Outcome out = lib::apply(path, list, result == "python" ? Result::Python : Result::Plain);
        // "size": the number of elements written, for benchmarks of the writer alone.
        if (out.status == Status::Written && result == "size") return py::make_tuple("written", out.written->size());
        if (out.status == Status::Written && result == "plain") {
            // Built element by element, as a window takes what it needs.
            py::list elements;
            out.written->each([&](size_t, const json::Value& element) { elements.append(json::to_py(element)); });
            return py::make_tuple("written", elements);
        }
        if (out.status == Status::Written) return py::make_tuple("written", out.library);
        return py::make_tuple("gone", py::cast(out.missing));
    }, py::arg("path"), py::arg("changes"), py::arg("result") = "python");
    m.def("append_new", [](py::object path, py::list entries) {
        Outcome out = lib::apply(path, {lib::Change::append_new(entries)}, Result::Python);
        py::list skipped;
        for (const auto& at : out.skipped) skipped.append(at.second);
        return py::make_tuple(out.library, skipped);
    });
    // apply_reporting: the library written, or None after the boxes (and
    // `on_gone`, whose text, when it gives one, ends the gone entry's box) a
    // window shows.
    m.def("apply_reporting", [](py::object parent, py::object path, py::list changes, const std::string& prefix,
                                py::object on_gone) -> py::object {
        std::function<std::string()> gone;
        if (!on_gone.is_none())
            gone = [&] {
                py::object said = on_gone();
                return PyUnicode_Check(said.ptr()) ? said.cast<std::string>() : std::string();
            };
        std::optional<Outcome> out = lib::apply_reporting(parent, path, changes_of(changes), prefix, gone, Result::Python);
        if (!out) return py::none();
        return out->library;
    });
}

}  // namespace common::hooks
