// The add-lines window ("セリフ追加") and its word confirmation dialog.
#include "lore_shelf.hpp"

void define_add_window(LoreShelfClass& cls) {}
