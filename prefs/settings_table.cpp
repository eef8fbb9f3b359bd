// The main window's settings as the store keeps them: one key per setting,
// read from and written to the main window's own widgets and variables.
#include "ledger.hpp"

#include <Python.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Moves the main window's settings between its widgets and a Python dict, driven by one table with
// a row per setting. Reading walks the table and collects what each widget gives; applying walks
// the same table and writes back the values that have the type their kind expects. The two ends of
// a range are read separately but restored together, from the row of the lower end. An error in
// one row is reported and the walk goes on. The randomiser's configuration has no table: it is
// filtered field by field and merged over the one in use.
enum class Kind {
    RangeMin,   // SpinboxProxy of a range's lower end; `partner` is the upper end
    RangeMax,   // SpinboxProxy of a range's upper end (restored with its RangeMin)
    SliderVar,  // StringVar linked to the SingleSlider "_sl_" + key
    TextVar,    // StringVar of a free text
    Entry,      // Entry field named `attr`
    Choice,     // StringVar key + "_var" holding one of `choices`
    Flag,       // BooleanVar key + "_var"
};

// A RangeMin row must name its `partner`, and a Choice row must list its `choices`, since a value
// outside the list is not restored.
struct Setting {
    const char* key;
    Kind kind;
    const char* attr = nullptr;  // attribute on the main window; default: by kind
    const char* partner = nullptr;
    std::vector<const char*> choices = {};
};

// In the order of the main window's sections.
const std::vector<Setting>& settings_table() {
    // The key is also the name under which the value is stored, so a renamed key no longer finds
    // its old value. A range needs both rows: the lower one restores the pair, but the upper end
    // is read only through its own row.
    static const std::vector<Setting> table = {
        {"min_words", Kind::RangeMin, nullptr, "max_words"},
        {"max_words", Kind::RangeMax},
        {"word_length_limit", Kind::SliderVar},
        {"nakawari_vowel_probability", Kind::SliderVar},
        {"nakawari_douon_probability", Kind::SliderVar},
        {"nakawari_tsu_probability", Kind::SliderVar},
        {"nakawari_kigou_probability", Kind::SliderVar},
        {"nakawari_small_probability", Kind::SliderVar},
        {"nakawari_katakana_probability", Kind::SliderVar},
        {"nakawari_kigou_char", Kind::TextVar},
        {"nakawari_limit_min", Kind::RangeMin, nullptr, "nakawari_limit_max"},
        {"nakawari_limit_max", Kind::RangeMax},
        {"separator_probability", Kind::SliderVar},
        {"separator_space_on_zero", Kind::Flag},
        {"separator_add_space", Kind::Flag},
        {"separator", Kind::Entry, "separator_text"},
        {"separator_min", Kind::RangeMin, nullptr, "separator_max"},
        {"separator_max", Kind::RangeMax},
        {"repeat_probability", Kind::SliderVar},
        {"repeat_separator", Kind::Entry, "repeat_separator"},
        {"char_type", Kind::Choice, nullptr, nullptr,
         {"original", "complete_random", "word_random", "hiragana", "katakana"}},
        {"char_random_probability", Kind::SliderVar},
        {"predakuten_removal_probability", Kind::SliderVar},
        {"predakuten_removal_mode", Kind::Choice, nullptr, nullptr, {"単語判定", "1文字ずつ判定"}},
        {"predakuten_removal_type", Kind::Choice, nullptr, nullptr, {"正濁点", "偽濁点", "両方"}},
        {"dakuten_probability", Kind::SliderVar},
        {"dakuten_mode", Kind::Choice, nullptr, nullptr, {"単語のみ", "全体"}},
        {"dakuten_type", Kind::Choice, nullptr, nullptr, {"正濁点", "偽濁点を含む"}},
        {"replacement_enabled", Kind::Flag},
        {"replacement_pre_enabled", Kind::Flag},
        {"replacement_full_enabled", Kind::Flag},
        {"vowel_min", Kind::RangeMin, nullptr, "vowel_max"},
        {"vowel_max", Kind::RangeMax},
        {"vowel_small_probability", Kind::SliderVar},
        {"vowel_last_boost", Kind::SliderVar},
        {"vowel_skip_non_kana", Kind::Flag},
        {"vowel_skip_tsu", Kind::Flag},
        {"vowel_replace_char", Kind::Entry, "vowel_replace_char"},
        {"vowel_replace_probability", Kind::SliderVar},
        {"vowel_tsu_add_probability", Kind::SliderVar},
        {"vowel_char_type", Kind::Choice, nullptr, nullptr, {"original", "random", "hiragana", "katakana"}},
        {"vowel_random_probability", Kind::SliderVar},
        {"input_mode", Kind::Choice, nullptr, nullptr, {"random", "sequential"}},
        {"insert_trailing_space", Kind::Flag},
    };
    return table;
}

