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
#pragma once

#include "common/library.hpp"
#include "common/tk.hpp"

#include <cstddef>
#include <memory>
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

// A window's copy `mine` after its own write of element `at` (a new rating):
// the written lines themselves when they are `mine` with just that element
// changed, and it now `value` (the one copy every window shares), else
// `mine` with element `at` set to `value` (the file held changes the window
// has not seen: it keeps its own view of the rest until it reloads).
std::shared_ptr<const Lines> after_own_write(const std::shared_ptr<const Lines>& mine,
                                             const std::shared_ptr<const Lines>& written, std::size_t at,
                                             json::Value value);

// Tells the windows that follow the library at `path` (on the Tk root of
// `acting`; the default root when it is None) that it now holds `written`.
// The windows holding `acting` (its toplevel and the toplevels above it: the
// window the user acted in, whose dialog wrote) are left out: a writer shows
// its own change. A follower that fails is reported on the console; the rest
// still follow. Does nothing for null lines.
void announce(py::handle acting, py::handle path, const std::shared_ptr<const Lines>& written);

}  // namespace common::library
