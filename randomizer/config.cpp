// The randomiser configuration: its defaults, the KnobShaker object, its link
// to the settings store, and showing a (replaced) configuration in an open
// randomiser window.
#include "knob_shaker.hpp"

#include "common/pyclass.hpp"

namespace {

// A new dict comes back from each call, so two settings can't end up sharing one entry.
py::dict entry() {
    py::dict e;
    e["enabled"] = true;
    return e;
}

std::string type_of(const py::dict& desc) { return py::str(desc["type"]).cast<std::string>(); }

// The mapping under `key` of `mapping`, or an empty one when it is missing or
// is not a mapping (a configuration replaced from outside may hold anything).
py::dict dict_item(py::handle mapping, py::handle key) {
    if (!py::isinstance<py::dict>(mapping)) return py::dict();
    py::dict d = py::reinterpret_borrow<py::dict>(mapping);
    // Indexing a dict with an absent key raises in Python, so membership is tested before the
    // lookup.
    if (!d.contains(key)) return py::dict();
    py::object v = d[key];
    if (!py::isinstance<py::dict>(v)) return py::dict();
    return py::reinterpret_borrow<py::dict>(v);
}

// int(field) of an entry, or `fallback` when the field is missing or no
// whole number can be made of it.
long long int_field(const py::dict& e, const char* field, long long fallback) {
    if (!e.contains(field)) return fallback;
    if (auto v = common::try_int(e[field])) return *v;
    return fallback;
}

// A missing flag counts as on. A present one is judged by Python truth, so 0 or an empty string
// reads as off.
bool enabled_field(const py::dict& e) {
    if (!e.contains("enabled")) return true;
    return py::bool_(py::object(e["enabled"]));
}

std::pair<long long, long long> range_of(const py::dict& desc) {
    // The range is converted to a tuple first, so the table may hold a list or a tuple of two
    // whole numbers.
    py::tuple r = py::reinterpret_borrow<py::tuple>(py::tuple(desc["range"]));
    return {r[0].cast<long long>(), r[1].cast<long long>()};
}

// Data goes one way, from self.config into the widgets. Missing or unusable fields show a
// fallback, and the configuration itself isn't corrected.
void refresh_window(py::object self) {
    py::object win = py::getattr(self, "_win", py::none());
    py::object vars = py::getattr(self, "_widget_vars", py::none());
    if (win.is_none() || vars.is_none()) return;
    if (!common::tk::window_open(win)) {
        // Dropping both references to a closed window makes later calls return at the None test
        // above, until they are set again.
        self.attr("_win") = py::none();
        self.attr("_widget_vars") = py::none();
        return;
    }
    py::object config = py::getattr(self, "config", py::none());
    for (py::handle h : settings_meta()) {
        py::dict desc = py::reinterpret_borrow<py::dict>(h);
        py::object key = desc["key"];
        py::object rec = vars.attr("get")(key);
        if (rec.is_none()) continue;
        std::string type = type_of(desc);
        py::object slider = rec.attr("get")("slider");
        // An int_pair has one widget record under its own key but two configuration entries, under
        // key_min and key_max. The checkbox follows the key_min entry; the key_max entry supplies
        // the upper value and upper limit.
        if (type == "int_pair") {
            py::dict ce_min = dict_item(config, desc["key_min"]);
            py::dict ce_max = dict_item(config, desc["key_max"]);
            rec["enabled"].attr("set")(enabled_field(ce_min));
            auto [lo, hi] = range_of(desc);
            long long mn = int_field(ce_min, "min", lo), mx = int_field(ce_max, "max", hi);
            long long lo_lim = int_field(ce_min, "lo_limit", lo), hi_lim = int_field(ce_max, "hi_limit", hi);
            // Limits go before the range because a slider following rail::range_set_range cuts a
            // new range to the limits it holds then. With old limits 0..50 and new ones 0..100,
            // setting 20..80 first would leave 20..50.
            slider.attr("set_limits")(lo_lim, hi_lim);
            slider.attr("set_range")(mn, mx);
            continue;
        }
        py::dict ce = dict_item(config, key);
        rec["enabled"].attr("set")(enabled_field(ce));
        if (type == "str_pair") {
            // Pairs of strings are handled by index, so five values give fallbacks of 0 and 4.
            long long n = static_cast<long long>(py::len(desc["values"]));
            slider.attr("set_limits")(int_field(ce, "lo_limit", 0), int_field(ce, "hi_limit", n - 1));
            slider.attr("set_range")(int_field(ce, "min_idx", 0), int_field(ce, "max_idx", n - 1));
        } else if (type == "percent" || type == "boost") {
            long long dmin = type == "percent" ? 0 : 100, dmax = type == "percent" ? 100 : 1000;
            // Limits absent from the configuration keep what the slider has now, whereas an absent
            // min or max goes back to the default of its type.
            long long lo_lim = int_field(ce, "lo_limit", slider.attr("get_lo_limit")().cast<long long>());
            long long hi_lim = int_field(ce, "hi_limit", slider.attr("get_hi_limit")().cast<long long>());
            slider.attr("set_limits")(lo_lim, hi_lim);
            slider.attr("set_range")(int_field(ce, "min", dmin), int_field(ce, "max", dmax));
        } else if (type == "choice") {
            // For a binary choice the checkbox set above is all that is refreshed; its choices are
            // left alone.
            if (desc.contains("binary") && py::bool_(py::object(desc["binary"]))) continue;
            // Anything but a list or tuple under choices is ignored and ticks every choice of the
            // table. An empty list is valid and unticks them all.
            py::object chosen = desc["choices"];
            if (ce.contains("choices") && (py::isinstance<py::list>(ce["choices"]) || py::isinstance<py::tuple>(ce["choices"])))
                chosen = ce["choices"];
            py::object choice_vars = rec.attr("get")("choice_vars");
            if (choice_vars.is_none()) continue;
            for (py::handle item : choice_vars.attr("items")()) {
                py::tuple kv = py::reinterpret_borrow<py::tuple>(item);
                kv[1].attr("set")(py::bool_(chosen.contains(kv[0])));
            }
        }
    }
}

}  // namespace

