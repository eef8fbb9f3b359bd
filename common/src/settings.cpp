#include "common/settings.hpp"

namespace common::settings {

// In the order of the main window's sections.
const std::vector<Setting>& table() {
    static const std::vector<Setting> settings = {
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
    return settings;
}

const Setting* find(const std::string& key) {
    for (const Setting& s : table())
        if (key == s.key) return &s;
    return nullptr;
}

std::string attribute(const Setting& s) {
    if (s.attr) return s.attr;
    if (s.kind == Kind::Choice || s.kind == Kind::Flag) return std::string(s.key) + "_var";
    return s.key;
}

py::object widget(py::handle app, const Setting& s) { return py::getattr(app, attribute(s).c_str(), py::none()); }

namespace {
void set_proxy(py::handle proxy, long long value) {
    proxy.attr("delete")(0, "end");
    proxy.attr("insert")(0, std::to_string(value));
}
}  // namespace

void write(py::handle app, const Setting& s, py::handle value) {
    py::object target = widget(app, s);
    if (target.is_none()) return;
    switch (s.kind) {
        case Kind::RangeMin:
        case Kind::RangeMax:
            set_proxy(target, py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>());
            return;
        case Kind::SliderVar: {
            py::object slider = py::getattr(app, (std::string("_sl_") + s.key).c_str(), py::none());
            if (!slider.is_none())
                slider.attr("set")(value);
            else
                target.attr("set")(value);
            return;
        }
        case Kind::Entry:
            target.attr("delete")(0, "end");
            target.attr("insert")(0, value);
            return;
        case Kind::TextVar:
        case Kind::Choice:
        case Kind::Flag:
            target.attr("set")(value);
            return;
    }
}

void write_range(py::handle app, const Setting& lower, long long lo, long long hi) {
    const Setting* upper = lower.partner ? find(lower.partner) : nullptr;
    py::object lo_proxy = widget(app, lower);
    py::object hi_proxy = upper ? widget(app, *upper) : py::object(py::none());
    if (lo_proxy.is_none() || hi_proxy.is_none()) return;
    if (lo > hi) std::swap(lo, hi);
    std::optional<long long> current_hi = try_int(hi_proxy.attr("get")());
    if (current_hi && lo > *current_hi) {
        set_proxy(hi_proxy, hi);
        set_proxy(lo_proxy, lo);
    } else {
        set_proxy(lo_proxy, lo);
        set_proxy(hi_proxy, hi);
    }
}

}  // namespace common::settings
