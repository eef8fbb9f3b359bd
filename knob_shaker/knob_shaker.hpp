// Shared declarations of module knob_shaker. KnobShaker keeps its state as
// Python attributes (config, _win, _widget_vars, _prefs_ledger, and while a
// window is open _close_func, its close handler).
#pragma once

#include "common/py.hpp"
#include "common/settings.hpp"
#include "common/tk.hpp"

#include <optional>
#include <string>
#include <utility>

struct KnobShaker {};
using KnobShakerClass = py::class_<KnobShaker>;

// Module tables SETTINGS_META, _SYMBOL_CHOICES, CHOICE_LABELS (tables.cpp).
void define_tables(py::module_& m);
// get_default_config() (config.cpp).
py::dict get_default_config();
// __init__, set_prefs_ledger, save, refresh_window (config.cpp).
void define_config_methods(KnobShakerClass& cls);
// apply_random (apply.cpp).
void define_apply_method(KnobShakerClass& cls);
// open_window and close_window (window.cpp).
void define_window_methods(KnobShakerClass& cls);
// The private submodule _draws: the draw arithmetic of draw_math.hpp, for tests.
void define_draws_module(py::module_& m);

// ---- the randomiser window's rows of the settings registry (tables.cpp) ------
// Its SETTINGS_META "type": "int_pair", "str_pair", "percent", "boost",
// "choice" or "bool".
std::string shown_type(const common::settings::Setting& s);
// The choices its row offers (a new list; the symbol list for symbol rows),
// and the values of a "str_pair" row.
py::list offered(const common::settings::Setting& s);

// ---- reading configuration entries (config.cpp) ------------------------------
// The mapping under `key` of `mapping`, or an empty one when it is missing or
// is not a mapping (a configuration replaced from outside may hold anything).
py::dict dict_item(py::handle mapping, py::handle key);
// int(field) of an entry, or `fallback` when the field is missing or no whole
// number can be made of it.
long long int_field(const py::dict& e, const char* field, long long fallback);
// The entry's `enabled`; true when missing or when it has no truth value.
bool enabled_field(const py::dict& e);
// The values a choice entry allows: its `choices` when that is a list or a
// tuple, else the setting's own (`offered`).
py::object chosen_values(const py::dict& entry, const common::settings::Setting& s);
// int(obj) held within +-2^53, or nothing when int() refuses it.
std::optional<long long> whole(py::handle obj);

// Step and scale of the main window's range slider behind a range end.
struct RailInfo {
    long long step = 1;
    std::optional<std::pair<long long, long long>> scale;
};
// The slider behind the main window's range end `key` (apply.cpp).
RailInfo range_rail(py::handle app, const std::string& key);

// The number of a percentage text ("35%" -> 35, trailing "%" removed), or
// nothing when it is not a text of a whole number (apply.cpp).
std::optional<long long> percent_number(py::handle text);

// Copies an open window's controls into shaker.config (see `collect` in
// config.cpp): every setting that has a widget record gets a new entry.
void collect(py::handle shaker, const py::dict& widget_vars);

// ---- the three randomiser actions ------------------------------------------------
// Draws every enabled entry of shaker.config and writes the values into the
// main window. Every value is converted and checked first; when one cannot
// be, nothing is written, an "エラー" box over `parent` says which, and the
// result is false (apply.cpp).
bool apply_random(py::handle shaker, py::handle app, py::handle parent);

// What the range variation and the main settings shift read from the
// randomiser window each time they run.
struct ShakeInputs {
    long long enable_pct = 0;     // "有効確率", 0..100
    long long variation_pct = 0;  // "変動率", 0..100
    bool symbols_fixed = true;    // "記号は固定"
    py::set symbol_keys;
};
// "ランダマイザー設定変更": redraws the enabled switches and shifts the ranges
// and choices of the window's own controls (shake.cpp). A whole-number range
// comes out holding at least one step of its main-window control (of `app`).
void randomize_meta_settings(py::handle app, const py::dict& widget_vars, const ShakeInputs& in);
// "メイン設定変更": shifts the main window's current settings (shake.cpp).
void randomize_main_settings(py::handle app, const ShakeInputs& in);
