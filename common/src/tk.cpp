#include "common/tk.hpp"

#include "common/input_contexts.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <cstdint>
#include <cstring>
#include <utility>

namespace common::tk {

// Looked up at every call, so a test can replace e.g. messagebox.showerror.
py::module_ tkinter() { return py::module_::import("tkinter"); }
py::module_ ttk() { return py::module_::import("tkinter.ttk"); }
py::module_ messagebox() { return py::module_::import("tkinter.messagebox"); }

namespace {
constexpr const char* kOverAttr = "_babblory_modal_over";   // path of the window acted in
constexpr const char* kSizeAttr = "_babblory_size";          // (w, h, "+X+Y" or "") last set through this layer

// The geometry a window was given through set_geometry_on_screen: a window
// not shown yet does not tell it (its `wm geometry` says 1x1).
void remember_geometry(py::handle window, long width, long height, const std::string& position) {
    window.attr(kSizeAttr) = py::make_tuple(width, height, position);
}

// While a grab is held (a modal dialog, a message box), a click on another
// window of this application reaches the grab window instead, and a click on
// another window's title bar moves the focus away from it, and a window put
// above it makes it (partly) hidden: after any of these, the
// window holding the grab is raised again when another window of this
// application came above it (`wm stackorder`). The check runs a little later,
// once the window manager has restacked; a window of another application
// coming to the front is left alone.
constexpr const char* kKeepFrontScript = R"tcl(
namespace eval ::babblory {
    variable front_pending {}
    proc modal_front {} {
        variable front_pending
        set front_pending {}
        # A window going meanwhile ends the check, never with an error.
        catch {raise_grab_window}
    }
    proc raise_grab_window {} {
        set g [grab current]
        if {$g eq "" || ![winfo exists $g]} return
        set top [winfo toplevel $g]
        if {![winfo ismapped $top]} return
        if {[catch {wm stackorder .} order] || ![llength $order]} return
        if {[lindex $order end] eq $top} return
        raise $top
        focus -force [focus -lastfor $top]
    }
    proc modal_check {} {
        variable front_pending
        if {[grab current] eq "" || $front_pending ne ""} return
        set front_pending [after 60 ::babblory::modal_front]
    }
    foreach event {<ButtonPress> <FocusIn> <FocusOut> <Visibility>} {
        bind all $event {+::babblory::modal_check}
    }
}
)tcl";

// Installs the check above once per interpreter.
void keep_grab_in_front(py::handle widget) {
    py::object call = widget.attr("tk").attr("call");
    if (truthy(call("info", "commands", "::babblory::modal_check"))) return;
    call("eval", kKeepFrontScript);
}

// Tk's message box (::tk::MessageBox of msgbox.tcl on X11) measured before
// it is shown: its message label made again, withdrawn, in a toplevel of
// its class, so that the option database gives it the font and wrap length
// the box's own gets; with the icon and a button as the box has them. Not
// laid out: each widget's requested height is known at once, and the box
// stacks them (box_probe_height).
//
// Tk centres a box over its parent and keeps its inside on the screen, so
// its title bar can push its bottom row off the screen and a panel may
// cover it: right after Tk placed a box (::tk::PlaceWindow), its frame is
// moved into `box_room` (the work area's left, top, right and bottom edges,
// then the window manager's decoration on each side), which the box's
// caller sets for the box it shows and clears after.
constexpr const char* kBoxScript = R"tcl(
namespace eval ::babblory {
    variable box_room {}
    proc box_probe {icon} {
        set w .__babblory_box_probe
        destroy $w
        option add *Dialog.msg.wrapLength 3i widgetDefault
        option add *Dialog.msg.font TkCaptionFont widgetDefault
        toplevel $w -class Dialog
        wm withdraw $w
        ttk::label $w.msg -anchor nw -justify left
        if {"::tk::icons::$icon" in [image names]} {
            ttk::label $w.bitmap -image ::tk::icons::$icon
        } else {
            ttk::label $w.bitmap
        }
        ttk::button $w.ok -text OK
        return $w
    }
    # The box's height with `text`: the taller of icon and message, and the
    # row of buttons, each with 2m above and below.
    proc box_probe_height {w text} {
        $w.msg configure -text $text
        set pad [winfo pixels $w 2m]
        expr {max([winfo reqheight $w.bitmap], [winfo reqheight $w.msg]) + [winfo reqheight $w.ok] + 4 * $pad}
    }
    # The height of one line of the message.
    proc box_probe_line {w} {
        $w.msg configure -text "x\nx"
        set two [winfo reqheight $w.msg]
        $w.msg configure -text x
        expr {$two - [winfo reqheight $w.msg]}
    }
    proc place_in_room {cmd code result op} {
        variable box_room
        set w [lindex $cmd 1]
        if {[llength $box_room] != 8 || ![winfo exists $w]} return
        lassign $box_room left top right bottom on_left on_top on_right on_bottom
        if {![regexp {([-+]-?\d+)([-+]-?\d+)$} [wm geometry $w] -> x y]} return
        set x [expr {$x}]
        set y [expr {$y}]
        set nx [expr {max($left, min($x, $right - [winfo reqwidth $w] - $on_left - $on_right))}]
        set ny [expr {max($top, min($y, $bottom - [winfo reqheight $w] - $on_top - $on_bottom))}]
        if {$nx != $x || $ny != $y} {wm geometry $w +$nx+$ny}
    }
    if {[info commands ::tk::PlaceWindow] eq ""} {auto_load ::tk::PlaceWindow}
    trace add execution ::tk::PlaceWindow leave ::babblory::place_in_room
}
)tcl";

