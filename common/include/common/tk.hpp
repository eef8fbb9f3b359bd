// Tk helpers for windows built through tkinter from C++.
//
// * tkinter, ttk, messagebox and the file opener are looked up at every call,
//   so a test can replace e.g. tkinter.messagebox.showerror.
// * Window skeleton: a window's handlers share one state object derived from
//   WindowState. The Toplevel holds the only strong reference and drops it
//   when the window itself is destroyed; handlers hold the state weakly (see
//   `handler`), so nothing a window registered anywhere keeps its state
//   alive after it closed, and a handler of a closed window does nothing.
// * Wheel: bind_wheel binds "<MouseWheel>" and, for X11, "<Button-4>"/"<Button-5>"
//   (reported as delta +120 / -120) to one handler.
#pragma once

#include "common/py.hpp"

#include <pybind11/functional.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace common::tk {

py::module_ tkinter();
py::module_ ttk();
py::module_ messagebox();

// A box's text that holds a list: the header, one line per item (an item
// may wrap over several), then the footer; each part on lines of its own.
// `more`: items of the list left out of `items` (a preview), counted with
// those the screen leaves out.
struct BoxList {
    std::string header;
    std::vector<std::string> items;
    std::string footer;
    std::size_t more = 0;
};

// tkinter.messagebox.showerror/showinfo/showwarning/askyesno(title, message, parent=...).
// Every box fits the screen's work area with its title bar: a text that
// would make it taller is cut, measured with the fonts at hand as Tk lays
// out its message box. A list is cut after the last item that fits, followed
// by the line "ほか N 件" (N the items left out, `more` included); a plain text, or an item
// too tall to show whole, ends with "…" where it is cut. Tk places a box
// centred over its parent; it is then moved, where it must be, so that its
// whole frame is within the work area.
py::object show_error(const std::string& title, const std::string& message, py::handle parent = py::none());
py::object show_info(const std::string& title, const std::string& message, py::handle parent = py::none());
py::object show_warning(const std::string& title, const std::string& message, py::handle parent = py::none());
py::object show_info(const std::string& title, const BoxList& message, py::handle parent = py::none());
// A question that deletes or overwrites passes default_answer "no", so that
// Return keeps what is there; "" leaves Tk's default ("yes").
bool ask_yes_no(const std::string& title, const std::string& message, py::handle parent = py::none(),
                const std::string& default_answer = "");
bool ask_yes_no(const std::string& title, const BoxList& message, py::handle parent = py::none(),
                const std::string& default_answer = "");

// A rectangle on the screen, in pixels.
struct Area {
    long x = 0, y = 0, width = 0, height = 0;
};
// The work area of `widget`'s screen: the screen less the panels on its
// edges, as the window manager publishes it on the root window
// (_NET_WORKAREA of the current desktop, kept within the screen); the whole
// screen where it publishes none (no window manager, not X11).
Area work_area(py::handle widget);
// What the window manager puts around a toplevel's inside, on each side
// (px): the title bar and its border above, the borders (and a handle)
// left, right and below. Taken from the frame of a mapped toplevel of the
// application (`widget`'s own, else the root window; none without a window
// manager); where none is mapped, Tk's own allowance for it (the screen
// less `wm maxsize`).
struct Decoration {
    long left = 0, top = 0, right = 0, bottom = 0;
};
Decoration decoration(py::handle widget);

// Where a tooltip of w x h goes that would open at (x, y): there when the
// whole of it lies within `area`, else moved left and up just as far as
// needed (never past the area's left or top edge). A place that would then
// cover `avoid` (the pointer, or the widget the tooltip belongs to, so
// that the tooltip never takes the pointer off it) is given up for the one
// right above `avoid`.
std::pair<long, long> tip_position(long x, long y, long w, long h, const Area& avoid, const Area& area);
// Shows the borderless tooltip window `tip`, built withdrawn, at
// tip_position(x, y, its size, avoid, the work area).
void show_tip(py::handle tip, long x, long y, const Area& avoid);

