// The randomiser configuration: its defaults, the KnobShaker object, its link
// to the settings store, showing a (replaced) configuration in an open
// randomiser window (refresh_window) and copying the window's controls back
// into it (collect); plus the readers of configuration entries that the
// other files share.
#include "knob_shaker.hpp"

#include "common/pyclass.hpp"

#include <algorithm>

using namespace pybind11::literals;

// A found mapping is the stored dict itself, not a copy, so a write into it would change the
// configuration. The empty one belongs to the caller alone.
py::dict dict_item(py::handle mapping, py::handle key) {
    if (!py::isinstance<py::dict>(mapping)) return py::dict();
    py::dict d = py::reinterpret_borrow<py::dict>(mapping);
    if (!d.contains(key)) return py::dict();
    py::object v = d[key];
    if (!py::isinstance<py::dict>(v)) return py::dict();
    return py::reinterpret_borrow<py::dict>(v);
}

std::optional<long long> whole(py::handle obj) {
    py::object i;
    try {
        i = common::py_int(obj);
    } catch (py::error_already_set& e) {
        // Only the refusals of a conversion become nothing; other Python errors, an interrupt for
        // example, go on to the caller.
        if (e.matches(PyExc_ValueError) || e.matches(PyExc_TypeError) || e.matches(PyExc_OverflowError))
            return std::nullopt;
        throw;
    }
    // Far beyond any scale: held where every value stays exact as a double.
    constexpr long long kLimit = 1LL << 53;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
    // On overflow the call returns -1 and reports the direction separately, so this has to come
    // before `v` is used: 10**30 gives 2^53, not -1.
    if (overflow) return overflow > 0 ? kLimit : -kLimit;
    return std::max(-kLimit, std::min(kLimit, v));
}

// A field that is present but unreadable, such as "abc", also gives the fallback. Showing a window
// therefore tolerates an entry that apply_random refuses with an error box.
long long int_field(const py::dict& e, const char* field, long long fallback) {
    if (!e.contains(field)) return fallback;
    return whole(e[field]).value_or(fallback);
}

bool enabled_field(const py::dict& e) {
    if (!e.contains("enabled")) return true;
    try {
        return common::truthy(e["enabled"]);
    } catch (py::error_already_set& err) {
        // KeyboardInterrupt and SystemExit do not derive from Exception, so they are passed on and
        // not taken for an enabled entry.
        if (!err.matches(PyExc_Exception)) throw;
        return true;
    }
}

// An empty stored list counts as a choice of nothing and is returned as it is; only a missing or
// wrongly typed one brings in the full offer. The stored list is returned itself, not as a copy.
py::object chosen_values(const py::dict& entry, const common::settings::Setting& s) {
    if (entry.contains("choices") &&
        (py::isinstance<py::list>(entry["choices"]) || py::isinstance<py::tuple>(entry["choices"])))
        return entry["choices"];
    return offered(s);
}