void install_box_script(py::handle call) {
    if (truthy(call("info", "commands", "::babblory::box_probe"))) return;
    call("eval", kBoxScript);
}

const char* icon_of(const char* fn) {
    if (std::strcmp(fn, "showerror") == 0) return "error";
    if (std::strcmp(fn, "showwarning") == 0) return "warning";
    if (std::strcmp(fn, "showinfo") == 0) return "information";
    return "question";
}

// The list's text with the first `shown` items whole, then `part` (a cut
// item, "" for none), then "ほか N 件" for the items not shown.
std::string box_list_text(const BoxList& l, std::size_t shown, const std::string& part) {
    std::string text;
    auto line = [&text](const std::string& s) {
        if (!text.empty()) text += "\n";
        text += s;
    };
    if (!l.header.empty()) line(l.header);
    for (std::size_t i = 0; i < shown; ++i) line(l.items[i]);
    if (!part.empty()) line(part);
    const std::size_t left_out = l.items.size() - shown - (part.empty() ? 0 : 1) + l.more;
    if (left_out > 0) line("ほか " + std::to_string(left_out) + " 件");
    if (!l.footer.empty()) line(l.footer);
    return text;
}

// The longest start of `text` (whole UTF-8 characters) that, followed by
// "…", fits(); "" when not even one character does.
std::string cut_to_fit(const std::string& text, const std::function<bool(const std::string&)>& fits) {
    std::vector<std::size_t> ends;   // byte offsets after each character
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t lo = 0, hi = ends.size();   // characters: lo fit (or none), hi unknown
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(text.substr(0, ends[mid - 1]) + "…"))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo == 0 ? std::string() : text.substr(0, ends[lo - 1]) + "…";
}

// The text of `l` that fits(): every item when that fits, else the most
// whole items that fit; when not one does, the first item cut; when not
// even the header and footer fit, the whole text cut. No more than
// `at_most` items can fit (each takes a line at least), so no longer text
// is ever measured.
std::string fit_box_list(const BoxList& l, std::size_t at_most, const std::function<bool(const std::string&)>& fits) {
    const std::size_t most = l.items.size();
    if (most <= at_most) {
        std::string text = box_list_text(l, most, "");
        if (fits(text)) return text;
    }
    std::size_t lo = 0, hi = std::min(most, at_most + 1);   // lo items fit (0 checked below); hi do not
    if (!fits(box_list_text(l, 0, ""))) return cut_to_fit(box_list_text(l, 0, ""), fits);
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (fits(box_list_text(l, mid, "")))
            lo = mid;
        else
            hi = mid;
    }
    if (lo > 0 || most == 0) return box_list_text(l, lo, "");
    const std::string part =
        cut_to_fit(l.items[0], [&](const std::string& item) { return fits(box_list_text(l, 0, item)); });
    return box_list_text(l, 0, part);
}

// The box's text cut to the work area, with the room its frame is placed in.
std::string fit_to_screen(const char* fn, const BoxList& l, py::handle widget, std::string& room) {
    py::object call = widget.attr("tk").attr("call");
    install_box_script(call);
    const Area area = work_area(widget);
    const Decoration deco = decoration(widget);
    room.clear();
    for (long v : {area.x, area.y, area.x + area.width, area.y + area.height, deco.left, deco.top, deco.right, deco.bottom})
        room += std::to_string(v) + " ";
    const long most = area.height - deco.top - deco.bottom;
    const std::string probe = to_str(call("::babblory::box_probe", icon_of(fn)));
    struct Drop {
        py::object call;
        std::string path;
        ~Drop() {
            try {
                call("destroy", path);
            } catch (py::error_already_set&) {
            }
        }
    } drop{call, probe};
    const long line = std::max(1L, call("::babblory::box_probe_line", probe).cast<long>());
    // A text longer than this never fits a screen at the box's wrap length
    // (3 inches), unless most of it is characters of no width: it is not
    // laid out, which on a text of megabytes takes a second.
    constexpr std::size_t kLaidOutMost = 64 * 1024;
    return fit_box_list(l, static_cast<std::size_t>(std::max(0L, most / line)), [&](const std::string& text) {
        return text.size() <= kLaidOutMost && call("::babblory::box_probe_height", probe, text).cast<long>() <= most;
    });
}

