// Shared between the files of the library-wide similarity check: the run
// (check_window.cpp), its parameters dialog (check_params.cpp), the skip
// list file (check_skip.cpp) and the similar group review window
// (check_review.cpp).
#pragma once

#include "check_plan.hpp"
#include "common/json.hpp"
#include "common/library.hpp"
#include "lore_shelf.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The parameters dialog ("全件類似チェック — 実施設定"), modal over `parent`
// (the window the user acted in; None: app.root): minimum length (default 4)
// and threshold in percent (default similarity::kCheckDefaultPercent).
// Waits until it closes; returns (min_chars, percent / 100.0) after "実行"
// with two whole numbers from 1 to 100, None on cancel, Escape or the
// window's close. Input that is not such a number is shown in an
// "入力エラー" box over the dialog, which stays open.
py::object ask_similarity_params(py::object shelf, py::object parent);

// Timers set again and again (the progress window's poll, the review
// window's refresh after a scroll): common::tk::WindowTimer.
using common::tk::make_timer;
using common::tk::set_timer;
using common::tk::WindowTimer;

// ---- the skip list file ------------------------------------------------------------
// Its path: the library path without its extension + "_similarity_skip.json".
py::object skip_list_path(py::handle json_file);

// The skip list as the file holds it, element by element: a missing file is
// empty; an element that is not an array of texts is passed over (counted in
// `passed_over`), the others count. A file that is not a JSON array counts as
// empty, with `unreadable` set.
struct SkipRead {
    check::SkipList list;
    bool unreadable = false;
    std::size_t passed_over = 0;
    std::string reason;   // why it is unreadable
};
SkipRead read_skip_list(py::handle path);

// One decision of a review window on the skip list: the sets that share a
// text with `forget` are dropped, then `remember` is remembered
// (check::SkipList::forget_sharing / remember).
struct SkipChange {
    std::optional<check::TextSet> forget, remember;
};

// Applies `changes` in order to the skip list as the file holds it at write
// time (under the file's lock, so a group another window or copy kept
// meanwhile stays) and writes the whole list (each set as its texts in code
// point order, indent of two) atomically; returns the list written.
// clear_skip_list writes "[]", under the lock too. A file that cannot be
// read as a skip list, or one with elements passed over, is first copied
// aside under a free name next to it ("<path>.broken", ...,
// common::keep_copy_aside) and the console says so; when no copy can be made
// (a folder, say) nothing is written. Both raise the error of the failed
// step (OSError for the write).
check::SkipList update_skip_list(py::handle path, const std::vector<SkipChange>& changes);
void clear_skip_list(py::handle path);

// ---- the library's texts --------------------------------------------------------------
// The texts of the library's elements that have one (a bare string, or an
// object whose "text" is a string); element[k] is the position of text k in
// the library. Other elements take no part in the check.
struct LibraryTexts {
    check::TextBatch texts;
    std::vector<Py_ssize_t> element;
};
// Touches no Python object but an element the reader kept as one.
LibraryTexts library_texts(const common::library::Lines& library);
// Adds the text of element i (read in order) as library_texts does; touches
// no Python object, so the check's worker thread reads the library with it
// as the elements go by.
void add_library_text(LibraryTexts& texts, std::size_t i, const common::json::Value& element);

// ---- the review window ----------------------------------------------------------------
struct ReviewMember {
    py::str text;
    long long star;   // as the windows count it (3 for a missing or odd star)
};

// What the check hands to its review window.
struct ReviewData {
    py::object app, reload_callback;
    std::shared_ptr<const common::library::Lines> lines;   // the window's copy of the library
    py::object skip_file;
    check::SkipList skip;
    std::vector<std::vector<ReviewMember>> groups;   // two or more members each
};

// Opens the similar group review window ("全件類似チェック — N グループ検出")
// over data.groups and returns at once. Each decision is written at once:
// deletions through the library writer (texts.json as it is at write time;
// the window's copy follows only a successful write), the skip list whole.
// Closing it saves its size as "text_check" and calls reload_callback.
void open_review_window(ReviewData data);
