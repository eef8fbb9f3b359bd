// Shared declarations of module lore_shelf. LoreShelf keeps everything as
// Python attributes of the object (`app`), so its methods work on py::object.
#pragma once

#include "common/py.hpp"
#include "common/tk.hpp"

struct LoreShelf {};
using LoreShelfClass = py::class_<LoreShelf>;

// Registers show_text_list_window on the class (list_window.cpp).
void define_list_window(LoreShelfClass& cls);