namespace {

namespace cs = common::settings;

// Makes a new dict on each call, so that settings never share an entry and a change to one leaves
// the others alone.
py::dict entry() {
    py::dict e;
    e["enabled"] = true;
    return e;
}

// Puts stored limits and a stored drawing range on a row's slider as an
// opening shows them: the limits held on the slider's scale from..to, the
// range held between the limits. The slider itself only raises a lower
// number and lowers an upper one, so a number beyond the other end would
// carry a handle off the scale or past a limit.
void put_on_slider(py::handle slider, long long from, long long to, long long lo_lim, long long hi_lim, long long mn,
                   long long mx) {
    auto hold = [](long long v, long long lo, long long hi) { return std::max(lo, std::min(hi, v)); };
    // Limits go first because the range is held between the limits read back from the slider. On a
    // scale of 0..10, stored limits 2..50 become 2..10, and with the slider at those limits a
    // stored range 1..99 becomes 2..10.
    slider.attr("set_limits")(hold(lo_lim, from, to), hold(hi_lim, from, to));
    const long long lo = slider.attr("get_lo_limit")().cast<long long>();
    const long long hi = slider.attr("get_hi_limit")().cast<long long>();
    slider.attr("set_range")(hold(mn, lo, hi), hold(mx, lo, hi));
}

// Carries values from the configuration to the controls, the opposite way to collect. Without an
// open window it does nothing, so it may be called at any time.
void refresh_window(py::object self) {
    py::object win = py::getattr(self, "_win", py::none());
    py::object vars = py::getattr(self, "_widget_vars", py::none());
    if (win.is_none() || vars.is_none()) return;
    if (!common::tk::window_open(win)) {
        // The window is gone but its records are still held; dropping both makes later calls
        // return at the check above.
        self.attr("_win") = py::none();
        self.attr("_widget_vars") = py::none();
        return;
    }
    py::object config = py::getattr(self, "config", py::none());
    for (const cs::Setting* s : cs::window_rows()) {
        py::str key(s->window.key);
        py::object rec = vars.attr("get")(key);
        if (rec.is_none()) continue;
        std::string type = shown_type(*s);
        // Read with get because a row without a slider then yields None; only the range types
        // below use it.
        py::object slider = rec.attr("get")("slider");
        if (type == "int_pair") {
            // One row stands for two settings: the lower number and limit come from the lower
            // end's entry, the upper ones from the upper end's. The switch follows the lower
            // entry; collect writes the same state to both.
            py::dict ce_min = dict_item(config, py::str(s->key));
            py::dict ce_max = dict_item(config, py::str(cs::upper_of(*s).key));
            rec["enabled"].attr("set")(enabled_field(ce_min));
            const long long lo = s->window.range_lo, hi = s->window.range_hi;
            long long mn = int_field(ce_min, "min", lo), mx = int_field(ce_max, "max", hi);
            long long lo_lim = int_field(ce_min, "lo_limit", lo), hi_lim = int_field(ce_max, "hi_limit", hi);
            put_on_slider(slider, lo, hi, lo_lim, hi_lim, mn, mx);
            continue;
        }
        py::dict ce = dict_item(config, key);
        rec["enabled"].attr("set")(enabled_field(ce));
        if (type == "str_pair") {
            // The slider moves over positions in the list of values, not the values themselves:
            // three values give a scale of 0..2.
            long long n = static_cast<long long>(s->window.choices.size());
            put_on_slider(slider, 0, n - 1, int_field(ce, "lo_limit", 0), int_field(ce, "hi_limit", n - 1),
                          int_field(ce, "min_idx", 0), int_field(ce, "max_idx", n - 1));
        } else if (type == "percent" || type == "boost") {
            long long dmin = type == "percent" ? 0 : 100, dmax = type == "percent" ? 100 : 1000;
            // Without a stored limit the slider keeps its present one, held to the scale; the pair
            // rows above go back to their full scale instead.
            long long lo_lim = int_field(ce, "lo_limit", slider.attr("get_lo_limit")().cast<long long>());
            long long hi_lim = int_field(ce, "hi_limit", slider.attr("get_hi_limit")().cast<long long>());
            put_on_slider(slider, dmin, dmax, lo_lim, hi_lim, int_field(ce, "min", dmin), int_field(ce, "max", dmax));
        } else if (type == "choice") {
            if (s->window.binary) continue;
            py::object chosen = chosen_values(ce, *s);
            py::object choice_vars = rec.attr("get")("choice_vars");
            if (choice_vars.is_none()) continue;
            // Only the row's own variables are set. A stored choice that has no variable here is
            // not shown, and the next collect leaves it out.
            for (py::handle item : choice_vars.attr("items")()) {
                py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
                kv[1].attr("set")(py::bool_(chosen.contains(kv[0])));
            }
        }
    }
}

}  // namespace

