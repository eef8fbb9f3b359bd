// The list window's maintenance actions: deleting the picked entries,
// exporting every text to export.txt and opening it, and emptying the
// library together with the similarity skip list.
#include "list_window.hpp"

#include "common/files.hpp"
#include "common/library.hpp"

#include <string>
#include <vector>

using namespace pybind11::literals;

namespace list_window {

namespace {
namespace tkc = common::tk;
namespace lib = common::library;

constexpr std::size_t kPreviewLines = 10;

// "・あ\n・い…", the first ten picks in picking order, then how many more.
std::string pick_preview(const ListState& s) {
    std::string text;
    const std::size_t n = s.delete_selection.size();
    for (std::size_t i = 0; i < n && i < kPreviewLines; ++i) {
        if (i) text += "\n";
        text += "・" + common::to_str(word_text(element_at(s, s.delete_selection[i])));
    }
    if (n > kPreviewLines) text += "\n… 他 " + std::to_string(n - kPreviewLines) + " 件";
    return text;
}

py::object os_path() { return py::module_::import("os").attr("path"); }

}  // namespace

void delete_selected_words(ListState& s) {
    if (s.delete_selection.empty()) {
        tkc::show_warning("警告", "削除するセリフが選択されていません", s.win);
        return;
    }
    const std::string question = "選択した " + std::to_string(s.delete_selection.size()) +
                                 " 件のセリフを削除します。\nこの操作は元に戻せません。\n\n" + pick_preview(s) +
                                 "\n\n実行しますか？";
    // Taken before asking: a reload while the question is open (another
    // window's) empties the picks, yet what was asked is what goes.
    std::vector<lib::Change> changes;
    for (std::size_t pos : s.delete_selection)
        changes.push_back(lib::Change::remove(static_cast<Py_ssize_t>(pos), element_at(s, pos)));
    if (!tkc::ask_yes_no("削除の確認", question, s.win, "no")) return;
    lib::Outcome out;
    // On failure nothing was deleted: the picks stay for another try.
    if (!run_reporting("保存に失敗しました: ", s.win, [&] { out = lib::apply(s.app.attr("json_file"), changes); }))
        return;
    if (out.status == lib::Status::EntryGone) tkc::show_error("エラー", lib::kEntryGoneMessage, s.win);
    load_list(s);
}

void export_texts(ListState& s) {
    py::list texts;
    for (py::handle element : s.all_data) {
        auto text = lib::entry_text(element);
        if (text && PyUnicode_GET_LENGTH(text->ptr()) > 0) texts.append(*text);
    }
    // Written as a text file is: line breaks in the platform's form.
    py::str content = py::str("\n").attr("join")(texts);
    py::object linesep = py::module_::import("os").attr("linesep");
    if (!linesep.equal(py::str("\n"))) content = content.attr("replace")("\n", linesep);
    run_reporting("エクスポートに失敗しました: ", s.win, [&] {
        py::object path = os_path().attr("join")(os_path().attr("dirname")(s.app.attr("json_file")), "export.txt");
        common::atomic_write_text(path, content);
        tkc::open_with_default_app(common::fspath(path));
    });
}

void delete_all_texts(ListState& s) {
    const Py_ssize_t n = PyList_GET_SIZE(s.all_data.ptr());
    if (n == 0) {
        tkc::show_info("情報", "セリフライブラリは既に空です", s.win);
        return;
    }
    // Every element this window knows when it asks goes; a line another
    // window added since (also one a reload during the question brought)
    // stays. With none added the file is "[]".
    std::vector<lib::Change> changes;
    changes.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) changes.push_back(lib::Change::remove(i, element_at(s, static_cast<std::size_t>(i))));
    if (!tkc::ask_yes_no("全削除の確認",
                         "セリフライブラリの全 " + std::to_string(n) + " 件を削除します。\nこの操作は元に戻せません。\n\n実行しますか？",
                         s.win, "no"))
        return;
    py::object json_file = s.app.attr("json_file");
    lib::Outcome out;
    if (!run_reporting("削除に失敗しました: ", s.win, [&] { out = lib::apply(json_file, changes); })) return;
    if (out.status == lib::Status::EntryGone) {
        tkc::show_error("エラー", lib::kEntryGoneMessage, s.win);
        load_list(s);
        return;
    }
    try {
        py::object base = os_path().attr("splitext")(py::module_::import("os").attr("fspath")(json_file))[py::int_(0)];
        common::atomic_write_text(base + py::str("_similarity_skip.json"), py::str("[]"));
    } catch (py::error_already_set& e) {
        // The library is empty already; a skip list left over only hides groups.
        if (!e.matches(PyExc_Exception)) throw;
        common::console("類似スキップリストの削除に失敗しました: " + common::to_str(e.value()));
    }
    load_list(s);
}

}  // namespace list_window
