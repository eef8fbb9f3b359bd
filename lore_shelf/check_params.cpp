// The parameters dialog of the library-wide similarity check
// ("全件類似チェック — 実施設定"): the minimum length of the texts that take
// part and the similarity threshold in whole percent. Nothing is remembered
// between openings: each starts from 4 characters and
// similarity::kCheckDefaultPercent.
#include "check_window.hpp"

#include <memory>
#include <optional>
#include <string>

using namespace pybind11::literals;

namespace {

constexpr const char* kMinCharsHelp =
    "指定した文字数以上の単語を類似チェックの対象とします。\n"
    "短い単語は偶然の一致が多いため、除外することを推奨します。";
// "  100%": a percentage right-aligned in the help's column of examples.
std::string percent_column(int percent) {
    const std::string digits = std::to_string(percent);
    return std::string(digits.size() < 5 ? 5 - digits.size() : 0, ' ') + digits + "%";
}
const std::string kThresholdHelp =
    "2つの単語の類似度（レーベンシュタイン距離ベース）がしきい値以上の場合に\n"
    "類似ペアとして検出します。\n" +
    percent_column(100) + " → 完全一致のみ検出\n" +
    percent_column(similarity::kCheckDefaultPercent) + " → 1〜2文字の違いまで検出（推奨）\n" +
    percent_column(60) + " → より緩い一致を検出（誤検知が増える場合あり）";

struct ParamsState : common::tk::WindowState {
    py::object mc_var, th_var;
    std::shared_ptr<py::object> result = std::make_shared<py::object>(py::none());
};

// One number field: its variable, its name in messages and its range message.
struct Field {
    const py::object& var;
    const char* name;
    const char* range_message;
};

// int() of the field's text (full-width digits, blanks around it, a sign and
// single underscores between digits are read as int() reads them).
std::optional<py::object> whole_number(const Field& f, std::string& problem) {
    py::object text = f.var.attr("get")();
    try {
        return common::py_int(text);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        problem = std::string(f.name) + "「" + common::to_str(text) + "」を整数として読み取れません";
        return std::nullopt;
    }
}

bool within_1_to_100(const py::object& value) { return value >= py::int_(1) && value <= py::int_(100); }

void on_ok(ParamsState& s) {
    const Field fields[] = {{s.mc_var, "最小文字数", "最小文字数は1〜100の整数を入力してください"},
                            {s.th_var, "類似度しきい値", "類似度しきい値は1〜100の整数を入力してください"}};
    // Both texts are read as numbers before either range is tested.
    std::string problem;
    std::optional<py::object> values[2];
    for (int k = 0; k < 2 && problem.empty(); ++k) values[k] = whole_number(fields[k], problem);
    for (int k = 0; k < 2 && problem.empty(); ++k)
        if (!within_1_to_100(*values[k])) problem = fields[k].range_message;
    if (!problem.empty()) {
        common::tk::show_error("入力エラー", problem, s.win);
        return;
    }
    const long long min_chars = values[0]->cast<long long>();
    const long long percent = values[1]->cast<long long>();
    *s.result = py::make_tuple(min_chars, static_cast<double>(percent) / 100.0);
    s.win.attr("destroy")();
}

void on_cancel(ParamsState& s) { s.win.attr("destroy")(); }

using common::tk::font;

void separator(py::handle dialog, int pady) {
    common::tk::tkinter()
        .attr("Frame")(dialog, "height"_a = 1, "background"_a = "#cccccc")
        .attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = pady);
}

// A titled section with its help text and one row: label, spin box, unit.
// Tests reach a spin box as "<name>.row.spin".
struct Section {
    const char* name;
    const char* title;
    const char* help;
    int pady_top, pady_bottom;
    const char* label;
    py::object ParamsState::*var;
    int to;
    const char* unit;
};
const Section kSections[] = {
    {"sec1", "チェック対象：最小文字数", kMinCharsHelp, 4, 2, "最小文字数:", &ParamsState::mc_var, 20, "文字以上を対象"},
    {"sec2", "判定しきい値：類似度", kThresholdHelp.c_str(), 2, 4, "類似度しきい値:", &ParamsState::th_var, 100,
     "% 以上で類似と判定"},
};

void number_section(ParamsState& s, const Section& d) {
    py::module_ tk = common::tk::tkinter();
    py::object sec = tk.attr("LabelFrame")(s.win, "text"_a = d.title, "padx"_a = 10, "pady"_a = 6, "name"_a = d.name);
    sec.attr("pack")("fill"_a = "x", "padx"_a = 12, "pady"_a = py::make_tuple(d.pady_top, d.pady_bottom));
    tk.attr("Label")(sec, "text"_a = d.help, "wraplength"_a = 400, "justify"_a = "left", "foreground"_a = "#444444",
                     "font"_a = font(8))
        .attr("pack")("anchor"_a = "w");
    py::object row = tk.attr("Frame")(sec, "name"_a = "row");
    row.attr("pack")("anchor"_a = "w", "pady"_a = py::make_tuple(4, 0));
    tk.attr("Label")(row, "text"_a = d.label).attr("pack")("side"_a = "left");
    tk.attr("Spinbox")(row, "from_"_a = 1, "to"_a = d.to, "textvariable"_a = s.*d.var, "width"_a = 5,
                       "font"_a = font(10), "name"_a = "spin")
        .attr("pack")("side"_a = "left", "padx"_a = 6);
    tk.attr("Label")(row, "text"_a = d.unit).attr("pack")("side"_a = "left");
}

}  // namespace

py::object ask_similarity_params(py::object shelf, py::object parent) {
    py::module_ tk = common::tk::tkinter();
    if (parent.is_none()) parent = shelf.attr("app").attr("root");
    auto st = common::tk::open_modal<ParamsState>(parent, "全件類似チェック — 実施設定");
    py::object dialog = st->win;
    dialog.attr("resizable")(false, false);

    st->mc_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = "4");
    st->th_var = tk.attr("StringVar")("master"_a = dialog, "value"_a = std::to_string(similarity::kCheckDefaultPercent));
    tk.attr("Label")(dialog, "text"_a = "類似チェックを実施します。対象条件と判定しきい値を確認・変更してください。",
                     "wraplength"_a = 420, "justify"_a = "left", "font"_a = font(9))
        .attr("pack")("anchor"_a = "w", "padx"_a = 12, "pady"_a = py::make_tuple(10, 2));
    separator(dialog, 4);
    for (const Section& d : kSections) number_section(*st, d);
    separator(dialog, 6);
    common::tk::answer_row(
        dialog, {{"キャンセル", common::tk::handler(st, on_cancel)}, {"実行", common::tk::handler(st, on_ok), true, true}},
        py::make_tuple(0, 10));
    dialog.attr("bind")("<Return>", common::tk::handler(st, [](ParamsState& s, py::args) { on_ok(s); }));
    dialog.attr("bind")("<Escape>", common::tk::handler(st, [](ParamsState& s, py::args) { on_cancel(s); }));

    return common::tk::run_modal(st, st->result);
}