// Sets the room a box is placed in for as long as it is shown.
struct BoxRoom {
    py::object call;
    BoxRoom(py::object c, const std::string& room) : call(std::move(c)) { call("set", "::babblory::box_room", room); }
    ~BoxRoom() {
        try {
            call("set", "::babblory::box_room", "");
        } catch (py::error_already_set&) {
        }
    }
};

py::object message(const char* fn, const std::string& title, const BoxList& list, py::handle parent,
                   const std::string& default_answer = "") {
    py::dict options;
    if (!parent.is_none()) options["parent"] = parent;
    if (!default_answer.empty()) options["default"] = default_answer;
    py::object widget;
    try {
        widget = parent.is_none() ? tkinter().attr("_get_default_root")("show a message box")
                                  : py::reinterpret_borrow<py::object>(parent);
        // A box holds the grab while it is open: it comes back to the front
        // as a modal dialog does.
        keep_grab_in_front(widget);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;   // no Tk yet: nothing to measure or keep in front of
        widget = py::object();
    }
    if (!widget) return messagebox().attr(fn)(title, box_list_text(list, list.items.size(), ""), **options);
    std::string room, text;
    try {
        text = fit_to_screen(fn, list, widget, room);
    } catch (py::error_already_set& e) {
        // Measuring failed (no ttk, a Tk going away): the box shows all of it.
        if (!e.matches(PyExc_Exception)) throw;
        text = box_list_text(list, list.items.size(), "");
        room.clear();
    }
    BoxRoom placed(widget.attr("tk").attr("call"), room);
    return messagebox().attr(fn)(title, text, **options);
}

BoxList plain(const std::string& text) { return BoxList{text, {}, ""}; }
}  // namespace

py::object show_error(const std::string& title, const std::string& text, py::handle parent) {
    return message("showerror", title, plain(text), parent);
}
py::object show_info(const std::string& title, const std::string& text, py::handle parent) {
    return message("showinfo", title, plain(text), parent);
}
py::object show_warning(const std::string& title, const std::string& text, py::handle parent) {
    return message("showwarning", title, plain(text), parent);
}
py::object show_info(const std::string& title, const BoxList& list, py::handle parent) {
    return message("showinfo", title, list, parent);
}
bool ask_yes_no(const std::string& title, const std::string& text, py::handle parent, const std::string& default_answer) {
    return truthy(message("askyesno", title, plain(text), parent, default_answer));
}
bool ask_yes_no(const std::string& title, const BoxList& list, py::handle parent, const std::string& default_answer) {
    return truthy(message("askyesno", title, list, parent, default_answer));
}

void report_error(py::handle parent, const std::string& prefix, const std::string& error) {
    show_error("エラー", prefix + error, parent);
}

void use_japanese_dialog_texts(py::handle widget) {
    // The English texts of Tk's message boxes and their Japanese ones; Tk
    // looks each up through msgcat with the English text as the key.
    static const char* const kTexts[][2] = {
        {"&Yes", "はい"}, {"&No", "いいえ"}, {"&OK", "OK"}, {"&Cancel", "キャンセル"}};
    py::object call = widget.attr("tk").attr("call");
    call("package", "require", "msgcat");
    // tk_messageBox names its buttons through ::tk::mc, whose namespace is ::tk.
    std::string script = "namespace eval ::tk {\n";
    for (const auto& t : kTexts) {
        script += "  ::msgcat::mcset [::msgcat::mclocale] {";
        script += t[0];
        script += "} {";
        script += t[1];
        script += "}\n";
    }
    script += "}";
    call("eval", script);
}

void keep_input_contexts_to_text(py::handle root) {
    auto address = root.attr("tk").attr("interpaddr")().cast<std::uintptr_t>();
    if (const char* why = input_contexts::install(reinterpret_cast<void*>(address)))
        console(std::string("入力メソッドの設定を変更できません: ") + why);
}

py::tuple font(int size, const char* style) {
    return style ? py::make_tuple("", size, style) : py::make_tuple("", size);
}

std::string widget_path(py::handle widget) { return py::str(widget).cast<std::string>(); }

int wheel_units(int delta) { return delta / 120; }  // C++ division truncates toward zero

