// Input-method contexts for the windows that take typed text, and for no
// other window.
//
// While `tk useinputmethods` is on, Tk gives every X window an input context
// (XIC) the first time that window handles any event, and sets the context's
// focus on a FocusIn that finds it made. With an input method server each
// context costs round trips to it, so the ~150 windows of the main window
// would make theirs while it first shows, and again whenever the pointer
// first crosses a label or a slider; a button that takes the focus by Tab
// would make one right then, while the next keys are on their way (fcitx5
// then sends what was typed meanwhile to the context focused before). Yet
// text is only ever typed into entries and text boxes, and an input method's
// on/off key may be pressed in a window holding the focus itself.
//
// So a generic handler, which Tk runs before it looks at an event, turns the
// switch on for the events of the toplevels and the widgets that take text,
// and off for every other event: those windows make their contexts in the
// event that maps them, long before a key comes, and their FocusIn focuses
// the context. A key event finds the switch on when the window holding the
// focus has a context (Tk then reads the input method's text through it),
// and off otherwise (a button reads its keys plainly). Keys are filtered
// through the focus window's context as Tk reads them off the X queue, which
// does not look at the switch.
//
// The first context also opens the connection to the input method, which
// takes a third of a second; keys that pile up meanwhile are lost (Xlib keeps
// track of one key handed back by the input method at a time). That context
// is made for the main window before it is mapped, when no key can come yet.
//
// This file includes Tcl's and Tk's headers (through their stubs, so it calls
// whatever Tk the interpreter loaded) and Xlib's; it stays apart from
// pybind11, whose names Xlib's macros would clash with.
#include "common/input_contexts.hpp"

#include <tcl.h>
#include <tk.h>

#include <dlfcn.h>

#include <cstring>
#include <unordered_set>

