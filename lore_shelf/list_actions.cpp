// The list window's maintenance actions: deleting the picked entries,
// exporting every text to export.txt and opening it, and emptying the
// library together with the similarity skip list.
#include "list_window.hpp"
#include "check_window.hpp"

#include "common/files.hpp"
#include "common/library.hpp"
#include "common/library_news.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using namespace pybind11::literals;

namespace list_window {

namespace {
namespace tkc = common::tk;
namespace lib = common::library;

constexpr std::size_t kPreviewLines = 10;

// The question with "・あ", "・い"…: the first ten picks in picking order
// (fewer where the screen holds fewer), then how many more.
tkc::BoxList delete_question(const ListState& s) {
    tkc::BoxList question;
    const std::size_t n = s.delete_selection.size();
    question.header = "選択した " + std::to_string(n) + " 件のセリフを削除します。\nこの操作は元に戻せません。\n";
    for (std::size_t i = 0; i < n && i < kPreviewLines; ++i)
        question.items.push_back("・" + common::to_str(word_text(element_at(s, s.delete_selection[i]))));
    question.more = n - question.items.size();
    question.footer = "\n実行しますか？";
    return question;
}

py::object os_path() { return py::module_::import("os").attr("path"); }

// The lines delete all was asked about: how many times each text was shown,
// and the elements without a text (null or a number), which go by equality.
struct ShownLines {
    std::unordered_map<std::u32string, std::size_t> texts;
    py::list odd;
};

ShownLines shown_lines(const ListState& s) {
    ShownLines shown;
    s.lines->each([&](std::size_t, const common::json::Value& element) {
        if (auto text = lib::entry_text(element))
            ++shown.texts[common::to_u32(*text)];
        else
            shown.odd.append(common::json::to_py(element));
    });
    return shown;
}

// Removals of the shown lines from `now` (the file as it is), each at its
// position there; `kept` counts the lines of `now` that stay. Consumes `shown`.
std::vector<lib::Change> removals_of(ShownLines& shown, const lib::Lines& now, std::size_t& kept) {
    std::vector<lib::Change> changes;
    kept = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        py::object element = common::json::to_py(now.element(i));
        bool goes = false;
        if (auto text = lib::entry_text(element)) {
            auto it = shown.texts.find(common::to_u32(*text));
            if (it != shown.texts.end() && it->second > 0) {
                --it->second;
                goes = true;
            }
        } else {
            for (Py_ssize_t k = 0; k < PyList_GET_SIZE(shown.odd.ptr()) && !goes; ++k) {
                int eq = PyObject_RichCompareBool(PyList_GET_ITEM(shown.odd.ptr(), k), element.ptr(), Py_EQ);
                if (eq < 0) throw py::error_already_set();
                if (eq == 1) {
                    if (PySequence_DelItem(shown.odd.ptr(), k) < 0) throw py::error_already_set();
                    goes = true;
                }
            }
        }
        if (goes)
            changes.push_back(lib::Change::remove(static_cast<Py_ssize_t>(i), element));
        else
            ++kept;
    }
    return changes;
}

}  // namespace

void delete_selected_words(ListState& s) {
    if (!lib::may_act(s, s.view)) return;
    if (s.delete_selection.empty()) {
        tkc::show_warning("警告", "削除するセリフが選択されていません", s.win);
        return;
    }
    const tkc::BoxList question = delete_question(s);
    // Taken before asking: a reload while the question is open (another
    // window's) empties the picks, yet what was asked is what goes.
    std::vector<lib::Change> changes;
    for (std::size_t pos : s.delete_selection)
        changes.push_back(lib::Change::remove(static_cast<Py_ssize_t>(pos), element_at(s, pos)));
    if (!tkc::ask_yes_no("削除の確認", question, s.win, "no")) return;
    // On failure nothing was deleted: the picks stay for another try.
    std::optional<lib::Outcome> out = lib::apply_reporting(s.win, s.app.attr("json_file"), changes,
                                                           "保存に失敗しました: ", [&] { return reload_after_gone(s); });
    // The list follows the file as written, without reading it again.
    if (out) show_library(s, out->written);
}

