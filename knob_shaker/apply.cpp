// The random application: draws a value for every enabled entry of the
// randomiser configuration and writes the values into the main window's
// settings through the main window's settings table (common/settings.hpp).
// Every value is drawn and checked before the first write, so a
// configuration that cannot be applied leaves the main window as it was.
#include "knob_shaker.hpp"

#include "draw_math.hpp"

#include "common/settings.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using common::settings::Kind;
using common::settings::Setting;

enum class Draw { Int, Percent, Boost, Choice, Flag, WordLength };

struct Row {
    const char* key;  // configuration key and main-window setting key
    Draw draw;
};

// In the order of the draws and the writes. A range's lower end comes right
// before its upper end: the two are written together.
const std::array<Row, 41> kRows = {{
    {"min_words", Draw::Int},
    {"max_words", Draw::Int},
    {"word_length_limit", Draw::WordLength},
    {"nakawari_vowel_probability", Draw::Percent},
    {"nakawari_douon_probability", Draw::Percent},
    {"nakawari_tsu_probability", Draw::Percent},
    {"nakawari_kigou_probability", Draw::Percent},
    {"nakawari_kigou_char", Draw::Choice},
    {"nakawari_small_probability", Draw::Percent},
    {"nakawari_katakana_probability", Draw::Percent},
    {"nakawari_limit_min", Draw::Int},
    {"nakawari_limit_max", Draw::Int},
    {"separator_probability", Draw::Percent},
    {"separator_space_on_zero", Draw::Flag},
    {"separator_add_space", Draw::Flag},
    {"separator", Draw::Choice},
    {"separator_min", Draw::Int},
    {"separator_max", Draw::Int},
    {"repeat_probability", Draw::Percent},
    {"repeat_separator", Draw::Choice},
    {"vowel_min", Draw::Int},
    {"vowel_max", Draw::Int},
    {"vowel_small_probability", Draw::Percent},
    {"vowel_last_boost", Draw::Boost},
    {"vowel_skip_non_kana", Draw::Flag},
    {"vowel_replace_char", Draw::Choice},
    {"vowel_replace_probability", Draw::Percent},
    {"vowel_tsu_add_probability", Draw::Percent},
    {"vowel_char_type", Draw::Choice},
    {"vowel_random_probability", Draw::Percent},
    {"char_type", Draw::Choice},
    {"char_random_probability", Draw::Percent},
    {"predakuten_removal_probability", Draw::Percent},
    {"predakuten_removal_mode", Draw::Choice},
    {"predakuten_removal_type", Draw::Choice},
    {"dakuten_probability", Draw::Percent},
    {"dakuten_mode", Draw::Choice},
    {"dakuten_type", Draw::Choice},
    {"replacement_enabled", Draw::Flag},
    {"replacement_pre_enabled", Draw::Flag},
    {"replacement_full_enabled", Draw::Flag},
}};

