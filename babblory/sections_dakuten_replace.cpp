// Sections "濁点" (voiced-mark removal and addition) and "置換" (replacement
// switches and the button of the replacement rules window).
#include "app.hpp"

#include "common/tk.hpp"

#include <initializer_list>

using namespace pybind11::literals;

namespace {

// StringVar `key` with `initial` and an OptionMenu over `entries`, packed
// on the left with padx 5, with its own hint.
void choice_setting(py::handle self, py::handle row, const char* key, const char* initial,
                    std::initializer_list<const char*> entries, const char* tooltip) {
    // The value starts as `initial` without a check against `entries`, so a misspelt default would
    // show in the menu although the user could not pick it again. Setting the attribute under
    // `key` is what lets other code read the choice.
    py::object var = kit::string_var(self, initial);
    self.attr(key) = var;
    // OptionMenu takes its parent, its variable and then the values as separate positional
    // arguments, so they are gathered in a list and unpacked. With the entries 正濁点, 偽濁点 and 両方 the
    // call gets five arguments. At least one entry is needed, because the constructor requires a
    // first value.
    py::list args;
    args.append(row);
    args.append(var);
    for (const char* e : entries) args.append(e);
    py::object om = common::tk::tkinter().attr("OptionMenu")(*args);
    om.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(om, tooltip);
}

}  // namespace

// Builds both sections from top to bottom. Widgets on a row are packed to the left, so the order
// of the calls is the order on screen, and moving a call moves its control. The settings are tied
// to `self` by the key strings, so a changed key also has to change wherever it is read.
void build_dakuten_replace_sections(py::object self, py::object random_frame) {
    py::module_ tk = common::tk::tkinter();
    py::object five = py::int_(5);

    // 濁点
    py::object dakuten_section = kit::section(random_frame, "濁点");
    py::object predakuten_removal_frame = kit::row(dakuten_section);
    kit::label(predakuten_removal_frame, "事前濁点除去:", five,
               "単語抽出直後に濁点・偽濁点を取り除く確率\n0%で無効\n「除去判定」で判定単位を選択");
    kit::percent_setting(self, predakuten_removal_frame, "predakuten_removal_probability", "0%", kit::percent_values());
    const char* removal_mode_tip =
        "単語判定: 単語全体で1回判定し、成功で全濁点を取り除く\n1文字ずつ判定: 濁点を持つ文字ごとに個別に判定";
    kit::label(predakuten_removal_frame, "除去判定:", kit::gap(10, 5), removal_mode_tip);
    // The entries are both the visible text and the stored value. Rewording one here changes the
    // string the variable holds, so code comparing against it has to change too.
    choice_setting(self, predakuten_removal_frame, "predakuten_removal_mode_var", "単語判定", {"単語判定", "1文字ずつ判定"},
                   removal_mode_tip);
    const char* removal_type_tip =
        "正濁点: が・ざ・だ・ば等の通常濁点のみ除去\n偽濁点: ゛（結合文字）のみ除去\n両方: 正濁点・偽濁点を両方除去";
    kit::label(predakuten_removal_frame, "除去種別:", kit::gap(10, 5), removal_type_tip);
    choice_setting(self, predakuten_removal_frame, "predakuten_removal_type_var", "両方", {"正濁点", "偽濁点", "両方"},
                   removal_type_tip);

    py::object dakuten_frame = kit::row(dakuten_section);
    kit::label(dakuten_frame, "濁点追加確率:", five, "仮名文字に濁点を追加する確率\n例: おはよう → お゛ば゛よう゛");
    kit::percent_setting(self, dakuten_frame, "dakuten_probability", "0%", kit::percent_values());
    // The mode label is not kept: its hint goes on the row's newest child.
    tk.attr("Label")(dakuten_frame, "text"_a = "濁点追加モード:").attr("pack")("side"_a = "left", "padx"_a = kit::gap(10, 5));
    // `pack` returns None, so the chained call above leaves no handle on the label. The lookup has
    // to follow its creation directly: a widget added to this row in between would be last in the
    // list and get the hint instead.
    py::list children = dakuten_frame.attr("winfo_children")();
    attach_tooltip(children[py::len(children) - 1],
                   "単語のみ: 単語抽出後に処理\n全体: 最終文章完成後に処理\n\n※「全体」モードでは結果の色分け表示が\n"
                   "\u3000ずれる場合がありますが動作上問題ありません");
    choice_setting(self, dakuten_frame, "dakuten_mode_var", "単語のみ", {"単語のみ", "全体"},
                   "単語のみ: 単語抽出後に濁点を追加\n全体: 最終文章完成後に全体へ濁点を追加");
    const char* dakuten_type_tip =
        "正濁点: が・ざ・だ・ば等の一体型濁点文字を追加\n偽濁点を含む: 上記に加え ゛（結合文字濁点）も追加対象に含む";
    kit::label(dakuten_frame, "濁点種別:", kit::gap(10, 5), dakuten_type_tip);
    choice_setting(self, dakuten_frame, "dakuten_type_var", "偽濁点を含む", {"正濁点", "偽濁点を含む"}, dakuten_type_tip);

    // 置換: no row frame, the widgets stand in the section itself.
    py::object replacement_section = kit::section(random_frame, "置換");
    // The lambda copies this handle, which holds a reference to the application object for as long
    // as the button keeps its command. The method is looked up by name at each click, not while
    // the section is being built.
    py::object app = self;
    py::object btn = tk.attr("Button")(
        replacement_section, "text"_a = "文字置換設定",
        "command"_a = py::cpp_function([app]() { return app.attr("open_replacements_window")(); }), "width"_a = 15,
        "bg"_a = "#ffe0cc");
    btn.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(btn, "置換ルールを設定するウィンドウを開く\n（元文字→置換文字を登録）");

    py::dict side_by_side("side"_a = "left", "padx"_a = 5);
    // Shares one set of pack options among the three switches and puts them straight into the
    // section. It captures by reference, which is fine because it is only called before this
    // function returns.
    auto check = [&](const char* key, bool initial, const char* text, const char* tooltip) {
        kit::check_box(self, replacement_section, key, initial, text, tooltip, side_by_side);
    };
    // According to the hints this switch governs both stages. With the defaults here, turning it
    // on alone gives replacement after word extraction, since 事前置換 starts on and 全体置換 starts off.
    check("replacement_enabled_var", false, "置換ON", "ONで置換処理を有効化\n事前置換・全体置換の両方に影響する");
    kit::label(replacement_section, "置換モード:", kit::gap(10, 5),
               "事前置換: 単語抽出後に置換\n全体置換: 最終文章完成後に置換\n\n※「全体置換」では結果の色分け表示が\n"
               "\u3000ずれる場合がありますが動作上問題ありません");
    check("replacement_pre_enabled_var", true, "事前置換", "ONで単語抽出後（事前）に置換を実行");
    check("replacement_full_enabled_var", false, "全体置換", "ONで最終文章完成後に全体へ置換を実行");
}