void export_texts(ListState& s) {
    if (!lib::may_act(s, s.view)) return;
    py::list texts;
    std::optional<std::string> unwritable;
    s.lines->each([&](std::size_t i, const common::json::Value& element) {
        auto text = lib::entry_text(element);
        if (!text || PyUnicode_GET_LENGTH(text->ptr()) == 0) return;
        // A line UTF-8 cannot carry is named, not left to the encoder's
        // message, which names nothing.
        if (!unwritable)
            unwritable = common::error_text_of([&] {
                common::require_utf8(*text, common::line_name(common::fspath(s.app.attr("json_file")), i + 1, *text));
            });
        texts.append(*text);
    });
    if (unwritable) {
        tkc::report_error(s.win, "エクスポートに失敗しました: ", *unwritable);
        return;
    }
    // Written as a text file is: line breaks in the platform's form.
    py::str content = py::str("\n").attr("join")(texts);
    py::object linesep = py::module_::import("os").attr("linesep");
    if (!linesep.equal(py::str("\n"))) content = content.attr("replace")("\n", linesep);
    py::object path;
    if (!tkc::run_reporting(s.win, "エクスポートに失敗しました: ", [&] {
            path = os_path().attr("join")(os_path().attr("dirname")(s.app.attr("json_file")), "export.txt");
            tkc::BusyCursor busy(s.win, tkc::slow_file(s.app.attr("json_file")));
            common::atomic_write_text(path, content);
        }))
        return;
    // The file is written: a failure from here on is only the opening's, and
    // the message says so, also when the opener fails after it started.
    const std::string prefix = "エクスポートしました（" + common::fspath(path) + "）が、ファイルを開けませんでした: ";
    py::object win = s.win;
    tkc::run_reporting(s.win, prefix, [&] {
        tkc::open_with_default_app(common::fspath(path), s.win, [win, prefix](const std::string& why) {
            tkc::report_error(tkc::window_open(win) ? win : py::none(), prefix, why);
        });
    });
}

void delete_all_texts(ListState& s) {
    if (!lib::may_act(s, s.view)) return;
    const std::size_t n = s.lines->size();
    if (n == 0) {
        // An empty list may be a library the window could not read (a
        // byte-order mark, a garbled file): that is said as the window said
        // it, never that the library is empty.
        if (tkc::run_reporting(s.win, "読み込みに失敗しました: ", [&] { lib::read_lines(s.app.attr("json_file")); }))
            tkc::show_info("情報", "セリフライブラリは既に空です", s.win);
        return;
    }
    // What goes is what the user was shown when asked: every line of those
    // texts, as many as were shown, whatever else another window changed in
    // them since (a re-rating must not make the whole action fail). A line
    // added since, also one a reload during the question brought, stays.
    // Taken before asking, as a reload replaces the window's copy.
    ShownLines shown = shown_lines(s);
    if (!tkc::ask_yes_no("全削除の確認",
                         "セリフライブラリの全 " + std::to_string(n) + " 件を削除します。\nこの操作は元に戻せません。\n\n実行しますか？",
                         s.win, "no"))
        return;
    py::object json_file = s.app.attr("json_file");
    std::vector<lib::Change> changes;
    std::size_t kept = 0;
    if (!tkc::run_reporting(s.win, "削除に失敗しました: ", [&] {
            tkc::BusyCursor busy(s.win, tkc::slow_file(json_file));
            changes = removals_of(shown, *lib::read_lines(json_file), kept);
        }))
        return;
    // Gone only when another program rewrote the file between the two reads.
    std::optional<lib::Outcome> out = lib::apply_reporting(s.win, json_file, changes, "削除に失敗しました: ",
                                                           [&] { return reload_after_gone(s); });
    if (!out) return;
    try {
        clear_skip_list(skip_list_path(json_file));
    } catch (py::error_already_set& e) {
        // The library is empty already; a skip list left over only hides groups.
        if (!e.matches(PyExc_Exception)) throw;
        common::console("類似スキップリストの削除に失敗しました: " + common::error_text(e.value()));
    }
    show_library(s, out->written);
    if (kept > 0)
        tkc::show_info("情報",
                       "一覧の読み込み後に追加または変更された " + std::to_string(kept) +
                           " 件のセリフは削除せずに残しました。",
                       s.win);
}

}  // namespace list_window