// The values of the main window's word length slider.
const char* const kWordLengths[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"};

// Why an entry cannot be drawn; nothing is written then.
struct Refused {
    std::string message;
};

// The row label the user sees for a configuration key.
std::string label_of(const std::string& key) {
    for (py::handle h : settings_meta()) {
        py::dict desc = py::reinterpret_borrow<py::dict>(h);
        std::string label = common::to_str(desc["label"]);
        if (common::to_str(desc["key"]) == key) return label;
        if (type_of(desc) != "int_pair") continue;
        if (common::to_str(desc["key_min"]) == key) return label + "（下限）";
        if (common::to_str(desc["key_max"]) == key) return label + "（上限）";
    }
    return key;
}

long long field(const py::dict& entry, const char* key, const char* name, long long fallback) {
    if (!entry.contains(name)) return fallback;
    auto v = whole(entry[name]);
    if (!v)
        throw Refused{"「" + label_of(key) + "」の " + name + " が整数ではありません: " +
                      common::to_str(py::repr(entry[name]))};
    return *v;
}

[[noreturn]] void refuse_range(const char* key, long long mn, long long mx) {
    throw Refused{"「" + label_of(key) + "」の範囲 " + std::to_string(mn) + "〜" + std::to_string(mx) +
                  " には、メイン画面で選べる値がありません"};
}

// An index into `n` candidates; a single one is taken without a draw.
long long pick(long long n) { return n > 1 ? common::rnd::randint(0, n - 1) : 0; }

RailInfo rail_info(py::handle proxy) {
    RailInfo info;
    py::object slider = py::getattr(proxy, "slider", py::none());
    if (slider.is_none()) return info;
    info.step = std::max(1LL, whole(py::getattr(slider, "_step", py::int_(1))).value_or(1));
    auto from = whole(py::getattr(slider, "_from", py::none()));
    auto to = whole(py::getattr(slider, "_to", py::none()));
    if (from && to) info.scale = std::make_pair(std::min(*from, *to), std::max(*from, *to));
    return info;
}

// The value list of the main window's slider "_sl_" + key, or None.
py::object slider_values(py::handle app, const std::string& key) {
    py::object slider = py::getattr(app, ("_sl_" + key).c_str(), py::none());
    if (slider.is_none()) return py::none();
    return py::getattr(slider, "_values", py::none());
}

py::object draw_int(py::handle app, const Row& row, const py::dict& entry) {
    RailInfo rail = range_rail(app, row.key);
    long long mn = field(entry, row.key, "min", 0), mx = field(entry, row.key, "max", 10);
    draw::Steps c = draw::int_candidates(mn, mx, rail.step, rail.scale);
    if (c.count == 0) refuse_range(row.key, mn, mx);
    return py::int_(c.at(pick(c.count)));
}

// A percentage or a boost: on its own grid of 10 or 100, whatever steps the
// main window's slider moves in.
py::object draw_grid(const Row& row, const py::dict& entry) {
    const bool boost = row.draw == Draw::Boost;
    const long long unit = boost ? 100 : 10, bottom = boost ? 100 : 0, top = boost ? 1000 : 100;
    long long mn = field(entry, row.key, "min", bottom), mx = field(entry, row.key, "max", top);
    std::vector<long long> c = draw::grid_candidates(mn, mx, unit, bottom, top);
    return py::str(std::to_string(c[static_cast<size_t>(pick(static_cast<long long>(c.size())))]) + "%");
}

py::object draw_word_length(py::handle app, const Row& row, const py::dict& entry) {
    const long long n = static_cast<long long>(std::size(kWordLengths));
    long long mn = field(entry, row.key, "min_idx", 0), mx = field(entry, row.key, "max_idx", n - 1);
    auto [lo, hi] = draw::index_range(mn, mx, n);
    py::object held = slider_values(app, row.key);
    std::vector<const char*> c;
    for (long long i = lo; i <= hi; ++i)
        if (held.is_none() || held.contains(py::str(kWordLengths[i]))) c.push_back(kWordLengths[i]);
    if (c.empty()) {
        // None of the range on the slider: the value nearest to it that is.
        std::vector<long long> holdable;
        for (long long i = 0; i < n; ++i)
            if (held.contains(py::str(kWordLengths[i]))) holdable.push_back(i);
        if (auto near = draw::nearest_to(holdable, lo, hi)) c.push_back(kWordLengths[*near]);
    }
    if (c.empty()) refuse_range(row.key, mn, mx);
    return py::str(c[static_cast<size_t>(pick(static_cast<long long>(c.size())))]);
}

// One of the entry's choices as stored, or None when it offers none.
py::object draw_choice(const Row& row, const py::dict& entry) {
    if (!entry.contains("choices")) return py::none();
    py::object choices = entry["choices"];
    if (!py::isinstance<py::list>(choices) && !py::isinstance<py::tuple>(choices))
        throw Refused{"「" + label_of(row.key) + "」の choices が一覧ではありません: " + common::to_str(py::repr(choices))};
    if (py::len(choices) == 0) return py::none();
    for (py::handle c : choices)
        if (!PyUnicode_Check(c.ptr()))
            throw Refused{"「" + label_of(row.key) + "」の choices に文字列でない値があります: " +
                          common::to_str(py::repr(c))};
    return common::rnd::choice(choices);
}

py::object draw_one(py::handle app, const Row& row, const py::dict& entry) {
    switch (row.draw) {
        case Draw::Int:
            return draw_int(app, row, entry);
        case Draw::Percent:
        case Draw::Boost:
            return draw_grid(row, entry);
        case Draw::WordLength:
            return draw_word_length(app, row, entry);
        case Draw::Choice:
            return draw_choice(row, entry);
        case Draw::Flag:
            return py::bool_(common::rnd::random() < 0.5);
    }
    return py::none();
}

void write_all(py::handle app, const std::vector<py::object>& values) {
    namespace cs = common::settings;
    for (size_t i = 0; i < kRows.size(); ++i) {
        const Setting* found = cs::find(kRows[i].key);
        if (!found) continue;
        const Setting& s = *found;
        if (s.kind == Kind::RangeMin && s.partner && i + 1 < kRows.size() && std::string(s.partner) == kRows[i + 1].key) {
            const py::object &lo = values[i], &hi = values[i + 1];
            ++i;
            if (!lo.is_none() && !hi.is_none()) {
                // The upper end is at least the new lower end.
                long long a = lo.cast<long long>(), b = hi.cast<long long>();
                cs::write_range(app, s, a, std::max(a, b));
            } else if (!lo.is_none()) {
                cs::write(app, s, lo);
            } else if (!hi.is_none()) {
                cs::write(app, *cs::find(s.partner), hi);  // held at or above the lower end as it stands
            }
            continue;
        }
        if (!values[i].is_none()) cs::write(app, s, values[i]);
    }
}

}  // namespace