// An explicit `attr` wins over the rule for the kind: "separator" gives "separator_text",
// "char_type" gives "char_type_var" and "min_words" stays as it is.
std::string attr_name(const Setting& s) {
    if (s.attr) return s.attr;
    if (s.kind == Kind::Choice || s.kind == Kind::Flag) return std::string(s.key) + "_var";
    return s.key;
}

// The main window's attribute, or None when it does not exist (yet).
py::object widget(py::handle app, const std::string& name) { return py::getattr(app, name.c_str(), py::none()); }

// Python's bool is a subclass of int, so without the second test a stored True would pass as the
// number 1.
bool is_int(py::handle v) { return PyLong_Check(v.ptr()) && !PyBool_Check(v.ptr()); }
bool is_bool(py::handle v) { return PyBool_Check(v.ptr()); }
bool is_str(py::handle v) { return PyUnicode_Check(v.ptr()); }

// Nothing means that the key is absent; a stored None comes back as a value and is left to the
// callers' type checks. `settings` must be a dict, which apply_settings has checked.
std::optional<py::object> stored(py::handle settings, const char* key) {
    py::dict d = py::reinterpret_borrow<py::dict>(settings);
    if (!d.contains(key)) return std::nullopt;
    return py::reinterpret_borrow<py::object>(d[key]);
}

void report_skipped(const char* key, py::error_already_set& e) {
    common::console(std::string("設定「") + key + "」を読み込めませんでした: " + common::to_str(e.value()));
}

void set_proxy(py::handle proxy, long long value) {
    proxy.attr("delete")(0, "end");
    proxy.attr("insert")(0, std::to_string(value));
}

// Restores a range through its two proxies. Each proxy clamps its end
// against the other one, so the end that moves away from the other goes
// first: with the handles at 3..7, restoring 10..15 sets the upper end first,
// restoring 1..2 the lower end first.
void apply_range(py::handle app, const Setting& s, py::handle settings) {
    // `partner` is turned into a std::string here, so it must not be null.
    py::object lo_proxy = widget(app, s.key), hi_proxy = widget(app, s.partner);
    std::optional<long long> lo, hi;
    // An end counts only when its stored value is an integer and its proxy exists, so one end can
    // be restored without the other.
    if (auto v = stored(settings, s.key); v && is_int(*v) && !lo_proxy.is_none()) lo = common::try_int(*v);
    if (auto v = stored(settings, s.partner); v && is_int(*v) && !hi_proxy.is_none()) hi = common::try_int(*v);
    if (lo && hi) {
        // A pair stored the wrong way round, such as 9 and 4, is restored as 4..9.
        if (*lo > *hi) std::swap(lo, hi);
        std::optional<long long> current_hi = common::try_int(hi_proxy.attr("get")());
        // Only a lower end above the current upper one would be clamped. Otherwise it fits at
        // once, and the new upper end, being no smaller, fits after it: from 3..7 to 5..9, 5 goes
        // in below 7, then 9 above 5. An upper end that cannot be read also leads to lower end
        // first.
        if (current_hi && *lo > *current_hi) {
            set_proxy(hi_proxy, *hi);
            set_proxy(lo_proxy, *lo);
        } else {
            set_proxy(lo_proxy, *lo);
            set_proxy(hi_proxy, *hi);
        }
    } else if (lo) {
        set_proxy(lo_proxy, *lo);
    } else if (hi) {
        set_proxy(hi_proxy, *hi);
    }
}

void apply_one(py::handle app, const Setting& s, py::handle settings) {
    if (s.kind == Kind::RangeMax) return;  // restored together with its lower end
    if (s.kind == Kind::RangeMin) return apply_range(app, s, settings);
    auto value = stored(settings, s.key);
    if (!value) return;
    py::object target = widget(app, attr_name(s));
    if (target.is_none()) return;
    switch (s.kind) {
        case Kind::SliderVar: {
            // Slider values are kept as text; a number stored under such a key is skipped.
            if (!is_str(*value)) return;
            // Through the slider, which takes only texts of its own list and
            // writes the variable itself; without one, the variable alone.
            py::object slider = widget(app, std::string("_sl_") + s.key);
            if (!slider.is_none())
                slider.attr("set")(*value);
            else
                target.attr("set")(*value);
            return;
        }
        case Kind::TextVar:
            if (is_str(*value)) target.attr("set")(*value);
            return;
        case Kind::Entry:
            if (!is_str(*value)) return;
            // Inserting at 0 puts the text before what is there, so the old content has to go
            // first.
            target.attr("delete")(0, "end");
            target.attr("insert")(0, *value);
            return;
        case Kind::Choice: {
            if (!is_str(*value)) return;
            // A value that is not among the row's choices leaves the variable as it is.
            for (const char* c : s.choices)
                if (value->equal(py::str(c))) {
                    target.attr("set")(*value);
                    return;
                }
            return;
        }
        case Kind::Flag:
            // Only a real bool is taken; a stored 1 or "true" is skipped.
            if (is_bool(*value)) target.attr("set")(*value);
            return;
        default:
            return;
    }
}

