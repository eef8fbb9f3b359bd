// The "直接入力" section: input mode, the delete/clear buttons, the insert
// buttons with their N counter and the "SP" switch, and the input box with
// its behaviour (grey placeholder text, space marks, last-word deletion and
// wheel stepping of the digits of the placeholder notation).
#include "app.hpp"
#include "behaviour.hpp"
#include "view_tags.hpp"

#include "common/tk.hpp"

#include <algorithm>
#include <functional>
#include <vector>

using namespace pybind11::literals;
using behaviour::truthy;

namespace {

const char* const kPlaceholder = "空欄の場合、保存済みテキストからランダムに抽出";
const std::u32string kFwDigits = U"０１２３４５６７８９";

// ---- insert buttons ---------------------------------------------------------

// The text of an insert button, built from N at click time.
using TextFn = std::function<std::u32string(long long n)>;

struct InsertButton {
    const char* label;
    TextFn text;
    bool no_space;  // never appends the trailing space
    const char* tooltip;
};

char32_t fw_digit(long long n) { return kFwDigits[static_cast<size_t>(std::clamp(n, 0LL, 9LL))]; }

TextFn around(const std::u32string& open, const std::u32string& close) {
    return [open, close](long long n) { return open + fw_digit(n) + close; };
}

TextFn fixed(const std::u32string& text) {
    return [text](long long) { return text; };
}

// One of the five name tags, by its place in common::kNameTags.
TextFn name_tag(int index) { return fixed(common::u32(common::kNameTags[index])); }

std::vector<InsertButton> insert_buttons() {
    return {
        {"繰-分", around(U"｛", U"｝"), false,
         "同一単語をN回繰り返し（区切り文字あり）\n例: ＄あ｛２｝ → 「あいさつ　あいさつ」"},
        {"繰-結", around(U"｛｛", U"｝｝"), false, "同一単語をN回連結\n例: ＄あ｛｛２｝｝ → 「あいさつあいさつ」"},
        {"独-分", around(U"〔", U"〕"), false,
         "毎回独立選択してN回繰り返し（区切り文字あり）\n例: ＄あ〔２〕 → 「あいさつ　あさ」「あさ　あいさつ」等"},
        {"独-結", around(U"〔〔", U"〕〕"), false,
         "毎回独立選択してN回連結\n例: ＄あ〔〔２〕〕 → 「あいさつあさ」「あさあいさつ」等"},
        {"頭文字R", fixed(U"＄"), true,
         "頭文字が一致するセリフライブラリのセリフをランダム選択\n例: ＄あ → 「あ」で始まるセリフ"},
        {"母音R", fixed(U"＄＄"), true,
         "母音が一致するセリフライブラリのセリフをランダム選択\n例: ＄＄ああ → 「あ」母音のセリフ"},
        {"含むR", fixed(U"＄？"), true,
         "文字列を含むセリフライブラリのセリフをランダム選択\n※記号を無視して検索 / "
         "小文字かな（ぁぃぅぇぉっ等）は大文字と同一視\n例: ＄？おは → 「おは」または「ぉは」を含むセリフ"},
        {"全R", fixed(U"＄？？"), true, "セリフライブラリの全セリフからランダム選択"},
        {"☆R", [](long long n) { return std::u32string(U"◇") + fw_digit(std::min(n, 5LL)); }, true,
         "◇N記法: ☆N以上のセリフをサーチ対象に限定\n例: ◇３ → 全セリフの☆3以上 / ＄あ◇５ → あ行かつ☆5以上 / "
         "＄？あい◇３ → 「あい」含むかつ☆3以上\n※N値が6以上の場合は5として入力"},
        {"主A", name_tag(0), false, "主人公Aの名前に置換\n「文字置換設定」で名前を登録してください"},
        {"主B", name_tag(1), false, "主人公Bの名前に置換\n「文字置換設定」で名前を登録してください"},
        {"副主", name_tag(2), false, "副主人公の名前に置換\n「文字置換設定」で名前を登録してください"},
        {"精A", name_tag(3), false, "性器名Aに置換\n「文字置換設定」で名前を登録してください"},
        {"精B", name_tag(4), false, "性器名Bに置換\n「文字置換設定」で名前を登録してください"},
    };
}

// N as the buttons read it: `_insert_n`, kept within 0..9 for the digit lookup.
long long current_n(py::handle self) {
    auto n = common::try_int(self.attr("_insert_n"));
    return n ? std::clamp(*n, 0LL, 9LL) : 0;
}

// The command of one insert button: hides the placeholder text and writes
// the button's text (plus a half-width space while "SP" is on) at the cursor.
py::cpp_function make_insert_cmd(py::object self, TextFn text, bool disable_trailing_space) {
    return py::cpp_function([self, text, disable_trailing_space]() {
        self.attr("_input_hide_placeholder")();
        std::u32string piece = text(current_n(self));
        if (!disable_trailing_space && truthy(self.attr("insert_trailing_space_var").attr("get")())) piece += U' ';
        self.attr("input_text").attr("insert")("insert", common::from_u32(piece));
    });
}

// ---- input box ----------------------------------------------------------------

// Whether the keyboard focus is in the input box. Asks Tk for the focus
// window's path, so a focus on a widget tkinter does not know (a dialog of
// Tk's own) is simply "not the box".
bool input_has_focus(py::handle self) {
    py::object box = self.attr("input_text");
    std::string focus = common::to_str(self.attr("root").attr("tk").attr("call")("focus"));
    return !focus.empty() && focus == common::tk::widget_path(box);
}

void show_placeholder(py::object self) {
    if (truthy(self.attr("_input_placeholder_active"))) return;
    if (input_has_focus(self)) return;
    py::object box = self.attr("input_text");
    if (!py::str(box.attr("get")("1.0", "end-1c")).equal(py::str(""))) return;
    self.attr("_input_placeholder_active") = true;
    box.attr("insert")("1.0", kPlaceholder, "placeholder");
}

void hide_placeholder(py::object self) {
    if (!truthy(self.attr("_input_placeholder_active"))) return;
    self.attr("_input_placeholder_active") = false;
    self.attr("input_text").attr("delete")("1.0", "end");
}

void clear_input(py::object self) {
    self.attr("_input_hide_placeholder")();
    self.attr("input_text").attr("delete")("1.0", "end");
    self.attr("_input_show_placeholder")();
}

// Removes everything from the last separator (a single character of
// split_chars.txt, a space, an ideographic space or a tab) to the end.
void delete_last_word(py::object self) {
    self.attr("_input_hide_placeholder")();
    py::object box = self.attr("input_text");
    py::str current = common::py_strip(box.attr("get")("1.0", "end"));
    std::u32string text = common::to_u32(current);
    if (text.empty()) {
        self.attr("_input_show_placeholder")();
        return;
    }
    std::u32string separators;  // the one-character entries only
    for (py::handle entry : self.attr("text_gen").attr("load_split_chars")()) {
        if (!PyUnicode_Check(entry.ptr())) continue;
        std::u32string s = common::to_u32(entry);
        if (s.size() == 1) separators += s[0];
    }
    separators += U" 　\t";
    std::u32string kept;
    for (size_t i = text.size(); i-- > 0;) {
        if (separators.find(text[i]) != std::u32string::npos) {
            kept = common::to_u32(common::from_u32(text.substr(0, i)).attr("rstrip")());
            break;
        }
    }
    box.attr("delete")("1.0", "end");
    if (!kept.empty())
        box.attr("insert")("1.0", common::from_u32(kept));
    else
        self.attr("_input_show_placeholder")();
}

void on_modified(py::object self) {
    py::object box = self.attr("input_text");
    if (!truthy(box.attr("edit_modified")())) return;
    box.attr("edit_modified")(false);
    py::object root = self.attr("root");
    py::object job = self.attr("_space_highlight_job");
    if (!job.is_none()) root.attr("after_cancel")(job);
    self.attr("_space_highlight_job") = root.attr("after")(20, self.attr("update_input_space_highlight"));
}

// Marks every half-width space "space_half" and every ideographic space
// "space_full" afresh, then raises "sel" above them. Only the stretch around
// the view is marked (the box re-marks it when the view moves): marking a
// whole long line would freeze the window (view_tags.hpp).
void update_space_highlight(py::object self) {
    self.attr("_space_highlight_job") = py::none();
    view_tags::refresh(self.attr("input_text"));
}

// The placeholder suffixes whose single digit the wheel steps, in the order
// they are tried, with the range of each.
struct DigitPattern {
    const char* regex;
    long long lowest, highest;
};
const DigitPattern kDigitPatterns[] = {
    {"〔〔(\\d)〕〕", 1, 9}, {"〔(\\d)〕", 1, 9}, {"｛｛(\\d)｝｝", 1, 9}, {"｛(\\d)｝", 1, 9}, {"◇(\\d)", 0, 5},
};

// Steps the digit under the pointer by the sign of `delta`. Returns "break"
// when the digit belongs to one of the suffixes (changed or already at its
// limit), None otherwise so the box scrolls as usual.
py::object input_wheel(py::object self, py::object event, int delta) {
    py::object box = self.attr("input_text");
    py::object at;
    try {
        at = box.attr("index")("@" + common::to_str(event.attr("x")) + "," + common::to_str(event.attr("y")));
    } catch (py::error_already_set& e) {
        if (e.matches(common::tk::tkinter().attr("TclError"))) return py::none();
        throw;
    }
    size_t offset = common::to_u32(box.attr("get")("1.0", at)).size();
    py::str full_py = box.attr("get")("1.0", "end-1c");
    std::u32string full = common::to_u32(full_py);
    if (offset >= full.size()) return py::none();
    // Python's str.isdigit and re's \d: the digits Python counts, full-width ones too.
    if (!truthy(common::from_u32(full[offset]).attr("isdigit")())) return py::none();
    int step = delta > 0 ? 1 : -1;

    py::module_ re = py::module_::import("re");
    const DigitPattern* row = nullptr;
    size_t start = 0, end = 0;
    for (const auto& pattern : kDigitPatterns) {
        for (py::handle m : re.attr("finditer")(pattern.regex, full_py)) {
            size_t s = m.attr("start")(1).cast<size_t>();
            size_t e = m.attr("end")(1).cast<size_t>();
            if (s <= offset && offset < e) {
                row = &pattern;
                start = s;
                end = e;
                break;
            }
        }
        if (row) break;
    }
    if (!row) return py::none();

    long long current = common::py_int(common::from_u32(full.substr(start, end - start))).cast<long long>();
    long long value = std::clamp(current + step, row->lowest, row->highest);
    if (value == current) return py::str("break");
    py::object cursor = box.attr("index")("insert");
    std::u32string rewritten = full.substr(0, start) + static_cast<char32_t>(U'0' + value) + full.substr(end);
    box.attr("delete")("1.0", "end");
    box.attr("insert")("1.0", common::from_u32(rewritten));
    box.attr("mark_set")("insert", cursor);
    return py::str("break");
}

}  // namespace