RailInfo range_rail(py::handle app, const std::string& key) {
    const common::settings::Setting* s = common::settings::find(key);
    return s ? rail_info(common::settings::widget(app, *s)) : RailInfo{};
}

std::optional<long long> percent_number(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) return std::nullopt;
    return whole(text.attr("rstrip")("%"));
}

bool apply_random(py::handle shaker, py::handle app, py::handle parent) {
    py::object config = py::getattr(shaker, "config", py::none());
    std::vector<py::object> values(kRows.size(), py::none());
    try {
        for (size_t i = 0; i < kRows.size(); ++i) {
            py::dict entry = dict_item(config, py::str(kRows[i].key));
            if (enabled_field(entry)) values[i] = draw_one(app, kRows[i], entry);
        }
    } catch (Refused& r) {
        common::tk::show_error("エラー", "ランダム適用できませんでした: " + r.message, parent);
        return false;
    }
    write_all(app, values);
    return true;
}

void define_apply_method(KnobShakerClass& cls) {
    cls.def(
        "apply_random",
        [](py::object self, py::object app) {
            py::object win = py::getattr(self, "_win", py::none());
            apply_random(self, app, common::tk::window_open(win) ? win : py::getattr(app, "root", py::none()));
        },
        py::arg("app"), "Writes random values drawn from config into the main window's settings.");
}

void define_draws_module(py::module_& m) {
    py::module_ d = m.def_submodule("_draws", "The randomiser's draw arithmetic, for tests");
    d.def("snap", &draw::snap, py::arg("val"), py::arg("lo"), py::arg("hi"), py::arg("step"));
    d.def(
        "int_candidates",
        [](long long mn, long long mx, long long step, std::optional<std::pair<long long, long long>> scale) {
            draw::Steps s = draw::int_candidates(mn, mx, step, scale);
            std::vector<long long> out;
            for (long long k = 0; k < s.count; ++k) out.push_back(s.at(k));
            return out;
        },
        py::arg("mn"), py::arg("mx"), py::arg("step"), py::arg("scale") = py::none());
    d.def("grid_candidates", &draw::grid_candidates, py::arg("mn"), py::arg("mx"), py::arg("unit"), py::arg("bottom"),
          py::arg("top"));
    d.def("index_range", &draw::index_range, py::arg("mn"), py::arg("mx"), py::arg("n"));
}
