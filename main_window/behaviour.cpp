// Registers the behaviour methods of BabbloryApp: the input box, the
// replacement rules window and the generate action.
#include "app.hpp"
#include "behaviour.hpp"

void define_behaviour_methods(AppClass& cls) {
    behaviour::define_input_methods(cls);
    behaviour::define_replacement_methods(cls);
    behaviour::define_generate_methods(cls);
}
