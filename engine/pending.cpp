// Placeholders for method groups not built yet: each is a weak symbol that
// the real definition replaces at link time. Remove an entry once its real
// definition exists; remove this file when it is empty.
#include "mill.hpp"

#define PENDING(fn) __attribute__((weak)) void fn(MillClass&) {}
PENDING(def_apply_first_char_repeat)
PENDING(def_generate_babblory)
#undef PENDING
