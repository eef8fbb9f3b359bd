// One copy of the application is one application: a write of the library by
// one window is announced to the other open windows of this copy that show
// it, and they show the library as written, from the writer's own lines (no
// second read of the file).
//
// Every extension module links its own copy of this library, so a C++ static
// is seen by one module only. What all modules share is the Tk root: the
// windows that follow the library are listed on it, in the Python list
// `root._babblory_library_followers` of (window path, library path, callable),
// and the written lines go to each as a capsule named
// "babblory.library.Lines" holding a std::shared_ptr<const Lines> (the same
// class in every module, built from the same source).
//
//   // a window that shows the library, when it opens
//   common::library::follow_writes(*st, app.attr("json_file"), on_library_written);
//   void on_library_written(State& s, std::shared_ptr<const common::library::Lines> written) { ... }
//
//   // a writer that calls apply() itself, after its write
//   common::library::announce(s.win, app.attr("json_file"), out.written);
//
// apply_reporting announces every write it makes by itself.
//
// The same windows never act on a view older than the file when another copy
// or an editor rewrote it: see ViewGuard at the end.
#pragma once

#include "common/library.hpp"
#include "common/tk.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace common::library {

namespace detail {
// Lists `fn` (called with one capsule) for the toplevel `win` showing the
// library at `path`, until `win` is destroyed.
void add_follower(py::handle win, py::handle path, py::object fn);
// The lines a capsule of announce() holds, null for anything else; this
// module's writer remembers them as the text of `path` (remember_written).
std::shared_ptr<const Lines> lines_of(py::handle capsule, py::handle path);
}  // namespace detail

// `fn(state, written)` runs, while the window lives, after every write of the
// library file `path` by another window of this copy (announce()); `written`
// is the library as written. The window keeps its filters and its view.
template <class State>
void follow_writes(State& s, py::handle path, void (*fn)(State&, std::shared_ptr<const Lines>)) {
    py::object held = py::reinterpret_borrow<py::object>(path);
    detail::add_follower(s.win, path, tk::handler(s, [fn, held](State& st, py::args args) {
        if (args.size() != 1) return;
        if (auto written = detail::lines_of(args[0], held)) fn(st, std::move(written));
    }));
}

// The library at `path` for a window that shows it (on the Tk root of
// `widget`; the default root when it is None): the lines the windows of this
// copy already show (whatever module read or wrote them) when the file still
// holds exactly their text, else the file read anew (read_lines' rule and
// errors, `visit` as there), which the next window then shares. Every window
// of one copy thus holds one snapshot of the library; announce() makes the
// written lines that snapshot. `visit` sees every element either way. The
// lines are shared: never change them (copy them first).
std::shared_ptr<const Lines> read_snapshot(py::handle widget, py::handle path, const Visit& visit = {});

// For each element of `now`, the element of `before` it is unchanged from
// (the same text), or -1 for one to be looked at anew: the run both share at
// the start and the run they share at the end, and between them, when both
// hold as many elements there, each element against the one in its place. A
// window that follows the library takes what it worked out for an unchanged
// element over from its previous copy instead of parsing it again.
std::vector<std::ptrdiff_t> kept_elements(const Lines& now, const Lines& before);

// Whether `after`, the lines a window's own write of element `at` gave
// (apply's `written`), hold every other element of `before`, the window's
// copy, as it stands there: then the write changed element `at` alone, and
// the window redraws just that line. Else the file held changes the window
// had not shown (another copy's write under the lock), and the window shows
// `after` as a whole, as it follows any write. Either way it adopts `after`.
bool only_changed(const Lines& before, const Lines& after, std::size_t at);

// Tells the windows that follow the library at `path` (on the Tk root of
// `acting`; the default root when it is None) that it now holds `written`.
// The windows holding `acting` (its toplevel and the toplevels above it: the
// window the user acted in, whose dialog wrote) are left out: a writer shows
// its own change. A follower that fails is reported on the console; the rest
// still follow. Does nothing for null lines.
void announce(py::handle acting, py::handle path, const std::shared_ptr<const Lines>& written);

// ---- a view no older than the file -------------------------------------------
//
// Another copy of the application, or an editor, may rewrite texts.json while
// a window shows it. A window that shows the library keeps a ViewGuard in its
// state (Tk thread only) and never acts on a view older than the file: when it
// takes the focus it reads the file again if it changed, and a click on a
// view older than the file reads the file, shows it and does nothing more
// (the user clicks again on what is now shown).
//
//   // when the window opens, before its widgets are made
//   common::library::keep_view_current(*st, &State::view, path, shown_lines, reload_view);
//   // each widget whose click acts on the view
//   common::library::gate_clicks(s.view, button);
//   // at the top of each action (a keyboard press or an invoke has no press)
//   if (!common::library::may_act(s, s.view)) return;
//   // every time the view is shown anew (a reload, a follow, a new layout)
//   common::library::shown_anew(s, s.view);

// A file as stat() saw it: the same stamp and a stamp not "racy" (see
// FileCheck) mean the same bytes, at the cost of one stat.
struct FileStamp {
    enum class State : std::uint8_t { Unknown, Missing, Present };
    State state = State::Unknown;   // Unknown: stat failed for another reason than a missing file
    std::uint64_t dev = 0, ino = 0, size = 0;
    std::int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileStamp& o) const {
        return state == o.state && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns &&
               ctime_ns == o.ctime_ns;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};
FileStamp stamp_of(const std::string& path);

// A file modified less than this before it was found to hold a view may be
// rewritten in place within the same tick of its time stamp, with the same
// size, and keep its stamp: such a stamp is "racy" and the bytes are compared.
constexpr std::int64_t kRacyStampNs = 2'000'000'000;

