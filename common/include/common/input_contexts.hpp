// Input-method contexts only for the toplevels and the widgets that take
// text (see common/src/input_contexts.cpp for how and why). Plain C++: the Tk side
// includes Xlib, whose macros clash with pybind11; Python callers go through
// common::tk::keep_input_contexts_to_text (common/tk.hpp).
#pragma once

namespace common::tk::input_contexts {

// Guards the Tk application of the Tcl interpreter at `interp` (tkinter's
// `tk.interpaddr()`): its main window gets its input-method context now,
// before it is shown; every other toplevel and every widget that takes text
// gets one in the event that maps it, and no other window ever does. A
// window's FocusIn focuses its context and lets the previous one go. Nothing
// changes where `tk useinputmethods` is off, and a later change of it stands. One application per thread: while one is
// guarded, installing for another does nothing; the guard goes with its main
// window. Returns nullptr, or why it could not be installed (no Tk 8.6).
const char* install(void* interp);

}  // namespace common::tk::input_contexts
