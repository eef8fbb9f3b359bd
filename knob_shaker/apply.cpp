// The random application: draws a value for every enabled entry of the
// randomiser configuration and writes the values into the main window's
// settings through the main window's settings table (common/settings.hpp).
// Every value is drawn and checked before the first write, so a
// configuration that cannot be applied leaves the main window as it was.
#include "knob_shaker.hpp"

#include "draw_math.hpp"

#include "common/settings.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using common::settings::Draw;
using common::settings::Kind;
using common::settings::Setting;
namespace cs = common::settings;

// The settings the randomiser draws, in the order of the draws and the
// writes; a range's lower end comes right before its upper end: the two are
// written together.
const std::vector<const Setting*>& rows() { return cs::draw_order(); }

// Why an entry cannot be drawn; nothing is written then.
struct Refused {
    std::string message;
};

// The row label the user sees for a configuration key: its row in the
// randomiser window, a range's ends named as such.
std::string label_of(const std::string& key) {
    const Setting* s = cs::find(key);
    if (!s) return key;
    if (s->kind == Kind::RangeMax)  // the row before it is its lower end, which holds the range's row
        return std::string(cs::table()[static_cast<size_t>(s->id) - 1].window.label) + "（上限）";
    if (!s->window.label) return key;
    if (s->kind == Kind::RangeMin) return std::string(s->window.label) + "（下限）";
    return s->window.label;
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

py::object draw_int(py::handle app, const Setting& row, const py::dict& entry) {
    RailInfo rail = range_rail(app, row.key);
    long long mn = field(entry, row.key, "min", 0), mx = field(entry, row.key, "max", 10);
    draw::Steps c = draw::int_candidates(mn, mx, rail.step, rail.scale);
    if (c.count == 0) refuse_range(row.key, mn, mx);
    return py::int_(c.at(pick(c.count)));
}

// A percentage or a boost: on its own grid of 10 or 100, whatever steps the
// main window's slider moves in.
py::object draw_grid(const Setting& row, const py::dict& entry) {
    const bool boost = row.draw == Draw::Boost;
    const long long unit = boost ? 100 : 10, bottom = boost ? 100 : 0, top = boost ? 1000 : 100;
    long long mn = field(entry, row.key, "min", bottom), mx = field(entry, row.key, "max", top);
    std::vector<long long> c = draw::grid_candidates(mn, mx, unit, bottom, top);
    return py::str(std::to_string(c[static_cast<size_t>(pick(static_cast<long long>(c.size())))]) + "%");
}

// One of the values of the main window's word length slider (the row's
// values in the randomiser window), by index.
py::object draw_word_length(py::handle app, const Setting& row, const py::dict& entry) {
    const std::vector<const char*>& lengths = row.window.choices;
    const long long n = static_cast<long long>(lengths.size());
    long long mn = field(entry, row.key, "min_idx", 0), mx = field(entry, row.key, "max_idx", n - 1);
    auto [lo, hi] = draw::index_range(mn, mx, n);
    py::object held = slider_values(app, row.key);
    std::vector<const char*> c;
    for (long long i = lo; i <= hi; ++i)
        if (held.is_none() || held.contains(py::str(lengths[i]))) c.push_back(lengths[i]);
    if (c.empty()) {
        // None of the range on the slider: the value nearest to it that is.
        std::vector<long long> holdable;
        for (long long i = 0; i < n; ++i)
            if (held.contains(py::str(lengths[i]))) holdable.push_back(i);
        if (auto near = draw::nearest_to(holdable, lo, hi)) c.push_back(lengths[*near]);
    }
    if (c.empty()) refuse_range(row.key, mn, mx);
    return py::str(c[static_cast<size_t>(pick(static_cast<long long>(c.size())))]);
}

// One of the entry's choices as stored, or None when it offers none.
py::object draw_choice(const Setting& row, const py::dict& entry) {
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

py::object draw_one(py::handle app, const Setting& row, const py::dict& entry) {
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
        case Draw::None:
            break;
    }
    return py::none();
}

void write_all(py::handle app, const std::vector<py::object>& values) {
    const std::vector<const Setting*>& order = rows();
    for (size_t i = 0; i < order.size(); ++i) {
        const Setting& s = *order[i];
        if (s.kind == Kind::RangeMin && i + 1 < order.size() && order[i + 1] == &cs::upper_of(s)) {
            const py::object &lo = values[i], &hi = values[i + 1];
            ++i;
            if (!lo.is_none() && !hi.is_none()) {
                // The upper end is at least the new lower end.
                long long a = lo.cast<long long>(), b = hi.cast<long long>();
                cs::write_range(app, s, a, std::max(a, b));
            } else if (!lo.is_none()) {
                cs::write(app, s, lo);
            } else if (!hi.is_none()) {
                cs::write(app, cs::upper_of(s), hi);  // held at or above the lower end as it stands
            }
            continue;
        }
        if (!values[i].is_none()) cs::write(app, s, values[i]);
    }
}

}  // namespace

RailInfo range_rail(py::handle app, const std::string& key) {
    const Setting* s = cs::find(key);
    return s ? rail_info(cs::widget(app, *s)) : RailInfo{};
}

std::optional<long long> percent_number(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) return std::nullopt;
    return whole(text.attr("rstrip")("%"));
}

bool apply_random(py::handle shaker, py::handle app, py::handle parent) {
    py::object config = py::getattr(shaker, "config", py::none());
    const std::vector<const Setting*>& order = rows();
    std::vector<py::object> values(order.size(), py::none());
    try {
        for (size_t i = 0; i < order.size(); ++i) {
            py::dict entry = dict_item(config, py::str(order[i]->key));
            if (enabled_field(entry)) values[i] = draw_one(app, *order[i], entry);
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
