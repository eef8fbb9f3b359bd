// The windows that follow the library, listed on the Tk root, and the
// announcement of a write to them (library_news.hpp).
#include "common/library_news.hpp"

#include "common/files.hpp"

#include <Python.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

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

bool only_changed(const Lines& before, const Lines& after, std::size_t at) {
    const std::size_t n = after.size();
    if (before.size() != n || at >= n) return false;
    // The start the write left as it was is known without comparing it.
    for (std::size_t i = std::min(after.known_same_start(before), at); i < n; ++i)
        if (i != at && !after.same_text(i, before, i)) return false;
    return true;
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

// ---- a view no older than the file -------------------------------------------

namespace {

std::int64_t now_ns() {
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

FileStamp stamp_of(const std::string& path) {
    FileStamp f;
    struct stat st {};
    if (path.find('\0') != std::string::npos) return f;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) f.state = FileStamp::State::Missing;
        return f;
    }
    f.state = FileStamp::State::Present;
    f.dev = static_cast<std::uint64_t>(st.st_dev);
    f.ino = static_cast<std::uint64_t>(st.st_ino);
    f.size = static_cast<std::uint64_t>(st.st_size);
    f.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    f.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return f;
}

std::optional<FileCheck::Digest> FileCheck::digest_of(const std::string& path) {
    std::string bytes;
    bool missing = false;
    if (!json::read_file(path, bytes, &missing)) return missing ? std::optional<Digest>(Digest{}) : std::nullopt;
    return Digest{true, bytes.size(), std::hash<std::string_view>{}(bytes)};
}

void FileCheck::keep(const std::shared_ptr<const Lines>& shown, const FileStamp& stamp, std::int64_t verified_ns) {
    if (lines_.owner_before(shown) || shown.owner_before(lines_)) digest_.reset();
    lines_ = shown;
    stamp_ = stamp;
    verified_ns_ = verified_ns;
}

bool FileCheck::holds(const std::shared_ptr<const Lines>& shown, const std::string& path) {
    const bool known = !lines_.owner_before(shown) && !shown.owner_before(lines_) && !lines_.expired();
    const FileStamp now = stamp_of(path);
    if (known && stamp_ && now.state != FileStamp::State::Unknown && now == *stamp_) {
        // A stamp taken too soon after the file's last change proves nothing
        // about a change in the same tick; a missing file has no time.
        const bool racy = now.state == FileStamp::State::Present && now.mtime_ns > verified_ns_ - kRacyStampNs;
        if (!racy) return true;
    }
    const std::int64_t compared_ns = now_ns();
    bool same = false;
    if (shown->holds_file_text()) {
        same = shown->unchanged(path);
    } else if (known && digest_) {
        std::optional<Digest> d = digest_of(path);
        same = d && *d == *digest_;
    }
    if (!same) return false;
    // Changed while it was compared: what was compared is gone already.
    if (stamp_of(path) != now) return false;
    if (now.state != FileStamp::State::Unknown) keep(shown, now, compared_ns);
    return true;
}

void FileCheck::read(const std::shared_ptr<const Lines>& shown, const std::string& path, const FileStamp& before,
                     std::int64_t before_ns) {
    lines_.reset();
    stamp_.reset();
    digest_.reset();
    if (!shown) return;
    std::optional<Digest> d;
    if (!shown->holds_file_text()) d = digest_of(path);
    // The stamp unchanged across the read and the digest: both were of the
    // bytes the lines were read from.
    if (before.state == FileStamp::State::Unknown || stamp_of(path) != before) return;
    if (!shown->holds_file_text() && !d) return;
    keep(shown, before, before_ns);
    digest_ = d;
}

std::shared_ptr<const Lines> ViewGuard::read(py::handle widget, const Visit& visit) {
    const std::optional<std::string> p = text_fspath(path);
    const std::int64_t before_ns = now_ns();
    const FileStamp before = p ? stamp_of(*p) : FileStamp{};
    std::shared_ptr<const Lines> lines;
    try {
        lines = read_snapshot(widget, path, visit);
    } catch (...) {
        failed = before;
        throw;
    }
    failed.reset();
    if (p) file.read(lines, *p, before, before_ns);
    return lines;
}

bool ViewGuard::current() {
    if (!shown) return true;
    const std::optional<std::string> p = text_fspath(path);
    std::shared_ptr<const Lines> lines = shown();
    return !p || !lines || file.holds(lines, *p);
}

void detail::install_view_guard(tk::WindowState& s, ViewGuard& g, const std::string& focus_cmd,
                                const std::string& press_cmd) {
    py::object call = s.win.attr("tk").attr("call");
    const std::string win = tk::widget_path(s.win);
    g.tag = "BabbloryView" + win;
    // The toplevel's tag is on every widget in it: a FocusIn anywhere in the
    // window (the window manager focuses the widget that last had the focus).
    call("bind", win, "<FocusIn>", "+" + focus_cmd);
    const std::string gate = "if {[" + press_cmd + "] eq \"0\"} break";
    for (const char* press : {"<ButtonPress-1>", "<ButtonPress-3>"}) call("bind", g.tag, press, gate);
    // The tag's bindings are not a widget's: they go with the window.
    const std::string tag = g.tag;
    tk::on_destroy(s.win, [call, tag]() {
        for (const char* press : {"<ButtonPress-1>", "<ButtonPress-3>"}) call("bind", tag, press, "");
    });
}

void detail::view_drawn(tk::WindowState& s, ViewGuard& g) {
    s.timers->erase(g.drawn.id);
    g.drawn.id.clear();
    if (g.again) {
        g.again = false;
        tk::set_timer(s, g.drawn, "idle");
        return;
    }
    g.undrawn = false;
}

void detail::view_focus_in(tk::WindowState&, ViewGuard& g) {
    if (g.current()) return;
    if (g.failed) {
        const std::optional<std::string> p = text_fspath(g.path);
        if (p && stamp_of(*p) == *g.failed) return;
    }
    g.reload();
}

bool detail::view_press(tk::WindowState& s, ViewGuard& g) { return !g.undrawn && may_act(s, g); }

void gate_clicks(const ViewGuard& g, py::handle widget) {
    py::object tkapp = widget.attr("tk");
    py::tuple tags = tkapp.attr("splitlist")(tkapp.attr("call")("bindtags", widget));
    py::list out;
    out.append(py::str(g.tag));
    for (py::handle t : tags)
        if (to_str(t) != g.tag) out.append(t);
    tkapp.attr("call")("bindtags", widget, py::tuple(out));
}

bool may_act(tk::WindowState&, ViewGuard& g) {
    if (g.current()) return true;
    // The reload shows the view anew (shown_anew): the press that follows
    // before it is drawn does nothing either.
    g.reload();
    return false;
}

void shown_anew(tk::WindowState& s, ViewGuard& g) {
    if (g.drawn.cmd.empty()) return;   // not set up yet: the window is not on screen
    g.undrawn = true;
    if (g.drawn.pending())
        g.again = true;
    else
        tk::set_timer(s, g.drawn, "idle");
}

}  // namespace common::library
