// The library-wide similarity check: its parameters dialog, the grouping run
// and the similar group review window.
#include "lore_shelf.hpp"

void define_similarity_check(LoreShelfClass& cls) {}
