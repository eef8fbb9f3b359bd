// Section "末尾母音": trailing vowel count, small-kana chance, last-word
// boost, skip switches, replacement character and chances, vowel script.
#include "app.hpp"

using namespace pybind11::literals;

// Builds four rows in one section: count and small-kana chance, boost and skip switches,
// replacement and っ chances, and the script of the added vowels. The first label of a row uses the
// plain padding, later ones the wider left gap.
void build_vowel_section(py::object self, py::object random_frame) {
    py::object five = py::int_(5);
    // Padding for a label that follows another control on its row. The larger left value sets each
    // label and control pair apart from the one before it.
    py::object second = kit::gap(10, 5);

    py::object vowel_frame = kit::section(random_frame, "末尾母音");

    py::object vowel_count_frame = kit::row(vowel_frame, 2);
    kit::label(vowel_count_frame, "末尾母音 連続数:", five, "□=最小  ■=最大\n単語の最後の母音を繰り返す回数\n例: 「はい」→「はいいい」");
    // Unlike the separator count, this range starts at 0, and both ends begin there, so no vowels
    // are added until the user raises it.
    kit::range_setting(self, vowel_count_frame, 0, 10, 0, 0, kit::gap(2, 5), "vowel_min", "vowel_max");
    kit::label(vowel_count_frame, "小文字確率:", second, "末尾母音を小文字にする確率（1文字ずつ判定）\n例: 80% → おはようぅぅぅうぅ");
    kit::percent_setting(self, vowel_count_frame, "vowel_small_probability", "0%", kit::percent_values());

    py::object vowel_boost_frame = kit::row(vowel_frame, 2);
    kit::label(vowel_boost_frame, "最終単語強化:", five,
               "最後の単語のみ母音連続数を強化する係数\n例: 400%なら4倍（最小1,最大5→最小4,最大20）");
    py::list boost_values;
    // Yields ten steps, "100%", "200%" and so on up to "1000%". The default "100%" is the first of
    // them and means a factor of 1. Following the rule in the hint, a maximum of 10 at 1000%
    // becomes 100 repeats for the last word.
    for (int p = 100; p <= 1000; p += 100) boost_values.append(std::to_string(p) + "%");
    kit::percent_setting(self, vowel_boost_frame, "vowel_last_boost", "100%", boost_values);
    // Pack options shared by the two skip switches, which stand to the right of the boost control.
    py::dict beside("side"_a = "left", "padx"_a = 10);
    kit::check_box(self, vowel_boost_frame, "vowel_skip_non_kana_var", false, "仮名以外はスキップ",
                   "ONの場合、末尾が仮名でなければ仮名位置まで遡る\n例: 「おはよう！」→「おはようぅぅ！」", beside);
    kit::check_box(self, vowel_boost_frame, "vowel_skip_tsu_var", false, "末尾「っ」スキップ",
                   "ONの場合、末尾が「っ/ッ」のとき1文字前に母音を追加する\n例: 「おはようっ」→「おはようぅうぅっ」", beside);

    py::object vowel_replace_frame = kit::row(vowel_frame, 2);
    kit::label(vowel_replace_frame, "末尾母音の置換:", five, "末尾母音を指定文字に置換（1文字ずつ判定）\n例: 「～」30% → こんにちはぁ～ぁ");
    kit::text_field(self, vowel_replace_frame, "vowel_replace_char", 3, "");
    kit::label(vowel_replace_frame, "置換確率:", second, "末尾母音を左の置換文字で差し替える確率（1文字ずつ判定）");
    kit::percent_setting(self, vowel_replace_frame, "vowel_replace_probability", "0%", kit::percent_values());
    kit::label(vowel_replace_frame, "末尾っ追加確率:", second, "単語の末尾に「っ」を追加する確率\n例: 50% → おはよう → おはようっ");
    kit::percent_setting(self, vowel_replace_frame, "vowel_tsu_add_probability", "0%", kit::percent_values());

    py::object vowel_char_type_frame = kit::row(vowel_frame, 2);
    kit::label(vowel_char_type_frame, "末尾母音の文字種:", five,
               "追加する末尾母音の文字種\nオリジナル: 単語末尾仮名の文字種（ひらがな/カタカナ）に合わせる\nランダム: "
               "カタカナ確率で文字種をランダム決定");
    // Shared by the two buttons below, so its start value has to match one of their stored values.
    // The set differs from that of `char_type_var`: there is a single "random" here, not
    // "complete_random" and "word_random".
    py::object vowel_char_type_var = kit::string_var(self, "original");
    self.attr("vowel_char_type_var") = vowel_char_type_var;
    kit::radio(vowel_char_type_frame, vowel_char_type_var, "オリジナル", "original",
               "単語末尾仮名の文字種（ひらがな/カタカナ）に合わせて末尾母音を追加");
    kit::radio(vowel_char_type_frame, vowel_char_type_var, "ランダム", "random",
               "カタカナ確率の設定に従い、ひらがな/カタカナをランダムに決定");
    // This chance is separate from `char_random_probability` in the 文字種 section. The suffix in the
    // label tells the two apart on screen.
    kit::label(vowel_char_type_frame, "ランダム時カタカナ確率(末尾母音):", second,
               "「末尾母音の文字種」が「ランダム」の場合に適用\nカタカナに変換される確率（残りはひらがな）\n50%: ひらがな/カタカナ均等");
    kit::percent_setting(self, vowel_char_type_frame, "vowel_random_probability", "50%", kit::percent_values());
}