// A failure told to the user: an "エラー" box over `parent` (None: no
// parent) saying `prefix` + `error`, the text of what failed (e.g. "読み込み
// に失敗しました: " + the reader's error). Every window shows a failed read,
// and any failure it reports with the error's own text, this way or through
// run_reporting; library::apply_reporting does the same for library writes.
void report_error(py::handle parent, const std::string& prefix, const std::string& error);
// Runs fn(). An error it raises (as error_text_of catches: Python's Exception
// family, or a user error thrown from C++ such as the library reader's
// ValueError) is shown through report_error, and false is returned; true
// when fn() succeeded. Errors outside Exception (KeyboardInterrupt, ...)
// pass through. A busy cursor scoped inside fn() is gone before the box shows.
template <class F>
bool run_reporting(py::handle parent, const std::string& prefix, F&& fn) {
    std::optional<std::string> error = error_text_of(std::forward<F>(fn));
    if (error) report_error(parent, prefix, *error);
    return !error;
}

// Japanese button texts (はい, いいえ, OK, キャンセル, ...) for Tk's standard
// dialogs, which take them from msgcat and ship none for Japanese: sets them
// for the interpreter of `widget` under its current msgcat locale. Called
// once when the application starts.
void use_japanese_dialog_texts(py::handle widget);

// Typing through an input method: only the toplevels and the widgets that
// take text make input-method contexts, as they are mapped (the main
// window's at once, before it is shown, so no key typed at the start goes
// past the input method); labels, sliders and buttons never make one. See
// common/input_contexts.hpp. Called once when the
// application starts; where it cannot be set up (no Tk 8.6), a console line
// says so and Tk's own handling stays.
void keep_input_contexts_to_text(py::handle root);

// A font in Tk's default family: ("", size) or ("", size, style), style
// being e.g. "bold".
py::tuple font(int size, const char* style = nullptr);

// Path name of a widget (str(widget)); also works on the plain strings Tk
// hands over for widgets that are already gone.
std::string widget_path(py::handle widget);

// fn(event, delta) for the wheel over `widget` (or everywhere with all=true,
// through bind_all). delta is event.delta for "<MouseWheel>", +120 for
// Button-4 and -120 for Button-5. `add` is passed to bind ("" or "+").
using WheelFn = std::function<py::object(py::object event, int delta)>;
void bind_wheel(py::handle widget, WheelFn fn, bool all = false, const std::string& add = "");
// Scroll units for a wheel delta: delta / 120, truncated toward zero.
int wheel_units(int delta);

// Whether `win` is a window that is still there: not None and winfo_exists()
// true. A window whose Tk is gone (winfo_exists raises) is not.
bool window_open(py::handle win);
// One window at a time: when `win` is still open, brings it forward
// (deiconify, lift) and returns true; otherwise returns false.
bool raise_if_open(py::handle win);

// Calls fn() once, when `window` itself (not one of its children) is destroyed.
void on_destroy(py::handle window, std::function<void()> fn);

// Keeps `state` alive exactly as long as the Tk window `window` exists.
void keep_until_destroyed(py::handle window, std::shared_ptr<void> state);

// A geometry "WxH" or "WxH+X+Y" fitted into a work area of max_w x max_h
// (the screen less the window manager's title bar and border): the size
// shrinks to it, and a position is moved back so that the whole window,
// title bar and bottom row included, is on the screen. Other forms (a
// position from the right or bottom edge, text that is no geometry) are
// returned unchanged.
// With room_w / room_h (> 0), the position is kept within those instead:
// the screen less a window manager's frame that is known.
std::string fit_geometry(const std::string& geometry, int max_w, int max_h, int room_w = 0, int room_h = 0);
// window.geometry(fit_geometry(geometry, <work area>)), the work area being
// Tk's `wm maxsize` of the window (the screen less decoration); a position is
// kept within the screen less the main window's frame when that is known
// (frame_position), else within the screen, so a position the window manager
// chose is kept. Every
// window's default and restored geometry goes through it.
void set_geometry_on_screen(py::handle window, const std::string& geometry);

// set_geometry_on_screen(prefs.get_window_geometry(name, default)) on a new
// window; true when nothing was saved under `name` (the window opens at
// `fallback`).
bool restore_geometry(py::handle window, py::handle prefs, const std::string& name, const std::string& fallback);
// Where the window manager put the frame of the mapped toplevel `window`
// (its outer corner on the root window, which `wm geometry +X+Y` takes
// back), asked of the X server; nothing where that cannot be asked (not
// X11, unmapped, not a Tk window).
std::optional<std::pair<long, long>> frame_position(py::handle window);
// The whole frame of the mapped toplevel `window` (its outer corner and its
// size, border included), as frame_position asks for it.
std::optional<Area> frame_area(py::handle window);
// The geometry to keep for `window`: its `wm geometry` size with the
// position of its frame. Tk's `wm geometry` holds "+0+0" for a window the
// window manager placed when it mapped it; the frame's position is then
// taken from the X server (frame_position), or, where that cannot be asked,
// from the window's inside (`winfo rootx/rooty`) when that lies further
// than any title bar reaches. Reopening at the result puts the window back
// exactly.
std::string saved_geometry(py::handle window);
// Saves the window's size under `name` through prefs.save_window_size and
// destroys the window. A failing save is reported on the console; the
// window closes all the same.
void close_saving_geometry(py::handle window, py::handle prefs, const std::string& name);