void bind_wheel(py::handle widget, WheelFn fn, bool all, const std::string& add) {
    const char* method = all ? "bind_all" : "bind";
    auto bind = [&](const char* seq, py::cpp_function cb) {
        if (add.empty())
            widget.attr(method)(seq, cb);
        else
            widget.attr(method)(seq, cb, add);
    };
    bind("<MouseWheel>", py::cpp_function([fn](py::object event) {
             return fn(event, py::int_(event.attr("delta")).cast<int>());
         }));
    bind("<Button-4>", py::cpp_function([fn](py::object event) { return fn(event, 120); }));
    bind("<Button-5>", py::cpp_function([fn](py::object event) { return fn(event, -120); }));
}

bool window_open(py::handle win) {
    if (win.is_none()) return false;
    try {
        return truthy(win.attr("winfo_exists")());
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
}

bool raise_if_open(py::handle win) {
    if (!window_open(win)) return false;
    win.attr("deiconify")();
    win.attr("lift")();
    return true;
}

void on_destroy(py::handle window, std::function<void()> fn) {
    std::string path = widget_path(window);
    auto done = std::make_shared<bool>(false);
    window.attr("bind")(
        "<Destroy>",
        py::cpp_function([path, fn, done](py::object event) {
            if (*done || widget_path(event.attr("widget")) != path) return;
            *done = true;
            fn();
        }),
        "+");
}

namespace {
// Owns the strong references of one window; lives in a capsule on the window.
struct Keeper {
    std::vector<std::shared_ptr<void>> states;
    std::vector<std::shared_ptr<WindowState>> window_states;   // found again by state_of
};
constexpr const char* kKeeperAttr = "_babblory_window_state";

// The window's keeper, made with its destroy handler on first use.
Keeper& keeper_of(py::handle window) {
    if (!py::hasattr(window, kKeeperAttr)) {
        auto* keeper = new Keeper();
        window.attr(kKeeperAttr) = py::capsule(keeper, [](void* p) { delete static_cast<Keeper*>(p); });
        py::object win = py::reinterpret_borrow<py::object>(window);
        // The destroy handler must not hold the window itself strongly, or
        // the window, the handler and the state would keep each other alive.
        py::object ref = py::module_::import("weakref").attr("ref")(win);
        on_destroy(window, [ref]() {
            py::object w = ref();
            if (!w.is_none() && py::hasattr(w, kKeeperAttr)) py::delattr(w, kKeeperAttr);
        });
    }
    py::capsule cap = window.attr(kKeeperAttr);
    return *static_cast<Keeper*>(cap.get_pointer());
}
}  // namespace

void keep_until_destroyed(py::handle window, std::shared_ptr<void> state) {
    keeper_of(window).states.push_back(std::move(state));
}

std::vector<std::shared_ptr<WindowState>> detail::window_states(py::handle window) {
    if (!py::hasattr(window, kKeeperAttr)) return {};
    return keeper_of(window).window_states;
}

void set_timer(WindowState& s, WindowTimer& timer, const std::string& when) {
    if (timer.pending()) return;
    timer.id = to_str(s.win.attr("tk").attr("call")("after", when, timer.cmd));
    s.timers->insert(timer.id);
}

std::string fit_geometry(const std::string& geometry, int max_w, int max_h, int room_w, int room_h) {
    long w = 0, h = 0, x = 0, y = 0;
    int used = 0;
    const char* g = geometry.c_str();
    const bool sized = std::sscanf(g, "%ldx%ld%n", &w, &h, &used) == 2 && used > 0 && w >= 0 && h >= 0 &&
                       std::isdigit(static_cast<unsigned char>(g[0]));
    if (!sized) return geometry;
    const bool placed = g[used] == '+' && std::sscanf(g + used, "+%ld+%ld", &x, &y) == 2 && std::strchr(g + used + 1, '-') == nullptr;
    if (g[used] != '\0' && !placed) return geometry;
    w = std::min<long>(w, std::max(max_w, 1));
    h = std::min<long>(h, std::max(max_h, 1));
    std::string out = std::to_string(w) + "x" + std::to_string(h);
    if (!placed) return out;
    x = std::max<long>(0, std::min<long>(x, (room_w > 0 ? room_w : max_w) - w));
    y = std::max<long>(0, std::min<long>(y, (room_h > 0 ? room_h : max_h) - h));
    return out + "+" + std::to_string(x) + "+" + std::to_string(y);
}

Decoration decoration(py::handle widget) {
    py::object root = widget.attr("_root")();
    for (py::object top : {py::object(widget.attr("winfo_toplevel")()), root}) {
        auto frame = frame_area(top);
        if (!frame) continue;
        const long x = top.attr("winfo_rootx")().cast<long>(), y = top.attr("winfo_rooty")().cast<long>();
        const Decoration d{x - frame->x, y - frame->y, frame->x + frame->width - x - top.attr("winfo_width")().cast<long>(),
                           frame->y + frame->height - y - top.attr("winfo_height")().cast<long>()};
        if (d.left >= 0 && d.top >= 0 && d.right >= 0 && d.bottom >= 0) return d;
    }
    // Tk's allowance: `wm maxsize` is the screen less a frame it assumes.
    py::tuple most = root.attr("wm_maxsize")();
    const long spare_w = root.attr("winfo_screenwidth")().cast<long>() - most[0].cast<long>();
    const long spare_h = root.attr("winfo_screenheight")().cast<long>() - most[1].cast<long>();
    const long side = std::max(0L, spare_w / 2);
    return Decoration{side, std::max(0L, spare_h - side), side, side};
}

namespace {
// The largest inside a window may have: Tk's `wm maxsize` (the screen less
// the frame Tk assumes), within the work area less the frame.
std::pair<int, int> max_size(py::handle window) {
    py::tuple size = window.attr("wm_maxsize")();
    const Area area = work_area(window);
    const Decoration deco = decoration(window);
    return {static_cast<int>(std::min(size[0].cast<long>(), area.width - deco.left - deco.right)),
            static_cast<int>(std::min(size[1].cast<long>(), area.height - deco.top - deco.bottom))};
}
}  // namespace

void set_geometry_on_screen(py::handle window, const std::string& geometry) {
    auto [w, h] = max_size(window);
    // A position is kept on the screen by the window manager's frame where
    // that is known (the main window's, which every window shares), else by
    // the window alone: a position the window manager chose had its whole
    // frame on the screen, so it stays as it was, and Tk's guess at the
    // frame (`wm maxsize`) would move it.
    py::object root = window.attr("_root")();
    int room_w = root.attr("winfo_screenwidth")().cast<int>(), room_h = root.attr("winfo_screenheight")().cast<int>();
    if (auto frame = frame_position(root)) {
        const long left = root.attr("winfo_rootx")().cast<long>() - frame->first;
        const long top = root.attr("winfo_rooty")().cast<long>() - frame->second;
        if (left >= 0 && top >= 0) {
            room_w -= static_cast<int>(2 * left);
            room_h -= static_cast<int>(top + left);
        }
    }
    const std::string fitted = fit_geometry(geometry, w, h, room_w, room_h);
    window.attr("geometry")(fitted);
    long fw = 0, fh = 0;
    int used = 0;
    if (std::sscanf(fitted.c_str(), "%ldx%ld%n", &fw, &fh, &used) == 2) {
        const std::string position = fitted.substr(static_cast<std::size_t>(used));
        remember_geometry(window, fw, fh, position.empty() || position[0] != '+' ? "" : position);
    }
}

bool restore_geometry(py::handle window, py::handle prefs, const std::string& name, const std::string& fallback) {
    py::object geometry = prefs.attr("get_window_geometry")(name, fallback);
    set_geometry_on_screen(window, to_str(geometry));
    return geometry.equal(py::str(fallback));
}

std::string saved_geometry(py::handle window) {
    std::string g = to_str(window.attr("geometry")());
    const auto plus = g.find('+');
    long x = 0, y = 0;
    if (plus == std::string::npos || std::sscanf(g.c_str() + plus, "+%ld+%ld", &x, &y) != 2) return g;
    const std::string size = g.substr(0, plus);
    if (auto frame = frame_position(window))
        return size + "+" + std::to_string(frame->first) + "+" + std::to_string(frame->second);
    // No X server to ask: where `wm geometry` is right, the inside lies
    // within a title bar and border of it.
    constexpr long kDecoration = 64;   // more than a title bar and a border
    const long rx = window.attr("winfo_rootx")().cast<long>(), ry = window.attr("winfo_rooty")().cast<long>();
    if (rx - x >= 0 && rx - x < kDecoration && ry - y >= 0 && ry - y < kDecoration) return g;
    return size + "+" + std::to_string(rx) + "+" + std::to_string(ry);
}

void close_saving_geometry(py::handle window, py::handle prefs, const std::string& name) {
    try {
        prefs.attr("save_window_size")(name, window);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        console("ウィンドウサイズの保存に失敗しました: " + error_text(e.value()));
    }
    window.attr("destroy")();
}

py::object checkbutton(py::handle parent, py::dict options) {
    if (!options.contains("name")) {
        py::dict children = parent.attr("children");
        std::string name;
        for (int n = 1;; ++n) {
            name = "check" + std::to_string(n);
            if (!children.contains(py::str(name))) break;
        }
        options["name"] = name;
    }
    return tkinter().attr("Checkbutton")(parent, **options);
}

void set_min_size(py::handle window, const ScrollArea* scrolled) {
    using namespace pybind11::literals;
    // A window not shown yet is laid out hidden, so that it first shows
    // (and a window manager places it) at its final size.
    const bool mapped = truthy(window.attr("winfo_ismapped")());
    const bool hide = !mapped && to_str(window.attr("state")()) == "normal";
    if (hide) window.attr("withdraw")();
    window.attr("update_idletasks")();
    if (!window_open(window)) return;   // an idle callback closed it
    if (scrolled) {
        // The content's width is known only once it is laid out.
        const int need = scrolled->frame.attr("winfo_reqwidth")().cast<int>();
        py::object canvas = scrolled->canvas;
        if (canvas.attr("winfo_pixels")(canvas.attr("cget")("width")).cast<int>() != need) {
            canvas.attr("configure")("width"_a = need);
            window.attr("update_idletasks")();
            if (!window_open(window)) return;
        }
    }
    auto [max_w, max_h] = max_size(window);
    const int w = std::min(window.attr("winfo_reqwidth")().cast<int>(), std::max(max_w, 1));
    const int h = std::min(window.attr("winfo_reqheight")().cast<int>(), std::max(max_h, 1));
    window.attr("wm_minsize")(w, h);
    // Tk keeps the window at least that large by itself. A window not shown
    // yet is given its grown size here, so that a position it was given
    // stays on the screen and a dialog is centred at that size.
    if (!mapped && py::hasattr(window, kSizeAttr)) {
        py::tuple given = window.attr(kSizeAttr);
        const long gw = given[0].cast<long>(), gh = given[1].cast<long>();
        if (gw < w || gh < h) {
            const std::string size = std::to_string(std::max<long>(gw, w)) + "x" + std::to_string(std::max<long>(gh, h));
            set_geometry_on_screen(window, size + given[2].cast<std::string>());
        }
    }
    if (hide) window.attr("deiconify")();
}

namespace {

// One started opener, polled from the root's event loop until it exits. The
// poll command is made once and handed to `after` again at each step; it is
// let go when the process has exited (or the root is gone).
struct OpenerWatch {
    py::object proc, root, tick;
    std::string command;
    OpenerErrorFn on_error;
};

void poll_opener(std::shared_ptr<OpenerWatch> w) {  // held here: the command may go while it runs
    try {
        py::object code = w->proc.attr("poll")();
        if (code.is_none()) {
            w->root.attr("after")(kOpenerPollMs, w->tick);
            return;
        }
        w->tick = py::object();
        long long status = py::int_(code).cast<long long>();
        if (status > 0)
            w->on_error(w->command + " が終了コード " + std::to_string(status) + " で終了しました");
        else if (status < 0)
            w->on_error(w->command + " がシグナル " + std::to_string(-status) + " で終了しました");
    } catch (py::error_already_set& e) {
        // The root went away, or the report itself failed: nothing is left to show it in.
        if (!e.matches(PyExc_Exception)) throw;
        w->tick = py::object();
        console("ファイルを開くアプリの終了を確認できませんでした: " + error_text(e.value()));
    }
}

}  // namespace

void open_with_default_app(const std::string& path, py::handle widget, OpenerErrorFn on_error) {
    // os.startfile and subprocess.Popen are looked up here, so a test can stand in for the opener.
    std::string platform = py::module_::import("sys").attr("platform").cast<std::string>();
    if (platform == "win32") {
        py::module_::import("os").attr("startfile")(path);
        return;
    }
    auto w = std::make_shared<OpenerWatch>();
    w->command = platform == "darwin" ? "open" : "xdg-open";
    py::list argv;
    argv.append(w->command);
    argv.append(path);
    w->proc = py::module_::import("subprocess").attr("Popen")(argv);
    w->root = widget.attr("_root")();
    w->on_error = std::move(on_error);
    // The command holds the watch until the process is done; the watch lets
    // go of the command then, so nothing stays behind.
    w->tick = py::cpp_function([w]() { poll_opener(w); });
    w->root.attr("after")(kOpenerPollMs, w->tick);
}

}  // namespace common::tk