namespace common::tk::input_contexts {

namespace {

struct Guard {
    Tcl_Interp* interp = nullptr;
    // Tk's `tk useinputmethods`, called directly: on its own main window,
    // which it still reaches while that window is being destroyed.
    Tcl_ObjCmdProc* switch_proc = nullptr;
    ClientData switch_data = nullptr;
    Tcl_Obj* words[3] = {};  // "useinputmethods", "0", "1"
    bool on = true;          // the switch as last set here
    bool retired = false;    // someone else set the switch: left alone from then on
    std::unordered_set<Tk_Window> typing_windows;  // toplevels and the widgets that take text
    Tk_Window focus = nullptr;                     // the window holding the focus, as FocusIn told
};

// This thread's guard: one application (one main window) at a time.
Guard* current = nullptr;

// The switch now, and (when `to` is 0 or 1) set to `to`; -1 on an error.
int call_switch(Guard& g, int to) {
    // Tk calls the handler from inside commands (focus, event generate),
    // whose result must stay as it is.
    Tcl_InterpState saved = Tcl_SaveInterpState(g.interp, TCL_OK);
    Tcl_Obj* objv[2] = {g.words[0], g.words[to > 0 ? 2 : 1]};
    int value = -1;
    if (g.switch_proc(g.switch_data, g.interp, to >= 0 ? 2 : 1, objv) == TCL_OK &&
        Tcl_GetBooleanFromObj(nullptr, Tcl_GetObjResult(g.interp), &value) != TCL_OK)
        value = -1;
    Tcl_RestoreInterpState(g.interp, saved);
    return value;
}

void set_switch(Guard& g, bool on) {
    if (g.retired || g.on == on) return;
    // Turned over by someone else meanwhile (a test, a user's script): that
    // choice stands.
    if (call_switch(g, -1) != (g.on ? 1 : 0)) {
        g.retired = true;
        return;
    }
    if (call_switch(g, on ? 1 : 0) == (on ? 1 : 0)) g.on = on;
}

// Widgets that take typed text.
bool takes_text(Tk_Window w) {
    static const char* const kClasses[] = {"Entry", "Text", "Spinbox", "TEntry", "TCombobox", "TSpinbox"};
    const char* cls = Tk_Class(w);
    if (cls == nullptr) return false;
    for (const char* c : kClasses)
        if (std::strcmp(cls, c) == 0) return true;
    return false;
}

using UnsetFocusFn = void (*)(XIC);

// Tk focuses a window's context on its FocusIn but never unfocuses it:
// an input method then holds several contexts focused, and may send what
// is typed to another one than the window holding the focus.
void unset_focus(Tk_Window w) {
    static const UnsetFocusFn fn = [] {
        void* h = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return h ? reinterpret_cast<UnsetFocusFn>(dlsym(h, "XUnsetICFocus")) : nullptr;
    }();
    XIC context = reinterpret_cast<Tk_FakeWin*>(w)->dummy9;  // Tk's inputContext
    if (fn != nullptr && context != nullptr) fn(context);
}

bool takes_the_focus(const XEvent* ev) {
    // The windows the focus only passes through on its way get FocusIn with
    // a virtual detail; the one that takes it gets another.
    switch (ev->xfocus.detail) {
    case NotifyAncestor:
    case NotifyInferior:
    case NotifyNonlinear:
    case NotifyPointer:
        return true;
    default:
        return false;
    }
}

int on_event(ClientData data, XEvent* ev) {
    Guard& g = *static_cast<Guard*>(data);
    if (ev->xany.window == None) return 0;
    Tk_Window w = Tk_IdToWindow(ev->xany.display, ev->xany.window);
    if (w == nullptr) return 0;
    switch (ev->type) {
    case DestroyNotify:
        g.typing_windows.erase(w);
        if (g.focus == w) g.focus = nullptr;
        return 0;
    case KeyPress:
    case KeyRelease:
        // Tk hands keys to the window holding the focus.
        set_switch(g, g.focus != nullptr && g.typing_windows.count(g.focus) > 0);
        return 0;
    case FocusIn:
        if (takes_the_focus(ev) && Tk_PathName(w) != nullptr) {
            // Tk tells a toplevel nothing when the focus moves into one of
            // its widgets: the window that had it lets its context go here.
            if (g.focus != nullptr && g.focus != w && g.typing_windows.count(g.focus) > 0) unset_focus(g.focus);
            g.focus = w;
        }
        break;
    case FocusOut:
        if (takes_the_focus(ev) && g.typing_windows.count(w) > 0) unset_focus(w);
        break;
    case MapNotify:
        // Its context is made in this event, long before a key comes.
        if (ev->xmap.window == ev->xmap.event && Tk_PathName(w) != nullptr && (Tk_IsTopLevel(w) || takes_text(w)))
            g.typing_windows.insert(w);
        break;
    default:
        break;
    }
    set_switch(g, g.typing_windows.count(w) > 0);
    return 0;
}

void uninstall(Guard* g) {
    Tk_DeleteGenericHandler(on_event, g);
    // Input methods on again, as Tk had them, for any application after.
    set_switch(*g, true);
    for (Tcl_Obj* word : g->words) Tcl_DecrRefCount(word);
    if (current == g) current = nullptr;
    delete g;
}

void on_main_event(ClientData data, XEvent* ev) {
    if (ev->type == DestroyNotify) uninstall(static_cast<Guard*>(data));
}

}  // namespace

const char* install(void* interp_address) {
    Tcl_Interp* interp = static_cast<Tcl_Interp*>(interp_address);
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) return "Tcl 8.6 is needed";
    if (Tk_InitStubs(interp, "8.6", 0) == nullptr) return "Tk 8.6 is needed";
    Tk_Window main = Tk_MainWindow(interp);
    if (main == nullptr) return "no Tk main window";
    if (current != nullptr) return nullptr;  // this application's, or another's still open
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, "::tk::useinputmethods", &info) || info.objProc == nullptr)
        return "no tk useinputmethods";

    Guard* g = new Guard;
    g->interp = interp;
    g->switch_proc = info.objProc;
    g->switch_data = info.objClientData;
    g->words[0] = Tcl_NewStringObj("useinputmethods", -1);
    g->words[1] = Tcl_NewIntObj(0);
    g->words[2] = Tcl_NewIntObj(1);
    for (Tcl_Obj* word : g->words) Tcl_IncrRefCount(word);
    // Where Tk found no input method, or input methods were turned off
    // before, nothing changes.
    if (call_switch(*g, -1) != 1) {
        for (Tcl_Obj* word : g->words) Tcl_DecrRefCount(word);
        delete g;
        return nullptr;
    }
    current = g;
    Tk_CreateGenericHandler(on_event, g);
    Tk_CreateEventHandler(main, StructureNotifyMask, on_main_event, g);

    // The main window's context now, while nothing can type into it: an event
    // it handles with the switch on makes it (a virtual event nothing binds).
    // It is focused when the main window takes the focus.
    Tk_MakeWindowExist(main);
    g->typing_windows.insert(main);
    Tcl_Obj* generate[4] = {Tcl_NewStringObj("event", -1), Tcl_NewStringObj("generate", -1),
                            Tcl_NewStringObj(Tk_PathName(main), -1), Tcl_NewStringObj("<<BabbloryInputContext>>", -1)};
    for (Tcl_Obj* word : generate) Tcl_IncrRefCount(word);
    Tcl_InterpState saved = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_EvalObjv(interp, 4, generate, TCL_EVAL_GLOBAL);
    Tcl_RestoreInterpState(interp, saved);
    for (Tcl_Obj* word : generate) Tcl_DecrRefCount(word);
    return nullptr;
}

}  // namespace common::tk::input_contexts