// A Checkbutton in `parent` with `options`. Without a "name" among them it
// gets the first free name "check<N>" of its parent: this Python's tkinter
// names every unnamed Checkbutton anew for the whole process, and Tk keeps
// every name it has seen, so windows opened again and again would grow.
py::object checkbutton(py::handle parent, py::dict options);

// Opens a file with the system's default application without waiting for
// it: os.startfile on Windows, "open" on macOS, "xdg-open" elsewhere, each
// started from an argument list (os.startfile and subprocess.Popen looked up
// at the call). An opener that cannot be started raises as the interpreter
// raises (FileNotFoundError for a missing command). One that starts is
// watched from Tk's event loop, never waited for: its process is polled every
// kOpenerPollMs through `widget`'s root, and when it exits with an error,
// on_error("xdg-open が終了コード 4 で終了しました") runs on the Tk thread.
constexpr int kOpenerPollMs = 100;
using OpenerErrorFn = std::function<void(const std::string& why)>;
void open_with_default_app(const std::string& path, py::handle widget, OpenerErrorFn on_error);

// ---- the window skeleton ------------------------------------------------------

struct WindowState : std::enable_shared_from_this<WindowState> {
    py::object win;   // the Toplevel
    // after ids still pending (see after()); shared with the destroy handler
    // that cancels them, which may run after the state is gone.
    std::shared_ptr<std::set<std::string>> timers = std::make_shared<std::set<std::string>>();
    virtual ~WindowState() = default;
};

// Ties a new state to `window`: sets state->win, keeps the state until the
// window is destroyed and cancels the state's pending timers then.
void adopt_window_state(py::handle window, const std::shared_ptr<WindowState>& state);

// A new state kept exactly as long as `window` exists (adopted as above when
// it derives from WindowState).
template <class State, class... Args>
std::shared_ptr<State> make_window_state(py::handle window, Args&&... args) {
    auto state = std::make_shared<State>(std::forward<Args>(args)...);
    if constexpr (std::is_base_of_v<WindowState, State>)
        adopt_window_state(window, state);
    else
        keep_until_destroyed(window, state);
    return state;
}

namespace detail {
template <class R>
py::object to_object(R&& r) {
    if constexpr (std::is_base_of_v<py::handle, std::decay_t<R>>)
        return py::reinterpret_borrow<py::object>(r);
    else
        return py::cast(std::forward<R>(r));
}

// Calls fn(s, args) or fn(s); a void result becomes None.
template <class State, class F>
py::object call_handler(F& fn, State& s, py::args& args) {
    if constexpr (std::is_invocable_v<F&, State&, py::args>) {
        using R = std::invoke_result_t<F&, State&, py::args>;
        if constexpr (std::is_void_v<R>) {
            fn(s, args);
            return py::none();
        } else {
            return to_object(fn(s, args));
        }
    } else {
        static_assert(std::is_invocable_v<F&, State&>, "a handler takes (State&) or (State&, py::args)");
        using R = std::invoke_result_t<F&, State&>;
        if constexpr (std::is_void_v<R>) {
            fn(s);
            return py::none();
        } else {
            return to_object(fn(s));
        }
    }
}

template <class State, class F>
py::cpp_function weak_handler(std::weak_ptr<State> weak, F fn) {
    return py::cpp_function([weak, fn](py::args args) mutable -> py::object {
        if (auto s = weak.lock()) return call_handler(fn, *s, args);
        return py::none();
    });
}

template <class State>
std::shared_ptr<State> shared_state(State& s) {
    return std::static_pointer_cast<State>(s.shared_from_this());
}

// The states make_window_state tied to `window`, oldest first.
std::vector<std::shared_ptr<WindowState>> window_states(py::handle window);
}  // namespace detail

