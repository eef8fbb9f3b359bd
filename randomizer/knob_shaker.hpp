// Shared declarations of module knob_shaker. KnobShaker keeps its state as
// Python attributes (config, _win, _widget_vars, _prefs_ledger).
#pragma once

#include "common/py.hpp"
#include "common/tk.hpp"

struct KnobShaker {};
using KnobShakerClass = py::class_<KnobShaker>;

// Module tables SETTINGS_META, _SYMBOL_CHOICES, CHOICE_LABELS (tables.cpp).
void define_tables(py::module_& m);
// get_default_config() (config.cpp).
py::dict get_default_config();
// __init__, set_prefs_ledger, save, refresh_window (config.cpp).
void define_config_methods(KnobShakerClass& cls);
// apply_random and open_window (window.cpp).
void define_window_methods(KnobShakerClass& cls);

// SETTINGS_META of the module, looked up on the imported module.
py::list settings_meta();
