// The bottom of the main window: the generate button beside the output box,
// the row of buttons that open the secondary windows and the flow diagram
// button.
#include "app.hpp"
#include "behaviour.hpp"

#include "common/tk.hpp"

#include <functional>

using namespace pybind11::literals;
using common::tk::window_open;

namespace {

// A button command that runs `fn` when clicked. The managers it reaches
// are looked up at that moment: they are created after the buttons.
py::cpp_function on_click(std::function<void()> fn) {
    // The Python callable owns a copy of fn, so whatever the lambda captured, such as self, lives
    // as long as the button's command.
    return py::cpp_function([fn]() { fn(); });
}

// "フロー図確認": raises the open flow diagram window, or opens one and
// greys the steps the current settings switch off.
void open_flow(py::object self) {
    // The None default covers the time before any diagram has been opened, when the attribute may
    // not exist yet.
    py::object win = py::getattr(self, "step_chart_win", py::none());
    if (window_open(win)) {
        // An open window is only raised; its step states are not computed again on this path.
        win.attr("lift")();
        return;
    }
    babblory_module().attr("open_step_chart_window")(self);
    // The opener's return value is not used. The window is read back from the attribute and
    // checked again, so the states are sent only if a window is really there.
    win = py::getattr(self, "step_chart_win", py::none());
    if (window_open(win)) win.attr("update_step_states")(self.attr("_get_step_states")());
}

}  // namespace

// Queues the output row, the window buttons and the flow button in that order, which is also their
// order from top to bottom. The caller has to run kit::pack_content afterwards, or none of the
// three frames shows.
void build_generate_area(py::object self, py::object parent) {
    py::module_ tk = common::tk::tkinter();

    py::object output_frame = tk.attr("Frame")(parent);
    // Each frame is packed after its widgets (kit::pack_content).
    kit::pack_later(output_frame, py::dict("fill"_a = "both", "expand"_a = true, "pady"_a = 5));

    // show_babblory is looked up here, at build time, so it must already exist on self; the window
    // buttons below look up their targets only on a click.
    py::object button = tk.attr("Button")(output_frame, "text"_a = "文章生成", "command"_a = self.attr("show_babblory"),
                                          "width"_a = 12, "height"_a = 2, "bg"_a = "#1a7fd4", "fg"_a = "white",
                                          "font"_a = common::tk::font(11, "bold"), "relief"_a = "raised", "bd"_a = 3,
                                          "cursor"_a = "hand2");
    self.attr("random_button") = button;
    button.attr("pack")("side"_a = "left", "padx"_a = 5);
    // The hover handlers find the button through self when the event fires. The colour set on
    // leaving must stay equal to the bg given at creation, or the button changes colour after the
    // first hover.
    button.attr("bind")("<Enter>", py::cpp_function([self](py::object) {
                            self.attr("random_button").attr("config")("bg"_a = "#0f5fa8");
                        }));
    button.attr("bind")("<Leave>", py::cpp_function([self](py::object) {
                            self.attr("random_button").attr("config")("bg"_a = "#1a7fd4");
                        }));
    attach_tooltip(button, "クリックでテキストを生成\n設定した各パラメータに従いランダムなテキストを出力する");

    py::object text_frame = tk.attr("Frame")(output_frame);
    py::object scroll = tk.attr("Scrollbar")(text_frame);
    // Packed before the text box because pack hands out space in order: when the window narrows,
    // the box shrinks first and the scrollbar stays visible.
    scroll.attr("pack")("side"_a = "right", "fill"_a = "y");
    py::object box = tk.attr("Text")(text_frame, "width"_a = 60, "height"_a = 4, "font"_a = common::tk::font(11),
                                     "wrap"_a = "word", "yscrollcommand"_a = scroll.attr("set"),
                                     "selectbackground"_a = "#1f6feb", "selectforeground"_a = "white");
    self.attr("babblory") = box;
    box.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    // Box and scrollbar refer to each other, so this half of the link has to wait until the box
    // exists.
    scroll.attr("config")("command"_a = box.attr("yview"));
    // The same two colours as the select options above; change both places together.
    box.attr("tag_configure")("sel", "background"_a = "#1f6feb", "foreground"_a = "white");
    behaviour::attach_output_colours(box, scroll.attr("set"));
    // Packed after the button, so the text takes all the width the button leaves.
    text_frame.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true, "padx"_a = 5);

    // Window buttons.
    py::object buttons = tk.attr("Frame")(parent);
    kit::pack_later(buttons, py::dict("fill"_a = "x", "pady"_a = kit::gap(3, 0)));
    struct WindowButton {
        const char* text;
        int width;
        const char* bg;  // nullptr: the toolkit's default
        const char* side;
        // A Python object because it holds either a plain number or a gap() pair.
        py::object padx;
        std::function<void()> command;
        const char* tooltip;
    };
    // The table order is the packing order: the "left" entries run from left to right, while the
    // "right" one sits at the far edge. Each command captures self by value, since it runs long
    // after this function has returned.
    const WindowButton defs[] = {
        {"ランダマイザー", 14, "#ffe0ff", "left", py::int_(5),
         [self]() { self.attr("knob_shaker").attr("open_window")(self); },
         "各スライダーをランダムに変動させる設定ウィンドウを開く"},
        {"セリフライブラリを開く", 18, "#ffffcc", "left", kit::gap(0, 5),
         [self]() { self.attr("lore_shelf").attr("show_text_list_window")(); },
         "セリフの一覧・追加・削除・編集を行うウィンドウを開く"},
        {"セリフボタンを開く", 18, "#e8ffe8", "left", kit::gap(0, 5),
         [self]() { babblory_module().attr("show_line_keys_window")(self); },
         "☆評価別にセリフをボタン表示し\nワンクリックで入力欄に追加できるウィンドウを開く"},
        {"分割文字設定を開く", 18, nullptr, "left", kit::gap(0, 5),
         [self]() { self.attr("open_split_chars_file")(); },
         "セリフを区切る文字（例:「、」「。」）を定義するファイルをテキストエディタで開く"},
        {"プリセット", 18, "#e0f0ff", "right", py::int_(0),
         [self]() { self.attr("prefs_ledger").attr("open_settings_window")(); },
         "現在の設定を保存・読み込みするプリセット管理ウィンドウを開く"},
    };
    for (const auto& def : defs) {
        py::dict options("text"_a = def.text, "width"_a = def.width, "command"_a = on_click(def.command));
        // The option is left out entirely for a null bg, so the button keeps the default colour.
        if (def.bg) options["bg"] = def.bg;
        py::object btn = tk.attr("Button")(buttons, **options);
        btn.attr("pack")("side"_a = def.side, "padx"_a = def.padx);
        attach_tooltip(btn, def.tooltip);
    }

    // Flow diagram button.
    py::object flow_frame = tk.attr("Frame")(parent);
    kit::pack_later(flow_frame, py::dict("fill"_a = "x", "pady"_a = kit::gap(2, 0)));
    // Goes through on_click like the window buttons, so open_flow reads the state of the diagram
    // window at each click.
    py::object flow = tk.attr("Button")(flow_frame, "text"_a = "フロー図確認", "width"_a = 14, "bg"_a = "#f0f0e0",
                                        "command"_a = on_click([self]() { open_flow(self); }));
    flow.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(flow, "テキスト生成の加工工程（13ステップ）を図で確認するウィンドウを開く\n直前の生成結果の各ステップ状態も表示される");
}