// The state of type State that make_window_state tied to `window` (a widget
// that carries its own state, found again from the widget), or null when
// there is none, or none any more since the widget was destroyed.
template <class State>
std::shared_ptr<State> state_of(py::handle window) {
    for (const auto& s : detail::window_states(window))
        if (auto found = std::dynamic_pointer_cast<State>(s)) return found;
    return nullptr;
}

// Another window's state, held weakly: a dialog pointing back at the window
// it serves never keeps that window's state alive. lock() gives the state
// while that window lives, null once it is gone.
template <class State>
class WeakState {
  public:
    WeakState() = default;
    explicit WeakState(State& state) : weak_(detail::shared_state(state)) {}
    std::shared_ptr<State> lock() const { return weak_.lock(); }

  private:
    std::weak_ptr<State> weak_;
};

// A Tk callback bound to a window's state: fn(state) or fn(state, args) runs
// while the state lives (a void result goes back to Tk as None); once the
// window is gone the call does nothing and returns None.
template <class State, class F>
py::cpp_function handler(const std::shared_ptr<State>& state, F fn) {
    return detail::weak_handler(std::weak_ptr<State>(state), std::move(fn));
}
// The same from the state itself, for handlers made at any time (rows added
// after opening, handlers made inside handlers).
template <class State, class F, std::enable_if_t<std::is_base_of_v<WindowState, State>, int> = 0>
py::cpp_function handler(State& state, F fn) {
    return detail::weak_handler(std::weak_ptr<State>(detail::shared_state(state)), std::move(fn));
}

// fn (as for handler) as a Tcl command of the window, deleted with it;
// returns the command's name. For handlers that run again and again or serve
// many widgets (rows that come and go, a timer set at every scroll step): a
// Python callable made for each would leave a little memory behind every
// time, while a binding or `after` naming this command makes none. A row's
// binding passes its own arguments: `cmd + " 12 %X %Y"`.
template <class State, class F, std::enable_if_t<std::is_base_of_v<WindowState, State>, int> = 0>
std::string tcl_command(State& state, F fn) {
    return to_str(state.win.attr("_register")(handler(state, std::move(fn))));
}

// A timer of a window that is set many times (a poll, a refresh after each
// scroll step), with its Tcl command made once (make_timer). While pending it
// is one of the window's timers, so the window's going cancels it.
struct WindowTimer {
    std::string cmd;   // the command, from make_timer
    std::string id;    // the pending after id; empty while not pending
    bool pending() const { return !id.empty(); }
};

// Makes the command of `s.*timer`: each time the timer goes off, fn(s) runs
// (while the window is there).
template <class State>
void make_timer(State& s, WindowTimer State::*timer, void (*fn)(State&)) {
    (s.*timer).cmd = tcl_command(s, [timer, fn](State& st, py::args) {
        WindowTimer& t = st.*timer;
        st.timers->erase(t.id);
        t.id.clear();
        fn(st);
    });
}

// Sets the timer off after `when` ("idle", or milliseconds as text); does
// nothing while it is pending.
void set_timer(WindowState& s, WindowTimer& timer, const std::string& when);

// What a new window needs: its parent, its title and, when it keeps its
// geometry, the settings store and the geometry's name and default.
struct WindowSpec {
    py::object parent;
    std::string title;
    py::object prefs;                  // None: opens at its natural size
    std::string geometry_name;         // e.g. "text_list"
    std::string default_geometry;      // e.g. "960x620"

    WindowSpec(py::object parent, std::string title)
        : parent(std::move(parent)), title(std::move(title)), prefs(py::none()) {}
    WindowSpec(py::object parent, std::string title, py::object prefs, std::string name, std::string fallback)
        : parent(std::move(parent)),
          title(std::move(title)),
          prefs(std::move(prefs)),
          geometry_name(std::move(name)),
          default_geometry(std::move(fallback)) {}
};

// Creates the Toplevel (child of spec.parent) with its title, ties a new
// State to it and restores its saved geometry before any content is built.
// A resizable window calls set_min_size once its content is built.
template <class State, class... Args>
std::shared_ptr<State> open_window(const WindowSpec& spec, Args&&... args) {
    py::object win = tkinter().attr("Toplevel")(spec.parent);
    auto state = make_window_state<State>(win, std::forward<Args>(args)...);
    win.attr("title")(spec.title);
    if (!spec.geometry_name.empty() && !spec.prefs.is_none())
        restore_geometry(win, spec.prefs, spec.geometry_name, spec.default_geometry);
    return state;
}

