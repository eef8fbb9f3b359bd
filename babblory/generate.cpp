// The generate action: reads every setting, runs the engine once, keeps the
// step texts, refreshes an open flow diagram window, shows the text with
// its words coloured and saves the settings. Also the step switch states
// that the flow diagram greys its rows by.
#include "app.hpp"
#include "behaviour.hpp"
#include "view_tags.hpp"

#include "common/tk.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace pybind11::literals;
using behaviour::truthy;

namespace {

constexpr int kArgCount = 46;

const std::array<const char*, 10> kBgColors = {"#FFE6E6", "#E6F7F7", "#E6F2FF", "#FFF0E6", "#E6F7E6",
                                               "#FFF9E6", "#F3E6FF", "#E6F5FF", "#FFE6F0", "#FFE6E6"};
const std::array<const char*, 10> kFgColors = {"#CC0000", "#008B8B", "#0066CC", "#CC6600", "#006600",
                                               "#CC9900", "#6600CC", "#0080C0", "#CC0066", "#990000"};

py::object get(py::handle self, const char* attr) { return self.attr(attr).attr("get")(); }
py::object integer(py::handle self, const char* attr) { return common::py_int(get(self, attr)); }
py::object percentage(py::handle self, const char* attr) { return behaviour::percent_value(get(self, attr)); }
py::object flag(py::handle self, const char* attr) { return get(self, attr); }
py::object text(py::handle self, const char* attr) { return get(self, attr); }

// The 46 arguments of generate_babblory, in the engine's order. The values
// are read in the order the settings are listed on screen, so the first
// setting that cannot be converted is the one reported.
py::tuple read_generate_args(py::handle self) {
    std::array<py::object, kArgCount + 1> a;  // 1-based
    a[1] = integer(self, "min_words");
    a[2] = integer(self, "max_words");
    a[3] = text(self, "separator_text");
    a[4] = integer(self, "separator_min");
    a[5] = integer(self, "separator_max");
    a[6] = integer(self, "vowel_min");
    a[7] = integer(self, "vowel_max");
    a[8] = text(self, "char_type_var");
    a[9] = text(self, "vowel_char_type_var");
    a[10] = percentage(self, "repeat_probability");
    a[11] = text(self, "repeat_separator");
    a[12] = percentage(self, "vowel_small_probability");
    a[13] = py::bool_(a[8].equal(py::str("complete_random")));
    a[14] = py::bool_(a[8].equal(py::str("word_random")));
    a[15] = flag(self, "vowel_skip_non_kana_var");
    a[46] = flag(self, "vowel_skip_tsu_var");
    a[30] = percentage(self, "separator_probability");
    a[16] = flag(self, "separator_space_on_zero_var");
    a[31] = flag(self, "separator_add_space_var");
    if (truthy(self.attr("_input_placeholder_active")))
        a[17] = py::str("");
    else
        a[17] = common::py_strip(self.attr("input_text").attr("get")("1.0", "end"));
    a[18] = text(self, "input_mode_var");
    py::object limit = get(self, "word_length_limit");
    a[19] = limit.equal(py::str("無制限")) ? py::int_(0) : common::py_int(limit);
    a[20] = percentage(self, "vowel_last_boost");
    a[21] = flag(self, "replacement_enabled_var");
    a[22] = flag(self, "replacement_pre_enabled_var");
    a[23] = flag(self, "replacement_full_enabled_var");
    a[24] = percentage(self, "dakuten_probability");
    a[25] = text(self, "dakuten_mode_var");
    a[26] = text(self, "dakuten_type_var");
    a[27] = text(self, "vowel_replace_char");
    a[28] = percentage(self, "vowel_replace_probability");
    a[29] = percentage(self, "vowel_tsu_add_probability");
    a[32] = percentage(self, "predakuten_removal_probability");
    a[33] = text(self, "predakuten_removal_mode_var");
    a[34] = text(self, "predakuten_removal_type_var");
    a[35] = percentage(self, "char_random_probability");
    a[36] = percentage(self, "vowel_random_probability");
    a[37] = percentage(self, "nakawari_vowel_probability");
    a[38] = percentage(self, "nakawari_douon_probability");
    a[39] = percentage(self, "nakawari_small_probability");
    a[40] = percentage(self, "nakawari_katakana_probability");
    a[41] = percentage(self, "nakawari_tsu_probability");
    a[42] = percentage(self, "nakawari_kigou_probability");
    a[43] = text(self, "nakawari_kigou_char");
    a[44] = integer(self, "nakawari_limit_min");
    a[45] = integer(self, "nakawari_limit_max");

    py::tuple args(kArgCount);
    for (int i = 1; i <= kArgCount; ++i) args[static_cast<size_t>(i - 1)] = a[static_cast<size_t>(i)];
    return args;
}

// `a, b, c = result` with the interpreter's own errors.
std::array<py::object, 3> unpack3(py::handle result) {
    PyObject* it = PyObject_GetIter(result.ptr());
    if (!it) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(result.ptr())->tp_name);
        throw py::error_already_set();
    }
    py::iterator items = py::reinterpret_steal<py::iterator>(it);
    std::array<py::object, 3> out;
    size_t n = 0;
    for (py::handle item : items) {
        if (n == 3) throw py::value_error("too many values to unpack (expected 3)");
        out[n++] = py::reinterpret_borrow<py::object>(item);
    }
    if (n < 3) throw py::value_error("not enough values to unpack (expected 3, got " + std::to_string(n) + ")");
    return out;
}

