// The line button window's random pick and click insertion: a line goes at
// the end of the main window's input box, after its placeholder is hidden,
// with spaces around it only while the trailing-space switch is on.
#include "window.hpp"

#include "common/input_box.hpp"
#include "common/library.hpp"
#include "common/library_news.hpp"

namespace line_keys {

void on_serif_click(KeysState& s, const std::u32string& text) { common::input_box::append_line(s.app, text); }

void on_star_select(KeysState& s, int star) {
    if (!common::library::may_act(s, s.view)) return;
    Filter filter = current_filter(s);
    // The candidates are the snapshot's own entries, in library order, so the
    // pick is random.choice over exactly the lines of the section ☆star.
    py::list candidates;
    for (const Line& line : s.lines)
        if (line.rating == star && passes(line, filter)) candidates.append(common::json::to_py(s.all_data->element(line.index)));
    if (candidates.empty()) return;
    py::object chosen = common::rnd::choice(candidates);
    auto text = common::library::entry_text(chosen);
    on_serif_click(s, text ? common::displayable(common::to_u32(*text)) : std::u32string());
}

}  // namespace line_keys