void build_direct_input_area(py::object self, py::object parent) {
    py::module_ tk = common::tk::tkinter();

    py::object frame = tk.attr("LabelFrame")(parent, "text"_a = "直接入力", "padx"_a = 5, "pady"_a = 5);
    self.attr("input_text_frame") = frame;
    // Each frame is packed after its widgets (kit::pack_content).
    kit::pack_later(frame, py::dict("fill"_a = "x", "pady"_a = 2, "padx"_a = 5));

    // Input mode, "1単語削除" and "クリア".
    py::object mode_frame = tk.attr("Frame")(frame);
    py::object mode_label = tk.attr("Label")(mode_frame, "text"_a = "処理モード:");
    mode_label.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(mode_label, "直接入力時の単語の並び順と数の扱い方");
    py::object mode_var = kit::string_var(self, "random");
    self.attr("input_mode_var") = mode_var;
    auto last_child = [&mode_frame]() {
        py::list children = mode_frame.attr("winfo_children")();
        return children[children.size() - 1];
    };
    tk.attr("Radiobutton")(mode_frame, "text"_a = "単語数判定あり（ランダム順）", "variable"_a = mode_var,
                           "value"_a = "random")
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(last_child(), "単語数設定に従い、ランダムな順序で単語を選択");
    tk.attr("Radiobutton")(mode_frame, "text"_a = "入力順に準拠", "variable"_a = mode_var, "value"_a = "sequential")
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(last_child(), "入力した順番通りに全単語を処理（単語数設定は無視）");
    py::object del_btn = tk.attr("Button")(mode_frame, "text"_a = "1単語削除", "width"_a = 10,
                                           "command"_a = self.attr("delete_last_word"));
    del_btn.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(del_btn, "入力欄の末尾の単語（スペース区切り）を1つ削除");
    py::object clear_btn = tk.attr("Button")(mode_frame, "text"_a = "クリア", "width"_a = 8, "bg"_a = "#ffcccc",
                                             "command"_a = self.attr("clear_input_text"));
    clear_btn.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(clear_btn, "入力欄のテキストをすべて消去");
    mode_frame.attr("pack")("fill"_a = "x", "pady"_a = kit::gap(0, 5));

    // The insert buttons, "SP" and the N display.
    py::object btn_frame = tk.attr("Frame")(frame);
    self.attr("insert_trailing_space_var") = kit::bool_var(self, true);
    self.attr("_insert_n") = 2;
    for (const auto& def : insert_buttons()) {
        py::object btn =
            tk.attr("Button")(btn_frame, "text"_a = def.label, "command"_a = make_insert_cmd(self, def.text, def.no_space));
        btn.attr("pack")("side"_a = "left", "padx"_a = 2);
        attach_tooltip(btn, def.tooltip);
    }
    py::object sp = tk.attr("Checkbutton")(btn_frame, "text"_a = "SP", "variable"_a = self.attr("insert_trailing_space_var"),
                                           "indicatoron"_a = false, "padx"_a = 4, "pady"_a = 2,
                                           "selectcolor"_a = "#ccffcc", "relief"_a = "raised");
    sp.attr("pack")("side"_a = "right", "padx"_a = kit::gap(8, 2));
    attach_tooltip(sp, "ON: ボタン挿入時に末尾へ半角スペースを追加\nOFF: スペースを追加しない");
    py::object n_display = tk.attr("Label")(btn_frame, "text"_a = common::to_str(self.attr("_insert_n")), "width"_a = 2,
                                            "relief"_a = "groove", "bg"_a = "#f0f0f0",
                                            "font"_a = common::tk::font(10, "bold"), "cursor"_a = "sb_v_double_arrow");
    n_display.attr("pack")("side"_a = "right", "padx"_a = kit::gap(0, 4));
    attach_tooltip(n_display,
                   "繰-分/繰-結/独-分/独-結/☆R ボタン用のN値\nマウスホイールで 0〜9 を変更\n☆R は6以上でも5として入力");
    // _on_n_wheel: one step per event, N kept within 0..9. It returns
    // nothing, so the main window's own wheel handling sees the turn too.
    py::object display = n_display;
    common::tk::bind_wheel(n_display, [self, display](py::object, int delta) -> py::object {
        long long n = current_n(self) + (delta > 0 ? 1 : -1);
        n = std::clamp(n, 0LL, 9LL);
        self.attr("_insert_n") = n;
        display.attr("config")("text"_a = std::to_string(n));
        return py::none();
    });

    btn_frame.attr("pack")("fill"_a = "x", "pady"_a = kit::gap(2, 0));

    // The input box.
    py::object scroll = tk.attr("Scrollbar")(frame);
    scroll.attr("pack")("side"_a = "right", "fill"_a = "y");
    py::object box = tk.attr("Text")(frame, "width"_a = 60, "height"_a = 3, "font"_a = common::tk::font(10),
                                     "wrap"_a = "word", "yscrollcommand"_a = scroll.attr("set"));
    self.attr("input_text") = box;
    box.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    scroll.attr("config")("command"_a = box.attr("yview"));

    box.attr("tag_configure")("space_half", "background"_a = "#b9dcff", "foreground"_a = "#003a75");
    box.attr("tag_configure")("space_full", "background"_a = "#ffd0a8", "foreground"_a = "#7a2f00");
    view_tags::attach_char_tags(box, scroll.attr("set"), {"space_half", "space_full"}, U" \u3000");
    self.attr("_space_highlight_job") = py::none();
    box.attr("bind")("<<Modified>>", self.attr("on_input_text_modified"));
    common::tk::bind_wheel(box, [self](py::object event, int delta) { return input_wheel(self, event, delta); });
    box.attr("edit_modified")(false);
    self.attr("update_input_space_highlight")();
    self.attr("_input_placeholder_active") = false;
    box.attr("tag_configure")("placeholder", "foreground"_a = "#aaaaaa");
    box.attr("bind")("<FocusIn>", py::cpp_function([self](py::object) { self.attr("_input_hide_placeholder")(); }));
    box.attr("bind")("<FocusOut>", py::cpp_function([self](py::object) { self.attr("_input_show_placeholder")(); }));
    self.attr("_input_show_placeholder")();
    // A refresh still pending when the box goes away is dropped with it.
    common::tk::on_destroy(box, [self]() {
        py::object job = py::getattr(self, "_space_highlight_job", py::none());
        if (job.is_none()) return;
        self.attr("_space_highlight_job") = py::none();
        try {
            self.attr("root").attr("after_cancel")(job);
        } catch (py::error_already_set&) {
        }
    });
}

namespace behaviour {

void define_input_methods(AppClass& cls) {
    cls.def("delete_last_word", [](py::object self) { delete_last_word(self); });
    cls.def("_input_show_placeholder", [](py::object self) { show_placeholder(self); });
    cls.def("_input_hide_placeholder", [](py::object self) { hide_placeholder(self); });
    cls.def("clear_input_text", [](py::object self) { clear_input(self); });
    cls.def(
        "on_input_text_modified", [](py::object self, py::object) { on_modified(self); }, py::arg("event") = py::none());
    cls.def("update_input_space_highlight", [](py::object self) { update_space_highlight(self); });
    cls.def(
        "_on_input_mousewheel",
        [](py::object self, py::object event) {
            auto delta = common::try_int(event.attr("delta"));
            return input_wheel(self, event, delta && *delta > 0 ? 1 : -1);
        },
        py::arg("event"));
}

}  // namespace behaviour
