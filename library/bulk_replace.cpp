// The bulk replacement window and its confirmation dialog.
#include "lore_shelf.hpp"

void define_bulk_replace(LoreShelfClass& cls) {}
