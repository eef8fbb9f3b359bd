// Start-up data files, the scrolling main frame and its handlers, closing
// the main window, and opening split_chars.txt in the desktop editor.
#include "app.hpp"

#include "common/files.hpp"
#include "common/tk.hpp"

#include <algorithm>

using namespace pybind11::literals;

namespace {

const char* const kSplitCharsComments =
    "# [推奨] 分割文字は「、」「。」「半角スペース」「全角スペース」「,」のみを推奨\n"
    "# これ以外の文字種を追加すると、プレースホルダー等でトラブルとなる可能性があります\n";

// Scrolls the main frame for a wheel turn of `delta` over `widget`; text
// boxes keep the turn to themselves.
py::object main_wheel(py::handle self, py::handle widget, int delta) {
    if (py::isinstance(widget, common::tk::tkinter().attr("Text"))) return py::none();
    if (delta == 0) return py::none();
    self.attr("main_canvas").attr("yview_scroll")(common::tk::wheel_units(-delta), "units");
    return py::str("break");
}

// A start-up write; a refused or failed one (a read-only file, a full disk)
// is reported on the console and the application starts all the same.
template <class F>
void write_at_start(F write) {
    try {
        write();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        common::console("ファイルの作成・更新に失敗しました: " + common::error_text(e.value()));
    }
}

// Creates a user file that is not there. A link whose target is missing is
// not "not there": it is reported and left as it is (so is any file the
// writer refuses), and the application starts without it.
void create_if_missing(const std::string& path, const std::string& text) {
    py::str p(path);
    if (common::path_exists(p)) return;
    if (common::path_lexists(p)) {
        common::console("リンク先のファイルが見つかりません（作成しません）: " + path);
        return;
    }
    write_at_start([&] { common::atomic_write_text(path, text); });
}

// Puts the comment lines in front of a split_chars.txt that does not start
// with them; read and rewritten under the file's lock. The start never waits
// for that lock: while another copy holds it the comment is left for a later
// start (the engine skips comment lines either way).
void add_split_comments(const std::string& path) {
    py::str p(path);
    common::FileLock lock(p, common::FileLock::kNoWait);
    if (!lock.held()) {
        common::console("別のウィンドウまたはコピーが書き込み中のため、分割文字のコメントは次の起動で追加します: " + path);
        return;
    }
    std::string text;
    try {
        text = common::read_text(p).cast<std::string>();
    } catch (py::error_already_set& e) {
        // Not UTF-8, not readable or not a file at all: leave it as it is;
        // the engine reports it and reads no separators from it.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OSError)) throw;
        common::console("分割文字の読み込みに失敗しました: " + common::error_text(e.value()));
        return;
    }
    // A byte-order mark at the start is not content: the comment lines go in
    // front of what follows it (where the mark would mean nothing).
    const std::string bom = "\xEF\xBB\xBF";
    std::string body = text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text;
    if (body.empty() || body[0] != '#') common::atomic_write_text(path, kSplitCharsComments + body);
}

// Sets the main window's minimum size: as wide as its content asks for
// (every settings row whole) plus the scroll bar, as high as its scrolling
// area asks for (a few sections, never none), at most the work area. The
// content is placed in the canvas only once it is laid out, so its requested
// width is known without forcing a layout pass; the minimum is set again only
// when it changes (this runs on every scroll step too).
void keep_min_size(py::handle self) {
    py::object root = self.attr("root");
    py::tuple most = root.attr("wm_maxsize")();
    int need = self.attr("main_content_frame").attr("winfo_reqwidth")().cast<int>() +
               self.attr("main_scrollbar").attr("winfo_reqwidth")().cast<int>();
    need = std::min(need, most[0].cast<int>());
    const int tall = std::min(root.attr("winfo_reqheight")().cast<int>(), most[1].cast<int>());
    py::tuple minsize = root.attr("wm_minsize")();
    if (minsize[0].cast<int>() == need && minsize[1].cast<int>() == tall) return;
    root.attr("wm_minsize")(need, tall);
}

// A widget takes the default of every option before the ones it is given,
// and each font a widget takes is looked up (the system fonts sorted for it)
// unless a widget already holds it. The entries' default TkTextFont and the
// option menus' TkMenuFont are set up by Tk exactly as TkDefaultFont, which
// the labels hold, so the content's entries and menus take TkDefaultFont
// itself. Its two text boxes are given fonts of their own: their default
// (TkFixedFont) would be looked up for each box and let go at once, so they
// take the input box's font as their default. The rest of the application
// keeps Tk's defaults.
void share_content_fonts(py::handle root, py::handle content) {
    // ".!frame.!canvas.!frame" -> "*!frame.!canvas.!frame": the content
    // wherever the option database reads the path from.
    std::string within = "*" + common::tk::widget_path(content).substr(1);
    py::object option_add = root.attr("option_add");
    option_add(within + "*Entry.font", "TkDefaultFont");
    option_add(within + "*Menu.font", "TkDefaultFont");
    option_add(within + "*Text.font", common::tk::font(10));
}

// Only the main window's size is saved. The settings are saved by a
// generation and by the randomiser's own actions; windows still open (the
// randomiser's, the rules window) go with the root without their close
// handling, so nothing they hold unsaved is written. A save a window's close
// left pending (another copy held settings.json) is written last: every
// window leaves the screen first, then the write takes the bounded wait of
// any save, since no timer outlives the root to write it later; its failure
// is a console line, as nothing is left to show a box over. The main window
// closes even when its size or that save cannot be written.
void close_main_window(py::handle self) {
    py::object root = self.attr("root"), prefs = self.attr("prefs_ledger");
    try {
        prefs.attr("save_window_size")("main", root);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        common::console("ウィンドウサイズの保存に失敗しました: " + common::error_text(e.value()));
    }
    py::object tk = root.attr("tk");
    for (py::handle path : tk.attr("splitlist")(tk.attr("call")("wm", "stackorder", root)))
        if (common::to_str(path) != ".") tk.attr("call")("wm", "withdraw", path);
    root.attr("withdraw")();
    try {
        prefs.attr("write_pending_save")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        common::console("設定を保存できませんでした: " + common::error_text(e.value()));
    }
    root.attr("destroy")();
}

}  // namespace

