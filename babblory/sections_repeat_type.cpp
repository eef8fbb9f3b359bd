// Sections "頭文字復唱" (first-character repeat) and "文字種" (character type).
#include "app.hpp"

using namespace pybind11::literals;

// Fills two sections, each with a single row: the repeat chance with its separator text, then the
// script choice with its katakana chance. Controls appear in the order in which they are created.
void build_repeat_type_sections(py::object self, py::object random_frame) {
    py::object five = py::int_(5);

    py::object repeat_section = kit::section(random_frame, "頭文字復唱");
    py::object repeat_frame = kit::row(repeat_section);
    kit::label(repeat_frame, "頭文字復唱 確率(%):", five, "単語の頭文字を復唱する確率\n例: 50%なら「おはよう」→「お、おはよう」");
    kit::percent_setting(self, repeat_frame, "repeat_probability", "0%", kit::percent_values());
    kit::label(repeat_frame, "復唱時の区切り文字:", five, "頭文字と単語の間に入れる文字\n例: 「、」なら「お、おはよう」");
    kit::text_field(self, repeat_frame, "repeat_separator", 10, "、");

    py::object char_type_section = kit::section(random_frame, "文字種");
    py::object char_type_frame = kit::row(char_type_section);
    kit::label(char_type_frame, "全体の文字種:", five, "単語全体をどの文字種で表示するか");
    // All three radio buttons share this one variable, which makes them exclusive. Its start value
    // must equal one of the `value` strings below, or no button would be selected at first.
    py::object char_type_var = kit::string_var(self, "original");
    self.attr("char_type_var") = char_type_var;
    // Keeps the shown text apart from the stored value, so a caption can be reworded without
    // changing what `char_type_var` holds.
    struct Radio {
        const char* text;
        const char* value;
        const char* tooltip;
    };
    // Each element names `Radio` because a range-for cannot deduce a type from bare nested braces.
    for (const Radio& r : {Radio{"オリジナル", "original", "セリフ元の文字種（ひらがな/カタカナ）をそのまま使用"},
                           Radio{"完全ランダム", "complete_random", "全文字ごとにひらがな/カタカナをランダム決定"},
                           Radio{"単語毎ランダム", "word_random",
                                 "単語単位でひらがな/カタカナをランダム決定（単語内は文字種統一）"}}) {
        kit::radio(char_type_frame, char_type_var, r.text, r.value, r.tooltip);
    }
    kit::label(char_type_frame, "ランダム時カタカナ確率(文字種):", kit::gap(10, 5),
               "「完全ランダム」「単語毎ランダム」選択時に適用\nカタカナに変換される確率（残りはひらがな）\n50%: ひらがな/カタカナ均等");
    // By its hint this chance counts only for the two random choices. Nothing here disables the
    // control while "original" is selected.
    kit::percent_setting(self, char_type_frame, "char_random_probability", "50%", kit::percent_values());
}