// The current value of one setting, or nothing when it cannot be read.
std::optional<py::object> read_one(py::handle app, const Setting& s) {
    py::object target = widget(app, attr_name(s));
    if (target.is_none()) return std::nullopt;
    py::object value = target.attr("get")();
    switch (s.kind) {
        case Kind::RangeMin:
        case Kind::RangeMax:
            // Stored as a Python int whatever type the proxy returns, because apply_range accepts
            // nothing else.
            if (auto v = common::try_int(value)) return py::int_(*v);
            return std::nullopt;
        case Kind::Flag:
            // Converts by truth value, which gives the real bool that apply_one asks for.
            return py::bool_(value);
        default:
            if (!is_str(value)) return std::nullopt;
            return value;
    }
}

const char* kIntFields[] = {"min", "max", "min_idx", "max_idx", "lo_limit", "hi_limit"};

// Copies only known fields of the right type: "enabled" as a bool, "choices" as a list of strings,
// and the names in kIntFields as integers. A "min" of 2.5 or true is dropped, and so is a field of
// another name.
py::dict clean_entry(py::handle entry) {
    py::dict out;
    for (auto item : py::reinterpret_borrow<py::dict>(entry)) {
        if (!is_str(item.first)) continue;
        std::string field = item.first.cast<std::string>();
        if (field == "enabled") {
            if (is_bool(item.second)) out[item.first] = item.second;
        } else if (field == "choices") {
            // A tuple is accepted too and comes out as a list. Items that are not strings are left
            // out, so ["a", 3, "b"] becomes ["a", "b"]; a list with no strings stays as an empty
            // one.
            if (!py::isinstance<py::list>(item.second) && !py::isinstance<py::tuple>(item.second)) continue;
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

// A setting that cannot be read has no key in the result, so a caller that updates stored settings
// with it keeps the old value.
py::dict read_current_settings(py::handle app) {
    py::dict out;
    for (const Setting& s : settings_table()) {
        try {
            if (auto v = read_one(app, s)) out[s.key] = *v;
        } catch (py::error_already_set& e) {
            report_skipped(s.key, e);
        }
    }
    return out;
}

void apply_settings(py::handle app, py::handle settings) {
    if (!py::isinstance<py::dict>(settings)) return;
    for (const Setting& s : settings_table()) {
        // The try is inside the loop so that one failing widget does not stop the rows after it. A
        // failing range is reported under the key of its lower end.
        try {
            apply_one(app, s, settings);
        } catch (py::error_already_set& e) {
            report_skipped(s.key, e);
        }
    }
}

// Used in both directions: on the live configuration when a snapshot is taken and on the stored
// one before it is merged. Anything but a dict gives an empty result.
py::dict clean_randomizer_config(py::handle config) {
    py::dict out;
    if (!py::isinstance<py::dict>(config)) return out;
    for (auto item : py::reinterpret_borrow<py::dict>(config))
        if (is_str(item.first) && py::isinstance<py::dict>(item.second)) out[item.first] = clean_entry(item.second);
    return out;
}

void apply_randomizer_config(py::handle app, py::handle stored_config) {
    py::object shaker = widget(app, "knob_shaker");
    if (shaker.is_none() || !py::isinstance<py::dict>(stored_config)) return;
    py::object current = py::getattr(shaker, "config", py::none());
    if (!py::isinstance<py::dict>(current)) return;
    py::dict saved = clean_randomizer_config(stored_config);
    py::dict merged;
    // The current configuration decides which entries exist: a saved name it does not have is
    // dropped, and an entry with nothing saved is carried over.
    for (auto item : py::reinterpret_borrow<py::dict>(current)) {
        if (saved.contains(item.first) && py::isinstance<py::dict>(item.second)) {
            // The update goes into a copy, so the entry in use is not changed. Saved fields win
            // and the others stay: {"min": 1, "max": 5} with a saved {"max": 3} gives {"min": 1,
            // "max": 3}.
            py::dict entry(py::reinterpret_borrow<py::dict>(item.second).attr("copy")());
            entry.attr("update")(saved[item.first]);
            merged[item.first] = entry;
        } else {
            merged[item.first] = item.second;
        }
    }
    // Assigned once, after the whole merge, so an error on the way leaves the old configuration in
    // place.
    shaker.attr("config") = merged;
}
