// The randomiser window's two variation buttons: "ランダマイザー設定変更"
// varies the window's own controls (enabled switches, drawing ranges,
// choices), "メイン設定変更" shifts the main window's current settings within
// the limit handles of its own sliders. Both draw the same way: a value
// moves by up to the variation share of the span between the limits, or at
// 100% is drawn afresh on the span's grid.
#include "knob_shaker.hpp"

#include "draw_math.hpp"

#include "common/settings.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

namespace {

using common::settings::Setting;
namespace cs = common::settings;

// The shifted value of `cur` inside lo..hi on the grid of `step`.
long long shift(long long cur, long long lo, long long hi, long long step, long long variation_pct) {
    const long long width = hi - lo;
    if (width <= 0) return cur;  // nothing to move within; nothing is drawn
    if (variation_pct == 100) {
        long long k = common::rnd::randint(0, width / step);
        return lo + k * step;
    }
    const double spread = static_cast<double>(width) * static_cast<double>(variation_pct) / 100.0;
    return draw::snap(static_cast<double>(cur) + common::rnd::uniform(-spread, spread), lo, hi, step);
}

// random() * 100 < pct: true with probability pct / 100.
bool chance_below(long long pct) { return common::rnd::random() * 100.0 < static_cast<double>(pct); }

long long step_of(const std::string& type) {
    if (type == "percent") return 5;
    if (type == "boost") return 100;
    return 1;
}

// ---- the main window -------------------------------------------------------

void shift_range(py::handle app, const Setting& lower, long long variation_pct) {
    py::object lo_proxy = cs::widget(app, lower), hi_proxy = cs::widget(app, cs::upper_of(lower));
    auto cur_min = common::try_int(lo_proxy.attr("get")());
    auto cur_max = common::try_int(hi_proxy.attr("get")());
    if (!cur_min || !cur_max) return;
    long long lo = lower.window.range_lo, hi = lower.window.range_hi;
    py::object slider = py::getattr(lo_proxy, "slider", py::none());
    if (!slider.is_none()) {
        lo = slider.attr("get_lo_limit")().cast<long long>();
        hi = slider.attr("get_hi_limit")().cast<long long>();
    }
    // Step 1: the main window's slider snaps what it is given to its own step.
    long long a = shift(*cur_min, lo, hi, 1, variation_pct);
    long long b = shift(*cur_max, lo, hi, 1, variation_pct);
    cs::write_range(app, lower, std::min(a, b), std::max(a, b));
}

void shift_word_length(py::handle app, const Setting& s, long long variation_pct) {
    py::list values = offered(s);
    const long long n = static_cast<long long>(py::len(values));
    py::object var = common::settings::widget(app, s);
    if (n == 0) return;
    py::object cur = var.attr("get")();
    long long cur_idx = n - 1;  // a text not in the list counts as the last value
    bool listed = false;
    for (long long i = 0; i < n && !listed; ++i)
        if (py::object(values[static_cast<size_t>(i)]).equal(cur)) {
            cur_idx = i;
            listed = true;
        }
    long long lo = 0, hi = n - 1;
    py::object slider = py::getattr(app, ("_sl_" + std::string(s.key)).c_str(), py::none());
    if (!slider.is_none()) {
        lo = slider.attr("get_lo_limit")().cast<long long>();
        hi = slider.attr("get_hi_limit")().cast<long long>();
    }
    long long idx = shift(cur_idx, lo, hi, 1, variation_pct);
    // An unchanged value of the list stays as it is, even outside the limit
    // handles; a text not in the list becomes the value it counts as.
    if ((idx == cur_idx && listed) || idx < 0 || idx >= n) return;
    common::settings::write(app, s, values[static_cast<size_t>(idx)]);
}

// The number under a limit handle of a percentage slider, or nothing.
std::optional<long long> number_at(py::handle slider, const char* limit) {
    py::object values = py::getattr(slider, "_values", py::none());
    if (values.is_none()) return std::nullopt;
    auto pos = common::try_int(slider.attr(limit)());
    if (!pos || *pos < 0 || *pos >= static_cast<long long>(py::len(values))) return std::nullopt;
    return percent_number(values[py::int_(*pos)]);
}

void shift_percent(py::handle app, const Setting& s, const std::string& type, long long variation_pct) {
    py::object var = common::settings::widget(app, s);
    auto cur = percent_number(var.attr("get")());
    if (!cur) return;
    const bool boost = type == "boost";
    long long lo = boost ? 100 : 0, hi = boost ? 1000 : 100;
    py::object slider = py::getattr(app, ("_sl_" + std::string(s.key)).c_str(), py::none());
    if (!slider.is_none()) {
        auto l = number_at(slider, "get_lo_limit"), h = number_at(slider, "get_hi_limit");
        if (!l || !h) return;
        lo = *l;
        hi = *h;
    }
    long long v = shift(*cur, lo, hi, step_of(type), variation_pct);
    if (v == *cur) return;
    common::settings::write(app, s, py::str(std::to_string(v) + "%"));
}

void shift_choice(py::handle app, const Setting& s, long long variation_pct) {
    py::list choices = offered(s);
    py::object widget = common::settings::widget(app, s);
    if (py::len(choices) == 0) return;
    py::object cur = widget.attr("get")();
    py::object chosen;
    if (variation_pct == 100) {
        chosen = common::rnd::choice(choices);
    } else if (py::len(choices) == 1) {
        chosen = choices[0];
    } else {
        if (!chance_below(variation_pct)) return;
        py::list others;
        for (py::handle c : choices)
            if (!c.equal(cur)) others.append(c);
        chosen = py::len(others) > 0 ? common::rnd::choice(others) : cur;
    }
    common::settings::write(app, s, chosen);
}

void shift_flag(py::handle app, const Setting& s, long long variation_pct) {
    py::object var = common::settings::widget(app, s);
    bool cur = common::truthy(var.attr("get")());
    bool now;
    if (variation_pct == 100) {
        now = common::rnd::random() < 0.5;
    } else {
        if (!chance_below(variation_pct)) return;
        now = !cur;
    }
    common::settings::write(app, s, py::bool_(now));
}

// a..b widened, within lo..hi, to hold at least `step` whole numbers, so
// that it holds a step of the main window's control: upward first, then
// downward at the upper limit.
std::pair<long long, long long> at_least_one_step(long long a, long long b, long long lo, long long hi, long long step) {
    if (b - a + 1 >= step) return {a, b};
    b = std::min(hi, a + step - 1);
    a = std::max(lo, b - step + 1);
    return {a, b};
}

}  // namespace