// ---- the window skeleton ------------------------------------------------------

namespace common::tk {

namespace {
py::object weak_ref(py::handle obj) { return py::module_::import("weakref").attr("ref")(obj); }
}  // namespace

void adopt_window_state(py::handle window, const std::shared_ptr<WindowState>& state) {
    state->win = py::reinterpret_borrow<py::object>(window);
    // Pending timers are cancelled through the interpreter, not the window:
    // the handler must not keep the window alive, and it may run after the
    // state itself is gone.
    auto timers = state->timers;
    py::object interp = window.attr("tk");
    on_destroy(window, [timers, interp]() {
        for (const std::string& id : *timers) {
            try {
                interp.attr("call")("after", "cancel", id);
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_Exception)) throw;
            }
        }
        timers->clear();
    });
    keeper_of(window).window_states.push_back(state);
}

void track_in_slot(py::handle owner, const char* slot, py::handle win, std::vector<std::string> also_clear) {
    owner.attr(slot) = win;
    py::object ref = weak_ref(owner);
    std::string path = widget_path(win), name = slot;
    also_clear.insert(also_clear.begin(), name);
    on_destroy(win, [ref, path, name, also_clear]() {
        py::object o = ref();
        if (o.is_none()) return;
        py::object current = py::getattr(o, name.c_str(), py::none());
        if (!current.is_none() && widget_path(current) != path) return;  // a newer window took the slot
        for (const std::string& attr : also_clear) o.attr(attr.c_str()) = py::none();
    });
}

