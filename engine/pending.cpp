// Placeholders for method groups not built yet: each is a weak symbol that
// the real definition replaces at link time. Remove an entry once its real
// definition exists; remove this file when it is empty.
#include "mill.hpp"

#define PENDING(fn) __attribute__((weak)) void fn(MillClass&) {}
PENDING(def_remove_predakuten)
PENDING(def_add_dakuten)
PENDING(def_convert_char_type)
PENDING(def_extract_vowel_target)
PENDING(def_build_vowel_chars)
PENDING(def_append_tsu_if_needed)
PENDING(def_add_vowel_suffix)
PENDING(def_apply_first_char_repeat)
PENDING(def_apply_nakawari)
PENDING(def_generate_babblory)
#undef PENDING
