// Section "区切り文字": separator chance, the two space switches, the
// separator text and its repeat range.
#include "app.hpp"

#include "common/tk.hpp"

using namespace pybind11::literals;

// Lays out two rows: whether a separator is added, with the space switches beside it, and then
// which text is used and how often it repeats.
void build_separator_section(py::object self, py::object random_frame) {
    py::module_ tk = common::tk::tkinter();
    py::object five = py::int_(5);

    py::object separator_section = kit::section(random_frame, "区切り文字");
    py::object sep_prob_frame = kit::row(separator_section);
    kit::label(sep_prob_frame, "区切り文字追加確率:", five,
               "区切り文字を追加するかどうかを確率で判定\n0%: 追加しない / 100%: 必ず追加する\n判定通過後に連続数の判定へ移行する");
    kit::percent_setting(self, sep_prob_frame, "separator_probability", "100%", kit::percent_values());

    // This inner frame lets the two switches stack vertically while the row around it still runs
    // from left to right.
    py::object sep_check_col = tk.attr("Frame")(sep_prob_frame);
    py::dict column("side"_a = "top", "anchor"_a = "w");
    auto check = [&](const char* key, const char* text, const char* tooltip) {
        kit::check_box(self, sep_check_col, key, false, text, tooltip, column);
    };
    // Per the hints, the two switches cover opposite outcomes of the chance roll: this one a
    // failed roll, the next one a successful roll. At the default of 100% this one therefore has
    // no effect until the chance is lowered.
    check("separator_space_on_zero_var", "区切り文字なし時は半角スペース",
          "ONの場合、区切り文字追加確率の判定に失敗したとき語尾に半角スペースを追加");
    check("separator_add_space_var", "区切り文字後は半角スペース", "ONの場合、区切り文字追加後に必ず半角スペースを追加");
    // Packed after its switches, as every frame (kit::pack_content).
    sep_check_col.attr("pack")("side"_a = "left", "padx"_a = 5);

    py::object separator_frame = kit::row(separator_section);
    kit::label(separator_frame, "単語間の区切り文字:", five, "単語と単語の間に入れる文字（例: 、や空白）");
    kit::text_field(self, separator_frame, "separator_text", 10, "");
    kit::label(separator_frame, "連続数:", five, "□=最小  ■=最大\n区切り文字を何回連続させるか（1〜10）");
    // The range runs from 1 to 10 and both ends start at 1, so a separator appears once by
    // default. Zero is not offered, as leaving the separator out is the job of the chance above.
    kit::range_setting(self, separator_frame, 1, 10, 1, 1, kit::gap(2, 5), "separator_min", "separator_max");
}