py::object number_op(PyObject* r) {
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

std::vector<std::string> word_tags() {
    std::vector<std::string> tags;
    for (size_t i = 0; i < kBgColors.size(); ++i) tags.push_back("word_" + std::to_string(i));
    return tags;
}

// A whole number as a character offset (far-off values are held at a bound
// no text reaches).
long long offset_of(py::handle number) {
    py::object n = number_op(PyNumber_Index(number.ptr()));
    constexpr long long kFar = 1LL << 53;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
    if (overflow) return overflow > 0 ? kFar : -kFar;
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return std::clamp(v, -kFar, kFar);
}

// The word positions as ranges of the word tags. A record that cannot be
// read ends the reading; the ranges before it are kept in `spans`.
void read_word_spans(py::handle word_positions, std::vector<view_tags::Span>& spans) {
    py::int_ colors(kBgColors.size());
    for (py::handle record : word_positions) {
        py::object start = record[py::str("start")];
        py::object length = record[py::str("length")];
        py::object index = record[py::str("index")];
        py::object color = number_op(PyNumber_Remainder(index.ptr(), colors.ptr()));
        py::object end = number_op(PyNumber_Add(start.ptr(), length.ptr()));
        spans.push_back({offset_of(start), offset_of(end), static_cast<size_t>(offset_of(color))});
    }
}

// Writes the text and colours its words. Only the stretch in view is coloured
// at a time (view_tags.hpp): colouring every word of a long text would take
// minutes.
void show_result(py::handle self, py::handle final_text, py::handle word_positions) {
    py::object box = self.attr("babblory");
    box.attr("delete")("1.0", "end");
    for (size_t i = 0; i < kBgColors.size(); ++i)
        box.attr("tag_config")("word_" + std::to_string(i), "background"_a = kBgColors[i], "foreground"_a = kFgColors[i]);
    box.attr("insert")("1.0", final_text);
    std::vector<view_tags::Span> spans;
    std::optional<py::error_already_set> bad_record;
    try {
        read_word_spans(word_positions, spans);
    } catch (py::error_already_set& e) {
        bad_record = std::move(e);
    }
    view_tags::set_spans(box, word_tags(), std::move(spans));
    if (bad_record) throw *bad_record;
}

void generate_steps(py::object self) {
    py::tuple args = read_generate_args(self);
    py::object result;
    {
        // The engine reads the whole library on the Tk thread.
        common::tk::BusyCursor busy(self.attr("root"), common::tk::slow_file(py::getattr(self, "json_file", py::none())));
        result = self.attr("text_gen").attr("generate_babblory")(*args);
    }
    auto [final_text, word_positions, step_texts] = unpack3(result);
    self.attr("last_step_texts") = step_texts;

    py::object chart = py::getattr(self, "step_chart_win", py::none());
    std::optional<std::string> chart_error;
    if (common::tk::window_open(chart)) {
        // The diagram only mirrors the generation: its failure goes to the
        // console and, once the text is shown and the settings saved, to one
        // error box.
        try {
            chart.attr("update_step_texts")(step_texts);
            chart.attr("update_step_states")(self.attr("_get_step_states")());
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            chart_error = "フロー図の更新に失敗しました: " + common::to_str(e.value());
            common::console(*chart_error);
        }
    }
    auto report_chart = [&] {
        if (chart_error) common::tk::show_error("エラー", *chart_error);
    };
    try {
        show_result(self, final_text, word_positions);
        self.attr("prefs_ledger").attr("save_settings")();
    } catch (...) {
        // Told here too: the caller shows only the error that ended the action.
        report_chart();
        throw;
    }
    report_chart();
}

void show_babblory(py::object self) {
    py::object save = py::getattr(self, "_replacement_save_func", py::none());
    if (truthy(save)) save();

    std::string message;
    try {
        try {
            generate_steps(self);
            return;
        } catch (py::builtin_exception& e) {
            e.set_error();
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_ValueError))
            message = common::to_str(e.value());
        else if (e.matches(PyExc_Exception))
            message = "テキスト生成中にエラーが発生しました: " + common::to_str(e.value());
        else
            throw;
    }
    common::tk::show_error("エラー", message, self.attr("root"));
}

