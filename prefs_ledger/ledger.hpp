// Shared declarations of module prefs_ledger. PrefsLedger keeps its state as
// Python attributes: `app`, `settings_file` and `_data`, the content of
// settings.json as last read or written:
//   {"settings": {key: value}, "randomizer_config": {...},
//    "window_geometry": {name: "WxH+X+Y"}, "presets": {name: {"settings": ...,
//    "randomizer_config": ...}}}
// `_settings_pending`, true while the settings and randomiser configuration
// in `_data` are a save not yet written, and `_retry`, the timer that writes
// it once the lock is free (see save_settings).
#pragma once

#include "common/py.hpp"

// ---- the main window's settings (settings_table.cpp) ----------------------
// Every setting of the main window that can be read, by its key.
py::dict read_current_settings(py::handle app);
// Puts stored values into the main window's widgets; keys that are unknown,
// missing or hold a value of the wrong kind are skipped.
void apply_settings(py::handle app, py::handle settings);
// A copy of a randomiser configuration holding only well-typed fields.
py::dict clean_randomizer_config(py::handle config);
// Stored configuration entries merged over the randomiser's current
// configuration; the result replaces knob_shaker.config.
void apply_randomizer_config(py::handle app, py::handle stored);

// ---- the settings file (prefs_ledger.cpp) ---------------------------------
// The in-memory content of settings.json, read from the file on first use.
py::dict ledger_data(py::handle self);
// What a write of settings.json carries of this copy's data. The presets and
// window sizes always go as this copy's own changes applied to what is stored
// (another copy's kept); the settings and the randomiser configuration are
// one copy's whole, so only a save of them replaces the stored ones.
enum class Carry {
    // The presets and window sizes alone: the stored settings and randomiser
    // configuration stay as another copy left them (a preset saved or
    // deleted, a window's size).
    Changes,
    // Also this copy's settings and randomiser configuration (save_settings).
    Settings,
};
// Writes settings.json (atomic) under its lock, re-read at write time,
// waiting the bounded wait while another copy holds it; raises OSError. A
// save of the settings still pending (a close's save that met another copy's
// lock, `_settings_pending`) goes with any write, whatever it carries.
void write_ledger(py::handle self, Carry carry);
// The same without any wait: false, nothing written, while another window or
// copy holds the file's lock.
bool write_ledger_if_free(py::handle self, Carry carry);
// The current settings and randomiser configuration as one snapshot
// {"settings": ..., "randomizer_config": ...}.
py::dict snapshot_settings(py::handle self);
// Applies a snapshot to the main window and the randomiser.
void apply_snapshot(py::handle self, py::handle snapshot);

// ---- the preset window (preset_window.cpp) ---------------------------------
// Opens the preset window (named presets of the settings: save, load,
// delete), or raises it when it is open already.
void open_settings_window(py::object self);
