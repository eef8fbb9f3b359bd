// Input-method contexts only for the windows that hold the keyboard focus
// (see common/src/input_contexts.cpp for how and why). Plain C++: the Tk side
// includes Xlib, whose macros clash with pybind11; Python callers go through
// common::tk::keep_input_contexts_to_focus (common/tk.hpp).
#pragma once

namespace common::tk::input_contexts {

// Guards the Tk application of the Tcl interpreter at `interp` (tkinter's
// `tk.interpaddr()`): from its main window's first draw on, a window gets an
// input-method context when it takes the keyboard focus, focused at once, and
// no other window gets one; keys typed before that first context are held
// and then go through the input method in their order. Nothing changes where
// `tk useinputmethods` is off. One application per thread: while one is
// guarded, installing for another does nothing; the guard goes with its main
// window. Returns nullptr, or why it could not be installed (no Tk 8.6).
const char* install(void* interp);

}  // namespace common::tk::input_contexts