bool positive(py::handle number) {
    return truthy(number_op(PyObject_RichCompare(number.ptr(), py::int_(0).ptr(), Py_GT)));
}

py::dict step_states(py::object self) {
    bool repl_on = truthy(flag(self, "replacement_enabled_var"));
    bool repl_pre = truthy(flag(self, "replacement_pre_enabled_var"));
    bool repl_full = truthy(flag(self, "replacement_full_enabled_var"));
    bool daku_on = positive(percentage(self, "dakuten_probability"));
    py::object daku_mode = text(self, "dakuten_mode_var");
    bool nakawari_v = positive(percentage(self, "nakawari_vowel_probability"));
    bool nakawari_d = positive(percentage(self, "nakawari_douon_probability"));
    bool nakawari_t = positive(percentage(self, "nakawari_tsu_probability"));
    bool nakawari_k = positive(percentage(self, "nakawari_kigou_probability"));
    py::object nakawari_kc = text(self, "nakawari_kigou_char");

    py::dict states;
    states[py::int_(2)] = py::bool_(repl_on && repl_pre);
    states[py::int_(4)] =
        py::bool_(nakawari_v || nakawari_d || nakawari_t || (nakawari_k && nakawari_kc.not_equal(py::str(""))));
    states[py::int_(5)] = py::bool_(daku_on && daku_mode.equal(py::str("単語のみ")));
    states[py::int_(11)] = py::bool_(repl_on && repl_full);
    states[py::int_(12)] = py::bool_(daku_on && daku_mode.equal(py::str("全体")));
    return states;
}

}  // namespace

namespace behaviour {

py::object percent_value(py::handle text) { return common::py_int(text.attr("rstrip")("%")); }

void attach_output_colours(py::handle box, py::object scroll_set) {
    view_tags::attach_span_tags(box, std::move(scroll_set), word_tags());
}

void define_generate_methods(AppClass& cls) {
    cls.def("_get_step_states", [](py::object self) { return step_states(self); });
    cls.def("show_babblory", [](py::object self) { show_babblory(self); });
}

}  // namespace behaviour