namespace {
std::string schedule(WindowState& s, py::object call, std::function<void()> fn) {
    auto timers = s.timers;
    auto id = std::make_shared<std::string>();
    py::object result = call(py::cpp_function([timers, id, fn]() {
        timers->erase(*id);
        fn();
    }));
    *id = py::str(result).cast<std::string>();
    timers->insert(*id);
    return *id;
}
}  // namespace

std::string after_ms(WindowState& s, int ms, std::function<void()> fn) {
    py::object after = s.win.attr("after");
    return schedule(s, py::cpp_function([after, ms](py::object cb) { return after(ms, cb); }), std::move(fn));
}

std::string after_idle_ms(WindowState& s, std::function<void()> fn) {
    return schedule(s, s.win.attr("after_idle"), std::move(fn));
}

void cancel_timer(WindowState& s, const std::string& id) {
    if (id.empty() || !s.timers->count(id)) return;
    s.timers->erase(id);
    s.win.attr("after_cancel")(id);
}

ScrollArea scroll_area(py::handle parent, const ScrollOptions& opts) {
    using namespace pybind11::literals;
    py::module_ tk = tkinter();
    ScrollArea a;
    a.canvas = tk.attr("Canvas")(parent, **opts.canvas_options);
    a.scrollbar = tk.attr("Scrollbar")(parent, "orient"_a = "vertical", "command"_a = a.canvas.attr("yview"));
    a.canvas.attr("configure")("yscrollcommand"_a = a.scrollbar.attr("set"));
    // The scrollbar is packed first so that a narrow window squeezes the
    // canvas, never the scrollbar.
    a.scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    a.canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    a.frame = tk.attr("Frame")(a.canvas, **opts.frame_options);
    a.window_id = a.canvas.attr("create_window")(py::make_tuple(0, 0), "window"_a = a.frame, "anchor"_a = "nw");

    // Bindings hold the canvas weakly: the canvas owns the frame they sit on.
    py::object canvas_ref = weak_ref(a.canvas);
    a.frame.attr("bind")("<Configure>", py::cpp_function([canvas_ref](py::object) {
                             py::object canvas = canvas_ref();
                             if (!canvas.is_none()) canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
                         }));
    if (opts.fit_width) {
        py::object id = a.window_id;
        a.canvas.attr("bind")("<Configure>", py::cpp_function([canvas_ref, id](py::object event) {
                                  py::object canvas = canvas_ref();
                                  if (!canvas.is_none()) canvas.attr("itemconfigure")(id, "width"_a = event.attr("width"));
                              }));
    }
    if (opts.wheel) {
        bind_scroll_wheel(a, a.canvas);
        bind_scroll_wheel(a, a.frame);
    }
    return a;
}

