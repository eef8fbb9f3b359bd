// The windows that follow the library, listed on the Tk root, and the
// announcement of a write to them (library_news.hpp).
#include "common/library_news.hpp"

#include "common/files.hpp"

#include <Python.h>

#include <string>

namespace common::library {

namespace {

constexpr const char* kFollowersAttr = "_babblory_library_followers";
constexpr const char* kLinesCapsule = "babblory.library.Lines";

// The library path as the followers are listed by: absolute, so two
// spellings of one file meet.
std::string file_key(py::handle path) {
    return to_str(py::module_::import("os").attr("path").attr("abspath")(fspath(path)));
}

// The root's list of followers, made on first use; None when there is no root.
py::object followers(py::handle root, bool make) {
    if (root.is_none()) return py::none();
    py::object list = py::getattr(root, kFollowersAttr, py::none());
    if (list.is_none() && make) {
        list = py::list();
        root.attr(kFollowersAttr) = list;
    }
    return list;
}

py::object root_of(py::handle widget) {
    if (!widget.is_none()) return widget.attr("_root")();
    return py::getattr(tk::tkinter(), "_default_root", py::none());
}

// Whether the toplevel `window` holds the widget at `path`.
bool holds(const std::string& window, const std::string& path) {
    return path.compare(0, window.size(), window) == 0 && (path.size() == window.size() || path[window.size()] == '.');
}

void drop_lines(PyObject* capsule) {
    delete static_cast<std::shared_ptr<const Lines>*>(PyCapsule_GetPointer(capsule, kLinesCapsule));
}

}  // namespace

void detail::add_follower(py::handle win, py::handle path, py::object fn) {
    py::object root = win.attr("_root")();
    const std::string window = tk::widget_path(win);
    followers(root, true).attr("append")(py::make_tuple(window, file_key(path), std::move(fn)));
    // Held weakly: the root outlives its windows, but must not be kept by one.
    py::object root_ref = py::module_::import("weakref").attr("ref")(root);
    tk::on_destroy(win, [root_ref, window]() {
        py::object list = followers(root_ref(), false);
        if (list.is_none()) return;
        py::list kept;
        for (py::handle f : list)
            if (to_str(f[py::int_(0)]) != window) kept.append(f);
        list[py::slice(0, py::len(list), 1)] = kept;
    });
}

std::shared_ptr<const Lines> detail::lines_of(py::handle capsule, py::handle path) {
    if (!PyCapsule_IsValid(capsule.ptr(), kLinesCapsule)) return nullptr;
    auto* held = static_cast<std::shared_ptr<const Lines>*>(PyCapsule_GetPointer(capsule.ptr(), kLinesCapsule));
    if (!held || !*held) return nullptr;
    remember_written(fspath(path), **held);
    return *held;
}

std::vector<std::ptrdiff_t> kept_elements(const Lines& now, const Lines& before) {
    const std::size_t n = now.size(), m = before.size();
    std::vector<std::ptrdiff_t> kept(n, -1);
    std::size_t head = 0;
    while (head < n && head < m && now.same_text(head, before, head)) {
        kept[head] = static_cast<std::ptrdiff_t>(head);
        ++head;
    }
    std::size_t tail = 0;   // elements shared at the end, after the head
    while (tail < n - head && tail < m - head && now.same_text(n - 1 - tail, before, m - 1 - tail)) {
        kept[n - 1 - tail] = static_cast<std::ptrdiff_t>(m - 1 - tail);
        ++tail;
    }
    if (n == m)
        for (std::size_t i = head; i < n - tail; ++i)
            if (now.same_text(i, before, i)) kept[i] = static_cast<std::ptrdiff_t>(i);
    return kept;
}

void announce(py::handle acting, py::handle path, const std::shared_ptr<const Lines>& written) {
    if (!written) return;
    py::object list = followers(root_of(acting), false);
    if (list.is_none() || py::len(list) == 0) return;
    const std::string source = acting.is_none() ? std::string() : tk::widget_path(acting);
    const std::string file = file_key(path);
    PyObject* raw = PyCapsule_New(new std::shared_ptr<const Lines>(written), kLinesCapsule, drop_lines);
    if (!raw) throw py::error_already_set();
    py::object capsule = py::reinterpret_steal<py::object>(raw);
    // A copy: a follower may open or close windows meanwhile.
    py::list each(list);
    for (py::handle f : each) {
        const std::string window = to_str(f[py::int_(0)]);
        if (to_str(f[py::int_(1)]) != file || (!source.empty() && holds(window, source))) continue;
        if (auto error = error_text_of([&] { f[py::int_(2)](capsule); }))
            console("ライブラリの表示の更新に失敗しました: " + *error);
    }
}

}  // namespace common::library