void randomize_meta_settings(py::handle app, const py::dict& widget_vars, const ShakeInputs& in) {
    for (const Setting* s : cs::window_rows()) {
        py::str key(s->window.key);
        if (!widget_vars.contains(key)) continue;
        py::object rec = widget_vars[key];
        if (in.enable_pct > 0) rec["enabled"].attr("set")(py::bool_(chance_below(in.enable_pct)));
        if (in.variation_pct == 0) continue;
        std::string type = shown_type(*s);
        if (type == "int_pair" || type == "str_pair" || type == "percent" || type == "boost") {
            py::object slider = rec.attr("get")("slider");
            if (slider.is_none()) continue;
            long long lo = slider.attr("get_lo_limit")().cast<long long>();
            long long hi = slider.attr("get_hi_limit")().cast<long long>();
            long long step = step_of(type);
            long long a = shift(slider.attr("get_min")().cast<long long>(), lo, hi, step, in.variation_pct);
            long long b = shift(slider.attr("get_max")().cast<long long>(), lo, hi, step, in.variation_pct);
            std::tie(a, b) = std::minmax(a, b);
            // A whole-number range narrower than the main window's step
            // (31..34 where it moves by 5) would hold nothing it can take.
            if (type == "int_pair")
                std::tie(a, b) = at_least_one_step(a, b, lo, hi, range_rail(app, s->key).step);
            slider.attr("set_range")(a, b);
        } else if (type == "choice") {
            if (s->window.binary) continue;
            if (in.symbols_fixed && in.symbol_keys.contains(key)) continue;
            py::object choice_vars = rec.attr("get")("choice_vars");
            if (choice_vars.is_none()) continue;
            for (py::handle var : choice_vars.attr("values")()) {
                if (in.variation_pct == 100)
                    var.attr("set")(py::bool_(common::rnd::random() < 0.5));
                else if (chance_below(in.variation_pct))
                    var.attr("set")(py::bool_(!common::truthy(var.attr("get")())));
            }
        }
    }
}

void randomize_main_settings(py::handle app, const ShakeInputs& in) {
    if (in.variation_pct == 0 || in.enable_pct == 0) return;
    for (const Setting* s : cs::window_rows()) {
        py::str key(s->window.key);
        if (!chance_below(in.enable_pct)) continue;
        std::string type = shown_type(*s);
        if (type == "int_pair") {
            shift_range(app, *s, in.variation_pct);
            continue;
        }
        if (type == "str_pair") {
            shift_word_length(app, *s, in.variation_pct);
        } else if (type == "percent" || type == "boost") {
            shift_percent(app, *s, type, in.variation_pct);
        } else if (type == "choice") {
            if (in.symbols_fixed && in.symbol_keys.contains(key)) continue;
            shift_choice(app, *s, in.variation_pct);
        } else if (type == "bool") {
            shift_flag(app, *s, in.variation_pct);
        }
    }
}