void bind_scroll_wheel(const ScrollArea& area, py::handle widget) {
    py::object canvas_ref = weak_ref(area.canvas);
    bind_wheel(widget, [canvas_ref](py::object, int delta) -> py::object {
        py::object canvas = canvas_ref();
        int units = wheel_units(-delta);
        if (canvas.is_none() || units == 0) return py::none();
        canvas.attr("yview_scroll")(units, "units");
        return py::str("break");
    });
}

py::object answer_row(py::handle dialog, const std::vector<Answer>& answers, py::object pady, const std::string& name) {
    using namespace pybind11::literals;
    py::module_ tk = tkinter();
    py::object row = name.empty() ? tk.attr("Frame")(dialog) : tk.attr("Frame")(dialog, "name"_a = name);
    row.attr("pack")("pady"_a = pady);
    for (const Answer& a : answers) {
        py::dict options("text"_a = a.text, "width"_a = 12, "command"_a = a.command);
        if (a.go) options["background"] = "#ccffcc";
        if (a.is_default) options["default"] = "active";
        tk.attr("Button")(row, **options).attr("pack")("side"_a = "left", "padx"_a = 8);
    }
    return row;
}

void scroll_view_by_wheel(py::handle view, int delta) {
    const int units = wheel_units(-delta);
    if (units != 0) view.attr("yview_scroll")(units, "units");
}

