// The engine object and the registration of its methods. Each method
// registers itself through one def_* function; phrase_mill.cpp calls them in
// the class's method order. The methods that take the generation's settings
// as keywords (voiced marks, character type, trailing vowels, pipeline
// pieces) are bound in methods_py.cpp, the others beside their code.
#pragma once

#include "common/py.hpp"

#include <memory>

namespace engine {
struct LibraryCache;
}

struct PhraseMill {
    py::object json_file;
    py::object split_chars_file;
    py::object replacements_file;
    // The library as the last generation read it: generating again from an
    // unchanged file checks its bytes and parses nothing.
    mutable std::shared_ptr<engine::LibraryCache> library_cache;
};

using MillClass = py::class_<PhraseMill>;

// Rule files and replacements.
void def_init(MillClass& cls);
void def_load_split_chars(MillClass& cls);
void def_load_replacements(MillClass& cls);
void def_load_all_replacements(MillClass& cls);
void def_apply_replacements(MillClass& cls);
// Voiced marks.
void def_remove_predakuten(MillClass& cls);
void def_add_dakuten(MillClass& cls);
// Splitting and library entries.
void def_split_and_clean_text(MillClass& cls);
void def_create_word_entry(MillClass& cls);
// Placeholders.
// The class _EntryTexts: the sequence of candidate texts a placeholder pick
// hands to random.choices when the entries were read straight from the file.
void def_entry_texts(py::module_& m);
void def_resolve_placeholder_once(MillClass& cls);
void def_process_placeholder(MillClass& cls);
void def_truncate_word(MillClass& cls);
// Character type.
void def_convert_char_type(MillClass& cls);
void def_get_last_vowel(MillClass& cls);
// Trailing vowels.
void def_extract_vowel_target(MillClass& cls);
void def_build_vowel_chars(MillClass& cls);
void def_append_tsu_if_needed(MillClass& cls);
void def_add_vowel_suffix(MillClass& cls);
// Pipeline pieces.
void def_apply_first_char_repeat(MillClass& cls);
void def_apply_nakawari(MillClass& cls);
void def_generate_babblory(MillClass& cls);

// Module-level setup (imports of json and re, the two search tables; random
// and the symbol pattern are made on first access).
void init_module_globals(py::module_& m);