// Each entry is built anew and replaces the old one whole, so other fields of the old entry are
// dropped. Entries of rows without a widget record stay as they were.
void collect(py::handle shaker, const py::dict& widget_vars) {
    py::object current = py::getattr(shaker, "config", py::none());
    if (!py::isinstance<py::dict>(current)) {
        // A configuration replaced by something else starts afresh.
        current = py::dict();
        shaker.attr("config") = current;
    }
    // This borrows the same dict the object holds, so the assignments below change shaker.config
    // in place.
    py::dict config = py::reinterpret_borrow<py::dict>(current);
    for (const cs::Setting* s : cs::window_rows()) {
        py::str key(s->window.key);
        if (!widget_vars.contains(key)) continue;
        py::object rec = widget_vars[key];
        std::string type = shown_type(*s);
        py::dict e = entry();
        e["enabled"] = py::bool_(common::truthy(rec["enabled"].attr("get")()));
        if (type == "int_pair" || type == "str_pair" || type == "percent" || type == "boost") {
            py::object slider = rec["slider"];
            const bool indexes = type == "str_pair";
            // Positions are stored under names of their own, which the word length draw in
            // apply.cpp and refresh_window read back.
            e[indexes ? "min_idx" : "min"] = slider.attr("get_min")();
            e[indexes ? "max_idx" : "max"] = slider.attr("get_max")();
            e["lo_limit"] = slider.attr("get_lo_limit")();
            e["hi_limit"] = slider.attr("get_hi_limit")();
            if (type == "int_pair") {
                config[rec["key_min"]] = e;
                // Both ends hold the whole range, as each is drawn from its own entry's min and
                // max. With 2..8, draws of 7 and 3 are written as 7 and 7, since write_all raises
                // the upper end. The copy keeps the two entries independent.
                config[rec["key_max"]] = e.attr("copy")();
                continue;
            }
        } else if (type == "choice") {
            py::list choices;
            if (s->window.binary) {
                // A binary row has no single choices to read, so all its values are stored and
                // only the switch varies.
                choices = offered(*s);
            } else {
                for (py::handle item : rec["choice_vars"].attr("items")()) {
                    py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
                    // With nothing ticked the list stays empty; draw_choice then gives None and
                    // the main window's setting is left alone.
                    if (common::truthy(kv[1].attr("get")())) choices.append(kv[0]);
                }
            }
            e["choices"] = choices;
        }
        config[key] = e;
    }
}

// Limits are not stored here, so refresh_window uses its fallbacks for them. Each end of a number
// range gets its own entry with the full range, as collect does.
py::dict get_default_config() {
    py::dict config;
    for (const cs::Setting* s : cs::window_rows()) {
        std::string type = shown_type(*s);
        if (type == "int_pair") {
            for (const cs::Setting* end : {s, &cs::upper_of(*s)}) {
                py::dict e = entry();
                e["min"] = s->window.range_lo;
                e["max"] = s->window.range_hi;
                config[py::str(end->key)] = e;
            }
            continue;
        }
        py::dict e = entry();
        if (type == "str_pair") {
            e["min_idx"] = 0;
            e["max_idx"] = s->window.choices.size() - 1;
        } else if (type == "percent") {
            e["min"] = 0;
            e["max"] = 100;
        } else if (type == "boost") {
            e["min"] = 100;
            e["max"] = 1000;
        } else if (type == "choice") {
            e["choices"] = offered(*s);  // a list of its own
        } else if (type != "bool") {
            // A switch row needs no more than `enabled`; a row of an unknown type gets no entry at
            // all.
            continue;
        }
        config[py::str(s->window.key)] = e;
    }
    return config;
}

void define_config_methods(KnobShakerClass& cls) {
    // The other methods expect these attributes, and None stands for no window and no settings
    // store. The configuration is built per object, so two objects never share one.
    common::def_attr_init(cls, +[](py::object self) {
        self.attr("config") = get_default_config();
        self.attr("_win") = py::none();
        self.attr("_widget_vars") = py::none();
        self.attr("_prefs_ledger") = py::none();
    });
    cls.def(
        "set_prefs_ledger", [](py::object self, py::object ledger) { self.attr("_prefs_ledger") = ledger; },
        py::arg("prefs_ledger"));
    cls.def(
        "save",
        [](py::object self, bool wait) {
            py::object ledger = py::getattr(self, "_prefs_ledger", py::none());
            // Until set_prefs_ledger has supplied a store, saving does nothing and raises no
            // error.
            if (ledger.is_none()) return;
            // The keyword is passed only to switch waiting off; a waiting save relies on the
            // store's own default.
            if (wait)
                ledger.attr("save_settings")();
            else
                ledger.attr("save_settings")("wait"_a = false);
        },
        py::kw_only(), py::arg("wait") = true,
        "Saves the settings and this configuration through the settings store; with wait=False (the window's "
        "close) without waiting for another process's lock on the file.");
    cls.def("refresh_window", &refresh_window);
}