namespace {
std::pair<long, long> size_of(py::handle dialog) {
    if (py::hasattr(dialog, kSizeAttr)) {
        py::tuple size = dialog.attr(kSizeAttr);
        return {size[0].cast<long>(), size[1].cast<long>()};
    }
    return {dialog.attr("winfo_reqwidth")().cast<long>(), dialog.attr("winfo_reqheight")().cast<long>()};
}

// The window acted in, when it is still there and shown.
py::object over_of(py::handle dialog) {
    if (!py::hasattr(dialog, kOverAttr)) return py::none();
    try {
        py::object over = dialog.attr("nametowidget")(dialog.attr(kOverAttr));
        if (window_open(over) && truthy(over.attr("winfo_ismapped")())) return over;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
    return py::none();
}

// Places the withdrawn `dialog` so that its inside is centred over the
// inside of the window acted in (the screen when that is gone), its whole
// frame within the work area; a dialog larger than the work area shrinks to
// it. `wm geometry +X+Y` places the frame: the dialog's title bar and border
// are taken to be those of the window acted in.
void centre_over(py::handle dialog) {
    dialog.attr("update_idletasks")();
    auto [w, h] = size_of(dialog);
    const Area area = work_area(dialog);
    long cx = area.x + area.width / 2, cy = area.y + area.height / 2;
    py::object over = over_of(dialog);
    if (!over.is_none()) {
        cx = over.attr("winfo_rootx")().cast<long>() + over.attr("winfo_width")().cast<long>() / 2;
        cy = over.attr("winfo_rooty")().cast<long>() + over.attr("winfo_height")().cast<long>() / 2;
    }
    const Decoration deco = decoration(over.is_none() ? py::reinterpret_borrow<py::object>(dialog) : over);
    const long across = deco.left + deco.right, down = deco.top + deco.bottom;
    std::string size;
    if (w > area.width - across || h > area.height - down) {
        w = std::max(1L, std::min(w, area.width - across));
        h = std::max(1L, std::min(h, area.height - down));
        size = std::to_string(w) + "x" + std::to_string(h);
    }
    long x = cx - w / 2 - deco.left, y = cy - h / 2 - deco.top;
    x = std::max(area.x, std::min(x, area.x + area.width - w - across));
    y = std::max(area.y, std::min(y, area.y + area.height - h - down));
    dialog.attr("geometry")(size + "+" + std::to_string(x) + "+" + std::to_string(y));
}
}  // namespace

std::pair<long, long> tip_position(long x, long y, long w, long h, const Area& avoid, const Area& area) {
    x = std::max(area.x, std::min(x, area.x + area.width - w));
    y = std::max(area.y, std::min(y, area.y + area.height - h));
    const bool covers = x < avoid.x + avoid.width && avoid.x < x + w && y < avoid.y + avoid.height && avoid.y < y + h;
    if (covers) y = std::max(area.y, avoid.y - h);
    return {x, y};
}

void show_tip(py::handle tip, long x, long y, const Area& avoid) {
    // Laid out while still withdrawn, so that it shows once, in its place.
    tip.attr("update_idletasks")();
    if (!window_open(tip)) return;
    const long w = tip.attr("winfo_reqwidth")().cast<long>(), h = tip.attr("winfo_reqheight")().cast<long>();
    auto [px, py_] = tip_position(x, y, w, h, avoid, work_area(tip));
    tip.attr("wm_geometry")("+" + std::to_string(px) + "+" + std::to_string(py_));
    tip.attr("deiconify")();
}

void make_modal(py::handle dialog, py::handle acted_in) {
    py::object over = acted_in.attr("winfo_toplevel")();
    // Hidden until its contents are built and it is placed (show_modal), so
    // that it never shows where the window manager would put it first.
    dialog.attr("withdraw")();
    dialog.attr("transient")(over);
    dialog.attr(kOverAttr) = widget_path(over);
    keep_grab_in_front(dialog);
}

void show_modal(py::handle dialog) {
    if (!window_open(dialog)) return;
    if (!truthy(dialog.attr("winfo_ismapped")())) {
        centre_over(dialog);
        dialog.attr("deiconify")();
    }
    dialog.attr("lift")();
    try {
        dialog.attr("grab_set")();
    } catch (py::error_already_set& e) {
        // Another application may hold a global grab; the dialog still works.
        if (!e.matches(tkinter().attr("TclError"))) throw;
    }
}

void wait_closed(py::handle dialog) {
    show_modal(dialog);
    tkinter().attr("Misc").attr("wait_window")(dialog);
}

}  // namespace common::tk
