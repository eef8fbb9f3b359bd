// babblory: the main window. Importing the module binds the standard modules
// and the classes and functions of the other modules it uses, then creates
// ToolTip and BabbloryApp; it opens nothing by itself.
#include "app.hpp"
#include "behaviour.hpp"

#include "common/files.hpp"
#include "common/pyclass.hpp"
#include "common/tk.hpp"

using namespace pybind11::literals;

namespace {

// BabbloryApp(root): the whole main window, filled from the saved settings.
void app_init(py::object self, py::object root) {
    py::module_ mod = babblory_module();

    self.attr("root") = root;
    root.attr("title")("Babblory v0.1");
    common::tk::set_geometry_on_screen(root, "800x900");
    common::tk::use_japanese_dialog_texts(root);
    common::tk::keep_input_contexts_to_text(root);

    const std::string json_file = common::path_join("userfile", "texts.json");
    const std::string split_chars_file = common::path_join("userfile", "split_chars.txt");
    const std::string replacements_file = common::path_join("userfile", "replacements.txt");
    const std::string settings_file = common::path_join("userfile", "settings.json");
    self.attr("json_file") = json_file;
    self.attr("split_chars_file") = split_chars_file;
    self.attr("replacements_file") = replacements_file;
    self.attr("settings_file") = settings_file;

    self.attr("text_gen") = mod.attr("PhraseMill")(json_file, split_chars_file, replacements_file);
    self.attr("step_chart_win") = py::none();
    self.attr("last_step_texts") = py::none();

    ensure_data_files(json_file, split_chars_file, replacements_file);

    py::object random_frame = build_main_frame(self, root);
    try {
        build_word_sections(self, random_frame);
        build_separator_section(self, random_frame);
        build_repeat_type_sections(self, random_frame);
        build_dakuten_replace_sections(self, random_frame);
        build_vowel_section(self, random_frame);
        build_direct_input_area(self, random_frame);
        build_generate_area(self, random_frame);
    } catch (...) {
        kit::drop_unpacked();
        throw;
    }
    kit::pack_content();

    py::object prefs_ledger = mod.attr("PrefsLedger")(self, settings_file);
    self.attr("prefs_ledger") = prefs_ledger;
    self.attr("lore_shelf") = mod.attr("LoreShelf")(self);
    py::object knob_shaker = mod.attr("KnobShaker")();
    self.attr("knob_shaker") = knob_shaker;
    knob_shaker.attr("set_prefs_ledger")(prefs_ledger);

    prefs_ledger.attr("load_settings")();
    // The window is never narrower than its settings sections ask for with
    // the fonts at hand, nor lower than its scrolling area asks for (its
    // minimum size is set once they are laid out, in
    // _on_main_content_configure), so a default or saved size that is
    // smaller grows to it.
    common::tk::restore_geometry(root, prefs_ledger, "main", "800x900");
    root.attr("protocol")("WM_DELETE_WINDOW", self.attr("_on_main_window_close"));
    // Last, so the box stands over the main window where it will stay.
    prefs_ledger.attr("warn_if_set_aside")(root);
}

}  // namespace

PYBIND11_MODULE(babblory, m) {
    m.doc() = "The main window.";
    // Module globals, in this order; a failing import ends the module's import.
    m.attr("tk") = py::module_::import("tkinter");
    m.attr("messagebox") = py::module_::import("tkinter.messagebox");
    m.attr("json") = py::module_::import("json");
    m.attr("os") = py::module_::import("os");
    m.attr("re") = py::module_::import("re");
    m.attr("sys") = py::module_::import("sys");
    m.attr("PhraseMill") = py::module_::import("phrase_mill").attr("PhraseMill");
    m.attr("PrefsLedger") = py::module_::import("prefs_ledger").attr("PrefsLedger");
    m.attr("LoreShelf") = py::module_::import("lore_shelf").attr("LoreShelf");
    m.attr("KnobShaker") = py::module_::import("knob_shaker").attr("KnobShaker");
    py::module_ span_rail = py::module_::import("span_rail");
    m.attr("SpanRail") = span_rail.attr("SpanRail");
    m.attr("SpinboxProxy") = span_rail.attr("SpinboxProxy");
    m.attr("SingleSlider") = span_rail.attr("SingleSlider");
    m.attr("show_line_keys_window") = py::module_::import("line_keys").attr("show_line_keys_window");
    m.attr("open_step_chart_window") = py::module_::import("step_chart").attr("open_step_chart_window");

    define_tooltip_class(m);

    AppClass cls(m, "BabbloryApp", py::dynamic_attr());
    common::def_attr_init(cls, &app_init, "root"_a);
    define_frame_methods(cls);
    define_behaviour_methods(cls);
    behaviour::define_rules_file_module(m);
}
