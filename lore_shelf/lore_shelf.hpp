// Shared declarations of module lore_shelf. LoreShelf keeps everything as
// Python attributes of the object (`app`), so its methods work on py::object.
#pragma once

#include "similarity.hpp"

#include "common/json.hpp"
#include "common/py.hpp"
#include "common/tk.hpp"

struct LoreShelf {};
using LoreShelfClass = py::class_<LoreShelf>;

// Registers calculate_similarity and check_duplicate_and_similar on the class
// and adds the private submodule _similarity (similarity_py.cpp).
void define_similarity(py::module_& m, LoreShelfClass& cls);
// The library's texts as check_duplicate_and_similar reads them, in library
// order: an entry object's "text" when it is text, a bare string itself;
// anything else counts as empty.
struct ShelfTexts {
    similarity::TextBatch batch;
    bool any_text = false;    // some text is not empty
};
// check_duplicate_and_similar(new_words, library) over those texts, or over
// those of them, in library order, of a length at which a word can match
// one: the verdicts are the same.
py::tuple check_words_in_library(py::handle new_words, const ShelfTexts& library);
// Registers show_text_list_window on the class (list_window.cpp).
void define_list_window(LoreShelfClass& cls);
// Registers open_add_text_window and the word confirmation dialog (add_window.cpp).
void define_add_window(LoreShelfClass& cls);
// Registers show_similarity_check_window, _ask_similarity_params and the
// review window (check_window.cpp).
void define_similarity_check(LoreShelfClass& cls);
// Registers show_replace_window and _show_replace_confirm_dialog (replace_window.cpp).
void define_bulk_replace(LoreShelfClass& cls);
