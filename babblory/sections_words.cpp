// Sections "単語数" (word count, word length limit) and "単語中割"
// (mid-word insertion chances, symbol and insertion limit).
#include "app.hpp"

#include "common/tk.hpp"

using namespace pybind11::literals;

// Builds the word count row and then four rows for mid-word insertion. The count and length
// sliders are created directly from the Python module's classes, while the insertion chances all
// go through one local helper.
void build_word_sections(py::object self, py::object random_frame) {
    py::module_ tk = common::tk::tkinter();
    py::object five = py::int_(5);

    // 単語数
    py::object word_count_section = kit::section(random_frame, "単語数");
    py::object word_count_frame = kit::row(word_count_section);
    kit::label(word_count_frame, "単語数:", five, "□=最小値  ■=最大値\nハンドルをドラッグして設定（範囲: 1〜20）");
    // Both ends of the word count sit on one rail, limited to 1 through 20 and starting at 3 to 7.
    py::object word_slider = babblory_module().attr("SpanRail")(
        word_count_frame, "from_"_a = 1, "to"_a = 20, "min_val"_a = 3, "max_val"_a = 7, "width"_a = kit::kSliderWidth,
        "height"_a = kit::kSpanRailHeight);
    word_slider.attr("pack")("side"_a = "left", "padx"_a = kit::gap(2, 10));
    kit::label(word_count_frame, "単語文字数制限:", kit::gap(10, 0), "単語を指定文字数に切り詰める\n右端が無制限");
    // The variable holds text, either a digit or 無制限, so a reader must test for the unlimited case
    // before converting it to a number. The start value equals the last entry of the list below,
    // which is the right end of the slider.
    py::object length_var = kit::string_var(self, "無制限");
    self.attr("word_length_limit") = length_var;
    py::list length_values;
    for (const char* v : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "無制限"}) length_values.append(v);
    py::object length_slider = babblory_module().attr("SingleSlider")(
        word_count_frame, "values"_a = length_values, "variable"_a = length_var, "width"_a = 135,
        "height"_a = kit::kSingleSliderHeight);
    self.attr("_sl_word_length_limit") = length_slider;
    length_slider.attr("pack")("side"_a = "left", "padx"_a = 5);
    // The two attributes wrap the same rail and differ only in the end they name, so the rail has
    // to exist first.
    self.attr("min_words") = babblory_module().attr("SpinboxProxy")(word_slider, "min");
    self.attr("max_words") = babblory_module().attr("SpinboxProxy")(word_slider, "max");

    // 単語中割
    py::object nakawari_section = kit::section(random_frame, "単語中割");
    py::object nakawari_row1_frame = kit::row(nakawari_section);
    // Passing a `py::list` shares the Python object and does not copy its items, so a change made
    // through one slider would reach the others.
    py::list percent = kit::percent_values();  // one list for the section's six sliders

    struct Chance {
        const char* label;
        // Selects the plain padding for the first pair on a row and the wider left gap for a pair
        // that follows another.
        bool first_in_row;
        const char* key;
        const char* tooltip;
    };
    auto chance = [&](py::handle row, const Chance& c) {
        // The conversion gives both branches of the conditional the common type `py::object`.
        kit::label(row, c.label, c.first_in_row ? five : py::object(kit::gap(10, 5)), c.tooltip);
        kit::percent_setting(self, row, c.key, "0%", percent);
    };

    chance(nakawari_row1_frame,
           {"中割母音追加確率:", true, "nakawari_vowel_probability",
            "各文字（最後を除く）の後ろにその文字の母音を挿入する確率\n例: 「はる」→「はある」\nー・っ/ッ・非仮名はスキップ"});
    chance(nakawari_row1_frame,
           {"中割同音追加確率:", false, "nakawari_douon_probability",
            "各文字（最後を除く）の後ろに同じ文字を挿入する確率\n例: 「はる」→「ははる」\nー・っ/ッ・非仮名はスキップ"});

    py::object nakawari_row2_frame = kit::row(nakawari_section);
    chance(nakawari_row2_frame,
           {"中割っ追加確率:", true, "nakawari_tsu_probability",
            "各文字（最後を除く）の後ろに「っ」を挿入する確率\n「っ」が連続する場合は追加しない\n例: 「はる」→「はっる」"});
    // The hint gives the processing order as same sound, vowel, symbol, っ. The controls are laid
    // out in a different order, so their position says nothing about when each step runs.
    chance(nakawari_row2_frame,
           {"中割記号追加確率:", false, "nakawari_kigou_probability",
            "各文字（最後を除く）の後ろに「中割記号」を挿入する確率\nー・っ/ッ・非仮名はスキップ\n処理順: 同音 → 母音 → 記号 → っ"});
    kit::label(nakawari_row2_frame, "中割記号:", kit::gap(10, 2));
    py::object kigou_var = kit::string_var(self, "");
    // An Entry knows its variable only by name, and tkinter unsets the Tcl variable once the
    // Python object is collected. This attribute keeps it alive after the function returns.
    self.attr("nakawari_kigou_char") = kigou_var;
    tk.attr("Entry")(nakawari_row2_frame, "textvariable"_a = kigou_var, "width"_a = 5)
        .attr("pack")("side"_a = "left", "padx"_a = 5);

    py::object nakawari_small_frame = kit::row(nakawari_section);
    chance(nakawari_small_frame,
           {"追加後小文字確率:", true, "nakawari_small_probability",
            "同音・母音で挿入した文字を小文字にする確率\n（あ→ぁ、い→ぃ等）\nつは強制的にっ、んは小文字なし"});
    chance(nakawari_small_frame,
           {"追加後カタカナ確率:", false, "nakawari_katakana_probability",
            "挿入する文字をカタカナにする確率\n（ひらがな→カタカナ変換）\n同音・母音・っすべての挿入文字に適用"});

    py::object nakawari_limit_frame = kit::row(nakawari_section);
    kit::label(nakawari_limit_frame, "中割制限数:", five,
               "全中割処理（同音・母音・記号・っ）の挿入合計数の上限\n下限～上限からランダムに制限値を決定する\n0-0のみ制限なし / "
               "0-Nでランダムが0になった場合は1とみなす");
    // Both ends start at 0, which the hint defines as no limit. With 0 to 5, a draw of 0 counts as
    // 1, so zero means unlimited only when both ends are zero.
    kit::range_setting(self, nakawari_limit_frame, 0, 100, 0, 0, kit::gap(2, 5), "nakawari_limit_min",
                       "nakawari_limit_max", 5, "{}");
}