// The rule for an owner's slot of a window that opens once at a time: sets
// owner.<slot> to `win` now and back to None when `win` is destroyed (however
// it closes), unless the slot holds another window by then. `also_clear`
// names attributes of the owner that belong to this window (functions bound
// to it) and go to None with the slot. The owner is held weakly.
void track_in_slot(py::handle owner, const char* slot, py::handle win, std::vector<std::string> also_clear = {});

// Installs fn(state) as the window manager's close (WM_DELETE_WINDOW).
template <class State, class F>
void on_close(State& s, F fn) {
    s.win.attr("protocol")("WM_DELETE_WINDOW", handler(s, std::move(fn)));
}

// Timers tied to a window: fn(state) runs once after `ms` milliseconds, or at
// idle time, while the window exists. Pending timers are cancelled when the
// window is destroyed, so none runs on a closed window and none leaves its
// Tcl command behind. Returns the after id, for cancel_timer.
std::string after_ms(WindowState& s, int ms, std::function<void()> fn);
std::string after_idle_ms(WindowState& s, std::function<void()> fn);
template <class State, class F>
std::string after(State& s, int ms, F fn) {
    std::weak_ptr<State> weak = detail::shared_state(s);
    return after_ms(s, ms, [weak, fn]() mutable {
        if (auto st = weak.lock()) fn(*st);
    });
}
template <class State, class F>
std::string after_idle(State& s, F fn) {
    std::weak_ptr<State> weak = detail::shared_state(s);
    return after_idle_ms(s, [weak, fn]() mutable {
        if (auto st = weak.lock()) fn(*st);
    });
}
// Cancels a pending timer of the window; an id that already ran, or "", is
// ignored.
void cancel_timer(WindowState& s, const std::string& id);

// A vertically scrolling area: a canvas packed left (fill both, expand) with
// a scrollbar packed right, and a frame inside the canvas. The scroll region
// follows the frame's size; with `fit_width` the frame is as wide as the
// canvas. With `wheel`, the wheel over the canvas and the frame scrolls the
// view by -delta/120 units; bind_scroll_wheel adds widgets made later.
struct ScrollArea {
    py::object canvas, scrollbar, frame;
    py::object window_id;   // the canvas item holding the frame
};
struct ScrollOptions {
    py::dict canvas_options;   // passed to Canvas(...)
    py::dict frame_options;    // passed to Frame(...)
    bool fit_width = false;
    bool wheel = true;
};
ScrollArea scroll_area(py::handle parent, const ScrollOptions& opts = {});
void bind_scroll_wheel(const ScrollArea& area, py::handle widget);

// The least size of a resizable window, called once its content is built:
// `wm minsize` is what the laid-out content asks for with the fonts at hand,
// at most the work area (Tk's `wm maxsize`), so no button, entry or label is
// ever cut and no list vanishes. A list counts with what its view asks for:
// a pooled row list's view asks for a few rows (RowListSpec::least_rows), a
// text or list box for its lines. A size below that, saved earlier or a
// default, grows to it: a window not shown yet through
// set_geometry_on_screen, keeping its position on the screen (and the size
// a dialog is centred at); a shown one by Tk itself. With `scrolled`, the
// area's canvas first asks for the width of its content, so every row of it
// is whole too (its content is laid out, then the window again).
// Lays the window out at once (`update idletasks`); a window not shown yet
// stays hidden meanwhile, so that it first shows at its final size. Call it
// again when a change of the content asks for more room (a button shown).
void set_min_size(py::handle window, const ScrollArea* scrolled = nullptr);

// One answer of a dialog's row of buttons: its text and command; `go` marks
// the button that goes ahead (green), `is_default` draws it as the one Return
// presses.
struct Answer {
    std::string text;
    py::object command;
    bool go = false;
    bool is_default = false;
};
// A dialog's answers side by side, 12 characters wide, in a frame of their
// own (named `name` when given) packed with `pady` ((top, bottom) or one
// number); returns the frame.
py::object answer_row(py::handle dialog, const std::vector<Answer>& answers, py::object pady, const std::string& name = "");

