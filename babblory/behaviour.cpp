// Registers the behaviour methods of BabbloryApp: the input box, the
// replacement rules window and the generate action.
#include "app.hpp"
#include "behaviour.hpp"

void define_behaviour_methods(AppClass& cls) {
    behaviour::define_input_methods(cls);
    define_split_chars_opener(cls);  // the class keeps it between the input and the rules methods
    behaviour::define_replacement_methods(cls);
    behaviour::define_generate_methods(cls);
}
