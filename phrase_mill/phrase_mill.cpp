// phrase_mill: the text generation engine.
#include "mill.hpp"

PYBIND11_MODULE(phrase_mill, m) {
    m.doc() = "Text generation engine.";
    init_module_globals(m);
    def_entry_texts(m);
    // The def_* functions add their methods to this one class object. One that is declared in
    // mill.hpp but not called here leaves its method out, with no error at build time.
    MillClass cls(m, "PhraseMill");
    // Method order of the class.
    def_init(cls);
    def_load_split_chars(cls);
    def_load_replacements(cls);
    def_load_all_replacements(cls);
    def_apply_replacements(cls);
    def_remove_predakuten(cls);
    def_add_dakuten(cls);
    def_split_and_clean_text(cls);
    def_create_word_entry(cls);
    def_resolve_placeholder_once(cls);
    def_process_placeholder(cls);
    def_truncate_word(cls);
    def_convert_char_type(cls);
    def_get_last_vowel(cls);
    def_extract_vowel_target(cls);
    def_build_vowel_chars(cls);
    def_append_tsu_if_needed(cls);
    def_add_vowel_suffix(cls);
    def_apply_first_char_repeat(cls);
    def_apply_nakawari(cls);
    // Runs generated Python source, so an error there fails the import.
    def_generate_babblory(cls);
}