// ---- modal dialogs ------------------------------------------------------------
// Every modal dialog opens over the window the user acted in (the toplevel of
// the widget the action came from, not the main window) and stays above every
// window of the application while it is open.
//
//   auto st = common::tk::open_modal<State>(s.win, "置換確認");   // hidden, transient
//   ... build the contents on st->win (size through set_geometry_on_screen) ...
//   return common::tk::run_modal(st, st->result);                // shown, grab; waits; *result
//
// open_modal: a Toplevel child of `acted_in`'s toplevel with `title`, a new
// State tied to it (make_window_state), transient to that toplevel, kept
// withdrawn while its contents are built.
// run_modal: drops the caller's reference (the dialog alone keeps its
// state), shows the dialog (show_modal), waits until it is destroyed and
// returns what `result` holds then. The wait goes through
// tkinter.Misc.wait_window, looked up at call time, which is where tests
// drive a dialog.
// show_modal: a dialog that does not wait (its handlers go on after the
// call returns) is shown with this once its contents are built: its inside
// centred over the inside of the window acted in (the screen's centre when
// that is gone), wholly on the screen, raised, focused (the widget its
// builder focused) and holding the input grab. Its size is the one given
// through set_geometry_on_screen / set_min_size, else what its contents
// ask for. A dialog already shown is only raised and grabs; one gone is left.
// While a dialog or message box holds the grab, a click on another window of
// the application, or on its title bar, raises the grab window again once
// the window manager restacked (a Tcl binding on "all", installed once per
// interpreter by make_modal and the message boxes).
// make_modal / wait_closed are the two steps for a dialog without a state.
void make_modal(py::handle dialog, py::handle acted_in);
void show_modal(py::handle dialog);
void wait_closed(py::handle dialog);

template <class State, class... Args>
std::shared_ptr<State> open_modal(py::handle acted_in, const std::string& title, Args&&... args) {
    py::object dialog = tkinter().attr("Toplevel")(acted_in.attr("winfo_toplevel")());
    auto state = make_window_state<State>(dialog, std::forward<Args>(args)...);
    dialog.attr("title")(title);
    make_modal(dialog, acted_in);
    return state;
}

template <class State, class R>
R run_modal(std::shared_ptr<State>& state, std::shared_ptr<R> result) {
    py::object dialog = state->win;
    state.reset();
    wait_closed(dialog);
    return *result;
}

// The wheel over `widget` for a window: fn(state, delta) runs while the
// window's state lives (see `handler`); once the window is gone the event is
// ignored. fn returns nothing, or an object for Tk ("break" ends the event).
// Bind it once per widget that lives as long as the window (pooled rows, the
// Toplevel): each call makes three callables.
template <class State, class F, std::enable_if_t<std::is_base_of_v<WindowState, State>, int> = 0>
void bind_wheel(State& state, py::handle widget, F fn, bool all = false, const std::string& add = "") {
    std::weak_ptr<State> weak = detail::shared_state(state);
    bind_wheel(
        widget,
        [weak, fn](py::object, int delta) mutable -> py::object {
            auto s = weak.lock();
            if (!s) return py::none();
            if constexpr (std::is_void_v<std::invoke_result_t<F&, State&, int>>) {
                fn(*s, delta);
                return py::none();
            } else {
                return detail::to_object(fn(*s, delta));
            }
        },
        all, add);
}

// Scrolls `view` (a canvas or any widget with yview_scroll) by the wheel's
// -delta/120 units; for bind_wheel handlers.
void scroll_view_by_wheel(py::handle view, int delta);

// The busy state over every toplevel of the application while the object
// lives, when `slow` is true: Tk's `tk busy hold` on each (the "watch" cursor
// wherever the pointer is, and no click or key reaches a window meanwhile),
// drawn at once (update idletasks), since the work that follows holds the Tk
// loop. `widget` names the application (None: the default root; none open:
// nothing happens). Holds nest: a window already busy is left to the hold
// that took it. Released when the object goes, also while an error is being
// raised; a window destroyed meanwhile is skipped. Use it around any wait
// expected to take longer than about 0.2 s (a library read or write of a
// large file, see slow_file).
class BusyCursor {
public:
    BusyCursor(py::handle widget, bool slow);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    py::object call_;                  // the interpreter's tk.call
    std::vector<std::string> held_;    // windows this hold made busy
};
// Whether reading or rewriting the file at `path` takes long enough to show
// the busy cursor: a file of 1.5 MB (about 12,000 lines) or more.
bool slow_file(py::handle path);

}  // namespace common::tk
