// The main window object. BabbloryApp keeps all of its state as Python
// attributes (the other windows and the settings store work through them),
// so the C++ side works on `py::object self`.
#pragma once

#include "common/py.hpp"

struct BabbloryApp {};
using AppClass = py::class_<BabbloryApp>;

// ---- construction: babblory.cpp and the settings-section files ----------
// The constructor builds, in order, the settings sections, then calls
// build_direct_input_area and build_generate_area with the content frame.

// ---- behaviour: input area, generate action, output, rules window -------
// "直接入力" section with the insert buttons (packed into `parent`).
void build_direct_input_area(py::object self, py::object parent);
// Generate button, output box, window button row and flow button row.
void build_generate_area(py::object self, py::object parent);
// Registers show_babblory, the input box methods, the replacement rules
// window and _get_step_states on the class.
void define_behaviour_methods(AppClass& cls);

// ---- shared by the construction and behaviour sides ----------------------
// The babblory module object (for its globals: ToolTip, PhraseMill, ...).
py::module_ babblory_module();
// Attaches the main window's hint: babblory.ToolTip(widget, text).
void attach_tooltip(py::handle widget, const std::string& text);

// Settings-section kit: the widget patterns every settings section is made of.
namespace kit {
constexpr int kSpanRailHeight = 46;      // every SpanRail of the main window
constexpr int kSingleSliderHeight = 40;  // every SingleSlider of the main window
constexpr int kSliderWidth = 150;

// The 21 texts "0%", "5%", ..., "100%" (a fresh list on each call).
py::list percent_values();
// A (before, after) pack gap.
py::tuple gap(int before, int after);
// LabelFrame titled `title` in `parent` (the content frame), to be packed
// fill x, pady 2, padx 5 by pack_content.
py::object section(py::handle parent, const std::string& title);
// Plain Frame in a section, to be packed fill x with the given pady by
// pack_content.
py::object row(py::handle section, int pady = 1);
// A frame of the content (the direct input and generate areas) to be packed
// with `options` by pack_content, after the sections made before it.
void pack_later(py::handle frame, py::dict options);
// Packs the rows, then the frames of the content, each in the order it was
// made. The packer lays out a frame at idle time in the order frames were
// first packed into, and the canvas shows the content at each size it asks
// for: with every frame packed after its widgets, the rows, the sections and
// then the content are laid out once each, at their final sizes. Packed as
// they were made, the content was laid out first, around empty sections, and
// shown and drawn at a narrower size before the rows were in.
void pack_content();
// Forgets the rows and frames not packed yet (a construction that failed).
void drop_unpacked();
// Label packed on the left with `padx`; the tooltip goes on the label
// (none when `tooltip` is empty).
py::object label(py::handle row, const std::string& text, py::handle padx, const std::string& tooltip = "");
// Tk variables owned by the main window's root.
py::object string_var(py::handle self, const std::string& value);
py::object bool_var(py::handle self, bool value);
// StringVar `key` with `initial`, then SingleSlider `_sl_<key>` over `values`
// (width x 40), packed on the left with padx 5. Returns the slider.
py::object percent_setting(py::handle self, py::handle row, const std::string& key, const std::string& initial,
                           py::handle values, int width = kSliderWidth);
// SpanRail (150 x 46) packed on the left with `padx`; the proxies of its
// "min" and "max" handles are stored under `min_key` and `max_key`.
// `step` and `label_fmt` are passed only when given (step > 0, fmt non-empty).
py::object range_setting(py::handle self, py::handle row, int from, int to, int min_val, int max_val, py::handle padx,
                         const std::string& min_key, const std::string& max_key, int step = 0,
                         const std::string& label_fmt = "");
// Entry `attr` of `width` characters holding `initial`, packed left, padx 5.
py::object text_field(py::handle self, py::handle row, const std::string& attr, int width,
                      const std::string& initial);
// Radiobutton on `var` packed on the left with padx 5, with its own hint.
py::object radio(py::handle row, py::handle var, const std::string& text, const std::string& value,
                 const std::string& tooltip);
// BooleanVar `<key>` holding `initial` and a Checkbutton on it, packed with
// `pack_options`, with its own hint.
py::object check_box(py::handle self, py::handle parent, const std::string& key, bool initial, const std::string& text,
                     const std::string& tooltip, const py::dict& pack_options);
}  // namespace kit

// The class ToolTip (module-level hint class of the main window).
void define_tooltip_class(py::module_& m);

// ---- the settings sections (packed into the content frame, in order) -----
void build_word_sections(py::object self, py::object random_frame);        // 単語数, 単語中割
void build_separator_section(py::object self, py::object random_frame);    // 区切り文字
void build_repeat_type_sections(py::object self, py::object random_frame); // 頭文字復唱, 文字種
void build_dakuten_replace_sections(py::object self, py::object random_frame);  // 濁点, 置換
void build_vowel_section(py::object self, py::object random_frame);        // 末尾母音

// ---- start-up and the main frame: frame.cpp -------------------------------
// Creates the missing data files (and puts the comment lines in front of a
// split_chars.txt that has none).
void ensure_data_files(const std::string& json_file, const std::string& split_chars_file,
                       const std::string& replacements_file);
// The scrolling main frame in `root`; returns the content frame (also kept
// as self.main_content_frame).
py::object build_main_frame(py::object self, py::object root);
// _on_main_window_close, _on_main_content_configure,
// _on_main_canvas_configure and _on_main_mousewheel.
void define_frame_methods(AppClass& cls);
// open_split_chars_file.
void define_split_chars_opener(AppClass& cls);
