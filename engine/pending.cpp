// Placeholders for method groups not built yet: each is a weak symbol that
// the real definition replaces at link time. Remove an entry once its real
// definition exists; remove this file when it is empty.
#include "mill.hpp"

#define PENDING(fn) __attribute__((weak)) void fn(MillClass&) {}
PENDING(def_init)
PENDING(def_load_split_chars)
PENDING(def_load_replacements)
PENDING(def_load_all_replacements)
PENDING(def_apply_replacements)
PENDING(def_remove_predakuten)
PENDING(def_add_dakuten)
PENDING(def_split_and_clean_text)
PENDING(def_create_word_entry)
PENDING(def_resolve_placeholder_once)
PENDING(def_process_placeholder)
PENDING(def_truncate_word)
PENDING(def_convert_char_type)
PENDING(def_get_last_vowel)
PENDING(def_extract_vowel_target)
PENDING(def_build_vowel_chars)
PENDING(def_append_tsu_if_needed)
PENDING(def_add_vowel_suffix)
PENDING(def_apply_first_char_repeat)
PENDING(def_apply_nakawari)
PENDING(def_generate_babblory)
#undef PENDING
__attribute__((weak)) void init_module_globals(py::module_&) {}