// Whether the library file still holds a window's view, at the cost of one
// stat while nothing changed. The bytes decide: the file is compared with the
// text the view was read from or written as (Lines::unchanged; a file
// rewritten with the same bytes is unchanged), and the stamp of the file so
// found is kept; while the file's stamp stays that one and is not racy (its
// time within kRacyStampNs of when it was found to hold the view), the
// comparison is not made again. Lines that keep no file text (a file the
// interpreter read, a missing or blank one) are compared through a digest of
// the bytes they were read from, taken as they were read.
class FileCheck {
public:
    // Whether the file at `path` holds exactly what `shown` stand for.
    bool holds(const std::shared_ptr<const Lines>& shown, const std::string& path);
    // `shown` were just read from `path`; `before` is the file's stamp and
    // `before_ns` the time just before the read. A file that kept its stamp
    // through the read is known to hold them from then on.
    void read(const std::shared_ptr<const Lines>& shown, const std::string& path, const FileStamp& before,
              std::int64_t before_ns);

private:
    struct Digest {
        bool exists = false;
        std::uint64_t size = 0;
        std::size_t hash = 0;
        bool operator==(const Digest& o) const { return exists == o.exists && size == o.size && hash == o.hash; }
    };
    static std::optional<Digest> digest_of(const std::string& path);
    void keep(const std::shared_ptr<const Lines>& shown, const FileStamp& stamp, std::int64_t verified_ns);

    std::weak_ptr<const Lines> lines_;   // the lines the stamp was found for
    std::optional<FileStamp> stamp_;     // the file as found to hold them
    std::int64_t verified_ns_ = 0;       // when (a time taken before the comparison)
    std::optional<Digest> digest_;       // lines without file text: their bytes' digest
};

// What a window that shows the library keeps to act only on a current view.
struct ViewGuard {
    FileCheck file;
    py::object path;   // the library file
    // The lines the window shows, and its reload: the file read again (read
    // below) and shown keeping the filter, the selection and the scroll
    // place; false when the read failed (the window said so).
    std::function<std::shared_ptr<const Lines>()> shown;
    std::function<bool()> reload;
    // The file as it was when reading it last failed: a focus on the same
    // file does not try (and report) again.
    std::optional<FileStamp> failed;
    // The view was shown anew and is not drawn yet. Tk draws at idle time:
    // an event already waiting (the press of the very click that gave the
    // focus, handled right after the FocusIn that reloaded) comes before the
    // redraw. shown_anew() sets the flag and queues an idle callback after
    // the idle redraws the new view queued, which clears it; a press while it
    // is set does nothing. `again`: shown anew once more while that callback
    // was queued, so it queues itself once more (after the newer redraws).
    bool undrawn = false, again = false;
    tk::WindowTimer drawn;
    std::string tag;   // the bind tag of the widgets whose clicks act on the view

    // The library for this window (read_snapshot's rule and errors, `visit`
    // as there), the file's stamp noted for `file`.
    std::shared_ptr<const Lines> read(py::handle widget, const Visit& visit = {});
    // Whether the file still holds the view (true when that cannot be asked:
    // no text path, nothing shown yet).
    bool current();
};

namespace detail {
void install_view_guard(tk::WindowState& s, ViewGuard& g, const std::string& focus_cmd, const std::string& press_cmd);
void view_drawn(tk::WindowState& s, ViewGuard& g);
void view_focus_in(tk::WindowState& s, ViewGuard& g);
bool view_press(tk::WindowState& s, ViewGuard& g);
}  // namespace detail

// Sets up `s.*member` for the window: its FocusIn (of the toplevel or any
// widget in it) reads the file again when it changed (not again after a read
// of the same file failed), and the press gate of gate_clicks. `shown` gives
// the lines the window shows, `reload` reads and shows the file keeping
// filter, selection and scroll place (through ViewGuard::read), false on a
// failed read. Call it before the window makes its widgets and first reads.
template <class State>
void keep_view_current(State& s, ViewGuard State::*member, py::handle path,
                       std::shared_ptr<const Lines> (*shown)(const State&), bool (*reload)(State&)) {
    ViewGuard& g = s.*member;
    State* raw = &s;   // the guard lives in the state: these never outlive it
    g.path = py::reinterpret_borrow<py::object>(path);
    g.shown = [raw, shown] { return shown(*raw); };
    g.reload = [raw, reload] { return reload(*raw); };
    g.drawn.cmd = tk::tcl_command(s, [member](State& st, py::args) { detail::view_drawn(st, st.*member); });
    const std::string focus = tk::tcl_command(s, [member](State& st, py::args) { detail::view_focus_in(st, st.*member); });
    const std::string press = tk::tcl_command(s, [member](State& st, py::args) { return detail::view_press(st, st.*member); });
    detail::install_view_guard(s, g, focus, press);
}

// A press of the left or right button on `widget` (a row's star, a line
// button, an action button) first passes the guard: while the view is not
// drawn yet, or when the file no longer holds it (it is then read and
// shown), the press does nothing at all (its bindings and the button's
// command on release are skipped).
void gate_clicks(const ViewGuard& g, py::handle widget);

// For an action that may come without a press (a key, an invoke): true when
// the file still holds the view; else the view is read again and shown and
// the action does nothing (false).
bool may_act(tk::WindowState& s, ViewGuard& g);

// The window showed its view anew: presses do nothing until it is drawn.
void shown_anew(tk::WindowState& s, ViewGuard& g);

}  // namespace common::library
