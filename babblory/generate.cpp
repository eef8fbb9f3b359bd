// The generate action: reads every setting, runs the engine once, keeps the
// step texts, refreshes an open flow diagram window, shows the text with
// its words coloured and saves the settings. Also the step switch states
// that the flow diagram greys its rows by.
#include "app.hpp"
#include "behaviour.hpp"
#include "view_tags.hpp"

#include "common/settings.hpp"
#include "common/tk.hpp"

#include <pybind11/eval.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pybind11::literals;
using behaviour::truthy;

namespace {

const std::array<const char*, 10> kBgColors = {"#FFE6E6", "#E6F7F7", "#E6F2FF", "#FFF0E6", "#E6F7E6",
                                               "#FFF9E6", "#F3E6FF", "#E6F5FF", "#FFE6F0", "#FFE6E6"};
const std::array<const char*, 10> kFgColors = {"#CC0000", "#008B8B", "#0066CC", "#CC6600", "#006600",
                                               "#CC9900", "#6600CC", "#0080C0", "#CC0066", "#990000"};

namespace cs = common::settings;
using cs::Id;

py::object setting(py::handle self, Id id) { return cs::value(self, cs::get(id)); }
py::object percentage(py::handle self, Id id) { return behaviour::percent_value(setting(self, id)); }

// One setting's value as the engine takes it.
py::object engine_value(py::handle self, const cs::Setting& s) {
    py::object v = cs::value(self, s);
    switch (s.arg) {
        case cs::Arg::Int:
            return common::py_int(v);
        case cs::Arg::Percent:
            return behaviour::percent_value(v);
        case cs::Arg::WordLength:
            return v.equal(py::str("無制限")) ? py::object(py::int_(0)) : common::py_int(v);
        case cs::Arg::Text:
        case cs::Arg::Flag:
        case cs::Arg::None:
            break;
    }
    return v;
}

// The arguments of generate_babblory, each at its position in the registry.
// The settings are read in screen order, so the first setting that cannot
// be converted is the one reported.
py::tuple read_generate_args(py::handle self) {
    const int count = cs::engine_arg_count();
    std::vector<py::object> args(static_cast<size_t>(count));
    auto put = [&](int pos, py::object v) { args.at(static_cast<size_t>(pos - 1)) = std::move(v); };
    for (const cs::Setting& s : cs::table())
        if (s.arg != cs::Arg::None) put(s.engine_pos, engine_value(self, s));
    py::object char_type = setting(self, Id::CharType);
    for (const cs::ExtraArg& e : cs::extra_args()) {
        switch (e.id) {
            case cs::Extra::CompleteRandom:
                put(e.engine_pos, py::bool_(char_type.equal(py::str("complete_random"))));
                break;
            case cs::Extra::WordRandom:
                put(e.engine_pos, py::bool_(char_type.equal(py::str("word_random"))));
                break;
            case cs::Extra::InputText:
                if (truthy(self.attr("_input_placeholder_active")))
                    put(e.engine_pos, py::str(""));
                else
                    put(e.engine_pos, common::py_strip(self.attr("input_text").attr("get")("1.0", "end")));
                break;
        }
    }
    py::tuple out(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i]) throw std::logic_error("engine argument " + std::to_string(i + 1) + " has no setting");
        out[i] = args[i];
    }
    return out;
}

// `final_text, word_positions, step_texts = result`, unpacked by the
// interpreter so that a wrong result gives Python's own message.
py::tuple unpack_result(py::handle result) {
    py::dict scope;
    scope["result"] = result;
    py::exec("final_text, word_positions, step_texts = result", scope);
    return py::make_tuple(scope["final_text"], scope["word_positions"], scope["step_texts"]);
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
    py::tuple unpacked = unpack_result(result);
    py::object final_text = unpacked[0], word_positions = unpacked[1], step_texts = unpacked[2];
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
            chart_error = "フロー図の更新に失敗しました: " + common::error_text(e.value());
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
            message = common::error_text(e.value());
        else if (e.matches(PyExc_Exception))
            message = "テキスト生成中にエラーが発生しました: " + common::error_text(e.value());
        else
            throw;
    }
    common::tk::show_error("エラー", message, self.attr("root"));
}

bool positive(py::handle number) {
    return truthy(number_op(PyObject_RichCompare(number.ptr(), py::int_(0).ptr(), Py_GT)));
}

py::dict step_states(py::object self) {
    bool repl_on = truthy(setting(self, Id::ReplacementEnabled));
    bool repl_pre = truthy(setting(self, Id::ReplacementPreEnabled));
    bool repl_full = truthy(setting(self, Id::ReplacementFullEnabled));
    bool daku_on = positive(percentage(self, Id::DakutenProbability));
    py::object daku_mode = setting(self, Id::DakutenMode);
    bool nakawari_v = positive(percentage(self, Id::NakawariVowelProbability));
    bool nakawari_d = positive(percentage(self, Id::NakawariDouonProbability));
    bool nakawari_t = positive(percentage(self, Id::NakawariTsuProbability));
    bool nakawari_k = positive(percentage(self, Id::NakawariKigouProbability));
    py::object nakawari_kc = setting(self, Id::NakawariKigouChar);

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
