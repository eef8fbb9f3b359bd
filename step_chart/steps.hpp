// The flow diagram without Tk: the table of generation steps, the layout
// constants of the diagram, the height of a step box, the stacking of the
// rows, the shortening of a panel text and the colours of a switched-off
// row. Plain C++; the window (step_chart_window.cpp) draws with it and the
// tests reach it through `step_chart._layout`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace flow {

// One row of the diagram: one step of a generation.
struct FlowStep {
    const char* step;                  // circled number, top left of the box
    const char* title;                 // next to the number
    const char* section;               // settings section, top right in brackets; "" draws no label
    std::vector<const char*> details;  // one line each (at least one)
    const char* color;                 // box fill
    const char* outline;               // box outline, number and separator line
    const char* note;                  // italic remark under the details; nullptr: none
};

// The fourteen rows in generation order. Row i shows record i of a
// generation's step texts and is key i of the step switch states.
const std::vector<FlowStep>& flow_steps();

// ---- layout (canvas pixels) ----------------------------------------------------
constexpr int kXLeft = 20;       // left edge of every box; also the margin right of the panels
constexpr int kBoxW = 390;       // box width
constexpr int kColGap = 10;      // gap between box and panel
constexpr int kXRight = kXLeft + kBoxW + kColGap;  // left edge of every panel (420)
constexpr int kRightW = 630;     // panel width
constexpr int kColLabelW = 22;   // label strip at the left of a panel
constexpr int kLineH = 17;       // one detail or note line
constexpr int kYStart = 8;       // top of the first row
constexpr int kStepGap = 4;      // between two rows
constexpr int kScrollWidth = kXLeft + kBoxW + kColGap + kRightW + kXLeft;  // 1070
constexpr int kScrollBelow = 20;  // room under the last box

// Height of a box whose details take `detail_lines` lines of kLineH in all
// (one per detail unless a detail wraps), with or without a note line:
// 38 + lines * kLineH + (note ? kLineH : 0) + 10, at least 60. With one line
// per detail this is the height every row of the table is drawn with.
int box_height(int detail_lines, bool note);

// Stacks `count` rows from kYStart down, kStepGap apart: place(i, top) draws
// row i with its top at `top` and returns the row's bottom. Returns the
// bottom of the last row (kYStart when count is 0).
int stack_rows(std::size_t count, const std::function<int(std::size_t, int)>& place);

// The shortening of a panel text: a text of at most max_lines *
// chars_per_line code points is returned unchanged; a longer one becomes
// its first limit - 1 code points followed by "…", limit code points in
// all. Both counts must be at least 1 (std::invalid_argument otherwise); a
// product beyond the range of long long counts as unlimited.
std::u32string trunc(const std::u32string& text, long long max_lines = 3, long long chars_per_line = 50);

// The canvas scroll region for rows whose last box ends at `bottom`: the
// full width of boxes and panels with kXLeft on both sides, kScrollBelow
// under the last box.
struct Region {
    int x1, y1, x2, y2;
};
Region scroll_region(int bottom);

// ---- greying --------------------------------------------------------------------
enum class ItemKind { Rect, Text, Line };

// One canvas item of a row with the colours it was drawn with (`outline`
// is meaningful for rectangles only; the panel's label strip is the
// rectangle drawn with an empty outline).
struct DrawnItem {
    long long id;
    ItemKind kind;
    std::string fill, outline;
};

// The colours an item shows with its step switched on (those it was drawn
// with) or off (grey). `outline` applies to rectangles only.
struct ItemLook {
    std::string fill, outline;
};
ItemLook item_look(const DrawnItem& item, bool on);

// Background of a row's panel text with its step switched on or off.
const char* panel_background(bool on);

}  // namespace flow
