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
constexpr const char* kSnapshotsAttr = "_babblory_library_snapshots";
constexpr const char* kSnapshotCapsule = "babblory.library.Snapshot";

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

void drop_snapshot(PyObject* capsule) {
    delete static_cast<std::weak_ptr<const Lines>*>(PyCapsule_GetPointer(capsule, kSnapshotCapsule));
}

// The library's snapshot on the root: `lines` are what the windows of this
// copy show of `file` (held weakly: the windows keep it, not the root).
void publish(py::handle root, const std::string& file, const std::shared_ptr<const Lines>& lines) {
    if (root.is_none() || !lines) return;
    py::object table = py::getattr(root, kSnapshotsAttr, py::none());
    if (table.is_none()) {
        table = py::dict();
        root.attr(kSnapshotsAttr) = table;
    }
    PyObject* raw = PyCapsule_New(new std::weak_ptr<const Lines>(lines), kSnapshotCapsule, drop_snapshot);
    if (!raw) throw py::error_already_set();
    table[py::str(file)] = py::reinterpret_steal<py::object>(raw);
}

// The snapshot of `file` on the root while a window still holds it.
std::shared_ptr<const Lines> published(py::handle root, const std::string& file) {
    if (root.is_none()) return nullptr;
    py::object table = py::getattr(root, kSnapshotsAttr, py::none());
    if (table.is_none()) return nullptr;
    py::object held = table.attr("get")(file);
    if (!PyCapsule_IsValid(held.ptr(), kSnapshotCapsule)) return nullptr;
    return static_cast<std::weak_ptr<const Lines>*>(PyCapsule_GetPointer(held.ptr(), kSnapshotCapsule))->lock();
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
    remember_written(fspath(path), *held);
    return *held;
}

std::shared_ptr<const Lines> read_snapshot(py::handle widget, py::handle path, const Visit& visit) {
    py::object root = root_of(widget);
    const std::string file = file_key(path);
    if (std::shared_ptr<const Lines> shown = published(root, file)) {
        if (shown->unchanged(path)) {
            remember_written(fspath(path), shown);
            if (visit) shown->each(visit);
            return shown;
        }
    }
    std::shared_ptr<const Lines> lines = read_shared_lines(path, visit);
    publish(root, file, lines);
    return lines;
}

std::vector<std::ptrdiff_t> kept_elements(const Lines& now, const Lines& before) {
    const std::size_t n = now.size(), m = before.size();
    std::vector<std::ptrdiff_t> kept(n, -1);
    // The start a write left as it was is known without comparing it.
    std::size_t head = now.known_same_start(before);
    for (std::size_t i = 0; i < head; ++i) kept[i] = static_cast<std::ptrdiff_t>(i);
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

std::shared_ptr<const Lines> after_own_write(const std::shared_ptr<const Lines>& mine,
                                             const std::shared_ptr<const Lines>& written, std::size_t at,
                                             json::Value value) {
    bool same = written && mine && written->size() == mine->size() && at < written->size();
    for (std::size_t i = 0; same && i < written->size(); ++i)
        if (i != at && !written->same_text(i, *mine, i)) same = false;
    if (same) {
        json::Value scratch;
        same = json::equal(written->at(at, scratch), value);
    }
    if (same) return written;
    auto copy = std::make_shared<Lines>(*mine);
    copy->set(at, std::move(value));
    return copy;
}

void announce(py::handle acting, py::handle path, const std::shared_ptr<const Lines>& written) {
    if (!written) return;
    py::object root = root_of(acting);
    const std::string file = file_key(path);
    // The written lines are the snapshot the next window to open shares.
    publish(root, file, written);
    py::object list = followers(root, false);
    if (list.is_none() || py::len(list) == 0) return;
    const std::string source = acting.is_none() ? std::string() : tk::widget_path(acting);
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