// Walks the settings table and builds new entries on each call, so a caller may change the result
// without affecting the next one. The field names must match those refresh_window reads.
py::dict get_default_config() {
    py::dict config;
    for (py::handle h : settings_meta()) {
        py::dict desc = py::reinterpret_borrow<py::dict>(h);
        std::string type = type_of(desc);
        if (type == "int_pair") {
            auto [lo, hi] = range_of(desc);
            // Both ends get a separate entry holding the full range. refresh_window takes min from
            // the first and max from the second.
            for (const char* end : {"key_min", "key_max"}) {
                py::dict e = entry();
                e["min"] = lo;
                e["max"] = hi;
                config[desc[end]] = e;
            }
            continue;
        }
        py::dict e = entry();
        if (type == "str_pair") {
            e["min_idx"] = 0;
            e["max_idx"] = py::len(desc["values"]) - 1;
        } else if (type == "percent") {
            e["min"] = 0;
            e["max"] = 100;
        } else if (type == "boost") {
            e["min"] = 100;
            e["max"] = 1000;
        } else if (type == "choice") {
            // Sharing the table's list would let an edit to one configuration change the defaults
            // built later.
            e["choices"] = desc["choices"].attr("copy")();  // a list of its own
        } else if (type != "bool") {
            // A type that no branch handles gets no entry, while bool passes through with its
            // enabled flag alone.
            continue;
        }
        config[desc["key"]] = e;
    }
    return config;
}

void define_config_methods(KnobShakerClass& cls) {
    common::def_attr_init(cls, +[](py::object self) {
        self.attr("config") = get_default_config();
        // With these two at None, refresh_window returns without doing anything.
        self.attr("_win") = py::none();
        self.attr("_widget_vars") = py::none();
        self.attr("_prefs_ledger") = py::none();
    });
    cls.def(
        "set_prefs_ledger", [](py::object self, py::object ledger) { self.attr("_prefs_ledger") = ledger; },
        py::arg("prefs_ledger"));
    cls.def("save", [](py::object self) {
        // Saving without a ledger does nothing and raises no error.
        py::object ledger = py::getattr(self, "_prefs_ledger", py::none());
        if (!ledger.is_none()) ledger.attr("save_settings")();
    });
    cls.def("refresh_window", &refresh_window);
}
