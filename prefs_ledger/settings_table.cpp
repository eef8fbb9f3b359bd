// The main window's settings as the store keeps them: one key per setting,
// read from and written to the main window's own widgets and variables.
#include "ledger.hpp"

#include "common/settings.hpp"

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using common::settings::Kind;
using common::settings::Setting;

// Python's bool is a subclass of int, so True would pass PyLong_Check alone. The second test keeps
// a stored flag from being taken as a number: 1 passes, True does not.
bool is_int(py::handle v) { return PyLong_Check(v.ptr()) && !PyBool_Check(v.ptr()); }
bool is_bool(py::handle v) { return PyBool_Check(v.ptr()); }
bool is_str(py::handle v) { return PyUnicode_Check(v.ptr()); }

// An empty result means the key is absent; a stored None comes back as a value and is left for the
// caller to judge.
std::optional<py::object> stored(py::handle settings, const char* key) {
    py::dict d = py::reinterpret_borrow<py::dict>(settings);
    if (!d.contains(key)) return std::nullopt;
    return py::reinterpret_borrow<py::object>(d[key]);
}

// Call this only from inside a catch block: the bare throw passes on the exception being handled,
// which it does for those outside Exception, such as KeyboardInterrupt.
void report_skipped(const char* key, py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    common::console(std::string("設定「") + key + "」を読み込めませんでした: " + common::to_str(e.value()));
}

// A stored value the setting cannot take: the widget keeps what it shows
// (at start, the default), and the console names the setting.
void report_unusable(const char* key, py::handle value) {
    py::str repr = py::repr(value);
    // The cut is made on the Python string, so it counts characters, not bytes, and cannot split a
    // Japanese character. A plain 100-letter string has a repr of 102 characters, of which 40 are
    // shown, followed by "…".
    std::string shown = common::to_str(repr[py::slice(0, 40, 1)]);
    if (PyUnicode_GET_LENGTH(repr.ptr()) > 40) shown += "…";
    common::console(std::string("設定「") + key + "」の保存値 " + shown + " は使えない値のため、読み込みませんでした");
}

// The stored value of a range end when it is a whole number; a value of
// another kind is reported and gives nothing.
std::optional<long long> stored_end(py::handle settings, const Setting& s) {
    auto v = stored(settings, s.key);
    if (!v) return std::nullopt;
    // A whole number that try_int cannot convert gives nothing, just like a missing key.
    if (is_int(*v)) return common::try_int(*v);
    report_unusable(s.key, *v);
    return std::nullopt;
}

// Restores a range through its two proxies (see common::settings::write_range).
void apply_range(py::handle app, const Setting& s, py::handle settings) {
    const Setting& upper = common::settings::upper_of(s);
    std::optional<long long> lo = stored_end(settings, s), hi = stored_end(settings, upper);
    // The ends are written together when both are usable, otherwise the usable one alone. With 10
    // stored for the lower end and the text "20" for the upper, the upper is reported and only 10
    // is written.
    if (lo && hi)
        common::settings::write_range(app, s, *lo, *hi);
    else if (lo)
        common::settings::write(app, s, py::int_(*lo));
    else if (hi)
        common::settings::write(app, upper, py::int_(*hi));
}

// Whether a stored value is of the kind the setting's widget holds.
bool fits(const Setting& s, py::handle value) {
    switch (s.kind) {
        case Kind::Flag:
            return is_bool(value);
        case Kind::Choice:
            if (!is_str(value)) return false;
            for (const char* c : s.choices)
                if (py::reinterpret_borrow<py::object>(value).equal(py::str(c))) return true;
            return false;
        default:
            return is_str(value);
    }
}

void apply_one(py::handle app, const Setting& s, py::handle settings) {
    if (s.kind == Kind::RangeMax) return;  // restored together with its lower end
    // Ranges leave here, before the fits check, since stored_end does their type checking; fits
    // would treat them as text.
    if (s.kind == Kind::RangeMin) return apply_range(app, s, settings);
    auto value = stored(settings, s.key);
    if (!value) return;
    if (fits(s, *value))
        common::settings::write(app, s, *value);
    else
        report_unusable(s.key, *value);
}

