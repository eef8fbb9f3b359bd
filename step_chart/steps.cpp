// The step table, the box height and row stacking, the panel text
// shortening and the greyed colours of the flow diagram.
#include "steps.hpp"

#include <limits>
#include <stdexcept>

namespace flow {

// Supplies the flow diagram's fixed step data and the arithmetic and colour choices for drawing
// it, all without Tk. The table is built on the first call and shared by reference afterwards.
// stack_rows walks the rows and leaves the drawing to a callback, which can size its box with
// box_height; the final bottom then feeds scroll_region. Greying is computed from each item's
// recorded colours, so nothing here remembers whether a step is on.
const std::vector<FlowStep>& flow_steps() {
    // Rows that share a settings section share their colours.
    static const std::vector<FlowStep> steps = {
    {"①", "単語抽出", "単語数",
     {"単語数（最小〜最大）/ 入力モード（ランダム順 / 入力順に準拠）"},
     "#d0e8ff", "#2266bb", nullptr},
    {"②", "事前濁点除去", "濁点",
     {"事前濁点除去確率 / 除去判定（単語判定 / 1文字ずつ判定）/ 除去種別（正濁点 / 偽濁点 / 両方）"},
     "#ffd8d8", "#cc3333", nullptr},
    {"③", "置換  ─  事前置換", "置換",
     {"置換ON・事前置換ONのとき適用"},
     "#ffe4c0", "#cc7700", "全体置換は ⑪ で適用"},
    {"④", "単語文字数制限", "単語数",
     {"単語文字数制限（1〜9字 / 無制限）"},
     "#d0e8ff", "#2266bb", nullptr},
    {"⑤", "単語中割", "単語中割",
     {"中割母音追加確率 / 中割同音追加確率 / 中間っ追加確率", "追加後小文字確率 / 追加後カタカナ確率", "各文字（最終文字を除く）の後ろに同音・母音・っ を挿入", "判定順: 同音 → 母音 → っ（独立判定）"},
     "#e8f4e8", "#336633", nullptr},
    {"⑥", "濁点追加  ─  単語のみモード", "濁点",
     {"濁点追加確率 / 濁点種別（正濁点 / 偽濁点を含む）", "濁点追加モード＝「単語のみ」のとき適用"},
     "#ffd8d8", "#cc3333", "モード「全体」は ⑫ で適用"},
    {"⑦", "文字種変換", "文字種",
     {"全体の文字種：オリジナル / 完全ランダム / 単語毎ランダム", "ランダム時カタカナ確率(文字種)  ※0%=ひらがな / 100%=カタカナ"},
     "#d8ffd8", "#228833", nullptr},
    {"⑧", "末尾母音追加", "末尾母音",
     {"連続数（最小〜最大）/ 小文字確率 / 仮名以外スキップ", "末尾母音の文字種：オリジナル（元の文字種）/ ランダム", "ランダム時カタカナ確率(末尾母音)  ※0%=ひらがな / 100%=カタカナ"},
     "#eeddf8", "#7733aa", nullptr},
    {"⑧", "末尾母音追加（続）", "末尾母音",
     {"最終単語強化係数 / 末尾母音置換（文字・確率）/ 末尾っ追加確率"},
     "#eeddf8", "#7733aa", nullptr},
    {"⑨", "頭文字復唱", "頭文字復唱",
     {"頭文字復唱確率 / 復唱時の区切り文字"},
     "#fffac8", "#998800", nullptr},
    {"⑩", "区切り文字（単語間結合）", "区切り文字",
     {"区切り文字 / 連続数（最小〜最大）/ 区切り文字追加確率", "区切り文字なし時は半角SP / 区切り文字後は半角SP"},
     "#cceeff", "#1188bb", nullptr},
    {"⑪", "置換  ─  全体置換", "置換",
     {"置換ON・全体置換ONのとき適用"},
     "#ffe4c0", "#cc7700", "事前置換は ③ で適用"},
    {"⑫", "濁点追加  ─  全体モード", "濁点",
     {"濁点追加確率 / 濁点種別（正濁点 / 偽濁点を含む）", "濁点追加モード＝「全体」のとき適用"},
     "#ffd8d8", "#cc3333", "モード「単語のみ」は ⑥ で適用"},
    {"⑬", "最終出力", "",
     {"色分け表示"},
     "#fff4cc", "#cc9900", nullptr},
    };
    return steps;
}

int box_height(int detail_lines, bool note) {
    // One detail without a note gives 38 + 17 + 10 = 65; two details with a note give 38 + 34 + 17
    // + 10 = 99. The minimum of 60 takes effect only with no lines and no note, where the sum is
    // 48.
    int h = 38 + detail_lines * kLineH + (note ? kLineH : 0) + 10;
    return h < 60 ? 60 : h;
}

int stack_rows(std::size_t count, const std::function<int(std::size_t, int)>& place) {
    int y = kYStart;
    for (std::size_t i = 0; i < count; ++i) {
        // Each top depends on the bottom just returned, so a row that grew while being drawn
        // pushes the later ones down. Two rows of height 65 run 8 to 73 and 77 to 142, with no gap
        // added after the last.
        y = place(i, y);
        if (i + 1 < count) y += kStepGap;
    }
    return y;
}

Region scroll_region(int bottom) { return {0, 0, kScrollWidth, bottom + kScrollBelow}; }

std::u32string trunc(const std::u32string& text, long long max_lines, long long chars_per_line) {
    // Checked before the empty-text shortcut, so bad counts throw for every text; it also keeps
    // the division below from dividing by zero.
    if (max_lines < 1 || chars_per_line < 1)
        throw std::invalid_argument("max_lines and chars_per_line must be at least 1");
    if (text.empty()) return text;
    // Dividing tests for overflow without causing it, since the signed product below would be
    // undefined behaviour if it overflowed.
    if (max_lines > std::numeric_limits<long long>::max() / chars_per_line) return text;
    auto limit = static_cast<unsigned long long>(max_lines * chars_per_line);
    if (text.size() <= limit) return text;
    // With 3 and 50 the limit is 150: a text of 151 code points keeps 149 and gains the ellipsis.
    // A limit of 1 leaves the ellipsis alone.
    return text.substr(0, static_cast<std::size_t>(limit - 1)) + U"\u2026";
}

ItemLook item_look(const DrawnItem& item, bool on) {
    // The item keeps its drawn colours while greyed, so switching a step back on restores them
    // exactly.
    if (on) return {item.fill, item.outline};
    switch (item.kind) {
        case ItemKind::Rect:
            // The label strip keeps its empty outline, so it stays a flat band.
            if (item.outline.empty()) return {"#d4d4d4", ""};
            return {"#e8e8e8", "#c0c0c0"};
        case ItemKind::Text: return {"#b0b0b0", ""};
        case ItemKind::Line: return {"#c8c8c8", ""};
    }
    return {item.fill, item.outline};
}

// The "on" colour has to equal kPanelBg in the window code, or a panel switched off and on again
// would no longer match the rectangle around it.
const char* panel_background(bool on) { return on ? "#f5f8ff" : "#ebebeb"; }

}  // namespace flow