void ensure_data_files(const std::string& json_file, const std::string& split_chars_file,
                       const std::string& replacements_file) {
    create_if_missing(json_file, "[]");
    if (common::path_exists(py::str(split_chars_file)))
        write_at_start([&] { add_split_comments(split_chars_file); });
    else
        create_if_missing(split_chars_file, std::string(kSplitCharsComments) + "、\n。");
    create_if_missing(replacements_file, "# 置換設定ファイル\n# 形式: 元文字,置換文字\n# 例: い,#\n");
}

py::object build_main_frame(py::object self, py::object root) {
    py::module_ tk = common::tk::tkinter();
    py::object main_outer = tk.attr("Frame")(root);
    main_outer.attr("pack")("fill"_a = "both", "expand"_a = true);

    py::object canvas = tk.attr("Canvas")(main_outer, "highlightthickness"_a = 0);
    self.attr("main_canvas") = canvas;
    py::object scrollbar = tk.attr("Scrollbar")(main_outer, "orient"_a = "vertical", "command"_a = canvas.attr("yview"));
    self.attr("main_scrollbar") = scrollbar;
    canvas.attr("configure")("yscrollcommand"_a = scrollbar.attr("set"));
    scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    canvas.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);

    py::object random_frame = tk.attr("Frame")(canvas, "padx"_a = 5, "pady"_a = 5);
    self.attr("main_content_frame") = random_frame;
    share_content_fonts(root, random_frame);
    self.attr("main_canvas_window_id") =
        canvas.attr("create_window")(py::make_tuple(0, 0), "window"_a = random_frame, "anchor"_a = "nw");

    random_frame.attr("bind")("<Configure>", self.attr("_on_main_content_configure"));
    canvas.attr("bind")("<Configure>", self.attr("_on_main_canvas_configure"));
    // The root's commands go when the root is destroyed, and with them this
    // reference to the main window.
    common::tk::bind_wheel(
        root, [self](py::object event, int delta) { return main_wheel(self, event.attr("widget"), delta); }, false,
        "+");
    return random_frame;
}

void define_frame_methods(AppClass& cls) {
    cls.def("_on_main_window_close", [](py::object self) { close_main_window(self); });
    cls.def(
        "_on_main_content_configure",
        [](py::object self, py::object) {
            py::object canvas = self.attr("main_canvas");
            canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
            keep_min_size(self);
        },
        "_event"_a = py::none());
    cls.def(
        "_on_main_canvas_configure",
        [](py::object self, py::object event) {
            self.attr("main_canvas")
                .attr("itemconfigure")(self.attr("main_canvas_window_id"), "width"_a = event.attr("width"));
        },
        "event"_a);
    cls.def(
        "_on_main_mousewheel",
        [](py::object self, py::object event) {
            long long delta = common::try_int(event.attr("delta")).value_or(0);
            delta = std::max(-1000000LL, std::min(delta, 1000000LL));  // only its size in units matters
            return main_wheel(self, event.attr("widget"), static_cast<int>(delta));
        },
        "event"_a);
}

void define_split_chars_opener(AppClass& cls) {
    cls.def("open_split_chars_file", [](py::object self) {
        // Started without waiting, so the window stays responsive while the
        // editor comes up; an opener that fails after starting is reported
        // as one that could not start.
        py::object root = self.attr("root");
        const std::string prefix = "ファイルを開けませんでした: ";
        common::tk::run_reporting(root, prefix, [&] {
            common::tk::open_with_default_app(common::fspath(self.attr("split_chars_file")), root,
                                              [root, prefix](const std::string& why) { common::tk::report_error(root, prefix, why); });
        });
    });
}