// The current value of one setting, or nothing when it cannot be read.
std::optional<py::object> read_one(py::handle app, const Setting& s) {
    py::object value = common::settings::value(app, s);
    switch (s.kind) {
        case Kind::RangeMin:
        case Kind::RangeMax:
            if (auto v = common::try_int(value)) return py::int_(*v);
            return std::nullopt;
        case Kind::Flag:
            // Turned into a real bool because fits refuses a 0 or 1 for a flag.
            return py::bool_(common::truthy(value));
        default:
            if (!is_str(value)) return std::nullopt;
            return value;
    }
}

const char* kIntFields[] = {"min", "max", "min_idx", "max_idx", "lo_limit", "hi_limit"};

// Builds a new dict from the known fields whose values have the right type and drops the rest
// without a message. For example, {"enabled": 1, "min": 5, "max": True} becomes {"min": 5}.
py::dict clean_entry(py::handle entry) {
    py::dict out;
    for (auto item : py::reinterpret_borrow<py::dict>(entry)) {
        if (!is_str(item.first)) continue;
        std::string field = item.first.cast<std::string>();
        if (field == "enabled") {
            if (is_bool(item.second)) out[item.first] = item.second;
        } else if (field == "choices") {
            if (!py::isinstance<py::list>(item.second) && !py::isinstance<py::tuple>(item.second)) continue;
            // A list or tuple is accepted but a list always comes out, with non-strings removed:
            // ["a", 3, "b"] gives ["a", "b"]. The result may be empty.
            py::list choices;
            for (py::handle c : item.second)
                if (is_str(c)) choices.append(c);
            out[item.first] = choices;
        } else {
            for (const char* f : kIntFields)
                if (field == f && is_int(item.second)) out[item.first] = item.second;
        }
    }
    return out;
}

}  // namespace

py::dict read_current_settings(py::handle app) {
    py::dict out;
    for (const Setting& s : common::settings::table()) {
        // The try sits inside the loop so that one unreadable setting costs only its own key; the
        // others are still collected.
        try {
            if (auto v = read_one(app, s)) out[s.key] = *v;
        } catch (py::error_already_set& e) {
            report_skipped(s.key, e);
        }
    }
    return out;
}

void apply_settings(py::handle app, py::handle settings) {
    // Anything but a dict leaves the widgets as they are, which also makes the unchecked borrow in
    // stored() valid.
    if (!py::isinstance<py::dict>(settings)) return;
    for (const Setting& s : common::settings::table()) {
        try {
            apply_one(app, s, settings);
        } catch (py::error_already_set& e) {
            report_skipped(s.key, e);
        }
    }
}

py::dict clean_randomizer_config(py::handle config) {
    py::dict out;
    if (!py::isinstance<py::dict>(config)) return out;
    // Entries that are not dicts are dropped here, so clean_entry can borrow its argument as a
    // dict without testing it.
    for (auto item : py::reinterpret_borrow<py::dict>(config))
        if (is_str(item.first) && py::isinstance<py::dict>(item.second)) out[item.first] = clean_entry(item.second);
    return out;
}

// The current config decides which entries exist; the stored one only overrides fields. With
// current {"a": {"min": 0, "max": 10}, "b": {}} and stored {"a": {"min": 3}, "c": {}}, the result
// has "a" with 3 and 10, "b" unchanged and no "c".
void apply_randomizer_config(py::handle app, py::handle stored_config) {
    py::object shaker = py::getattr(app, "knob_shaker", py::none());
    if (shaker.is_none() || !py::isinstance<py::dict>(stored_config)) return;
    py::object current = py::getattr(shaker, "config", py::none());
    if (!py::isinstance<py::dict>(current)) return;
    py::dict saved = clean_randomizer_config(stored_config);
    py::dict merged;
    for (auto item : py::reinterpret_borrow<py::dict>(current)) {
        if (saved.contains(item.first) && py::isinstance<py::dict>(item.second)) {
            // Works on a copy, so the entry in the live config is not altered while the merge is
            // still running.
            py::dict entry(py::reinterpret_borrow<py::dict>(item.second).attr("copy")());
            entry.attr("update")(saved[item.first]);
            merged[item.first] = entry;
        } else {
            merged[item.first] = item.second;
        }
    }
    // Replaced in one assignment at the end, so an exception during the merge leaves the previous
    // config in place.
    shaker.attr("config") = merged;
}
