// The settings-section kit: section frames, rows, labels with hints, and the
// slider, range and text-field settings stored on the main window object.
#include "app.hpp"

#include "common/tk.hpp"

#include <utility>
#include <vector>

using namespace pybind11::literals;

// Builds tkinter widgets for the settings sections and keeps their variables, sliders and proxies
// as attributes of the main window object, under names the callers pass in. Leaf widgets are
// packed as they are made, but section, row and other container frames are only queued in two
// lists. pack_content later packs the rows first and the content frames after them, and until then
// those frames stay unmanaged. The queues are shared by the whole process, so one build has to end
// in pack_content or drop_unpacked before another starts.
py::module_ babblory_module() { return py::module_::import("babblory"); }

namespace kit {

namespace {
py::object tk() { return common::tk::tkinter(); }
}  // namespace

// The upper bound is inclusive, so the list runs "0%", "5%" up to "100%", 21 strings in all.
py::list percent_values() {
    py::list values;
    for (int p = 0; p <= 100; p += 5) values.append(std::to_string(p) + "%");
    return values;
}

// Tk reads a pair given for padx or pady as separate leading and trailing space: gap(0, 5) leaves
// nothing before the widget and 5 pixels after it.
py::tuple gap(int before, int after) { return py::make_tuple(before, after); }

namespace {

// A section or row made but not packed yet, with its pack options.
struct Pending {
    py::object frame;
    py::dict options;
};

// The rows, and the frames of the content, in the order they were made
// (see pack_content).
std::vector<Pending>& pending_rows() {
    // Constructed on the first call and kept from then on, so rows made by different builders
    // collect in one list.
    static std::vector<Pending> rows;
    return rows;
}
std::vector<Pending>& pending_content() {
    static std::vector<Pending> frames;
    return frames;
}

}  // namespace

py::object section(py::handle parent, const std::string& title) {
    py::object frame = tk().attr("LabelFrame")(parent, "text"_a = title, "padx"_a = 5, "pady"_a = 5);
    // Sections come out in the order they were created, because pack_content walks the queue from
    // front to back.
    pack_later(frame, py::dict("fill"_a = "x", "pady"_a = 2, "padx"_a = 5));
    return frame;
}

py::object row(py::handle section, int pady) {
    py::object frame = tk().attr("Frame")(section);
    // Rows have their own queue so that they are packed before the section around them, whatever
    // the order of creation.
    pending_rows().push_back({frame, py::dict("fill"_a = "x", "pady"_a = pady)});
    return frame;
}

void pack_later(py::handle frame, py::dict options) {
    // Takes its own reference, so the frame stays valid even if the caller's handle is gone before
    // pack_content runs.
    pending_content().push_back({py::reinterpret_borrow<py::object>(frame), std::move(options)});
}

void pack_content() {
    // Taken out first, so a failing pack leaves nothing behind.
    std::vector<Pending> rows = std::move(pending_rows()), frames = std::move(pending_content());
    // A moved-from vector has no guaranteed content; clearing makes both queues empty before the
    // first Python call that could throw.
    drop_unpacked();
    for (const auto& p : rows) p.frame.attr("pack")(**p.options);
    for (const auto& p : frames) p.frame.attr("pack")(**p.options);
}

void drop_unpacked() {
    // Only the queued references go. The Tk widgets still exist under their parents, just not
    // packed.
    pending_rows().clear();
    pending_content().clear();
}

// padx is a handle so that a caller can give either one number or a gap() pair.
py::object label(py::handle row, const std::string& text, py::handle padx, const std::string& tooltip) {
    py::object lbl = tk().attr("Label")(row, "text"_a = text);
    lbl.attr("pack")("side"_a = "left", "padx"_a = padx);
    if (!tooltip.empty()) attach_tooltip(lbl, tooltip);
    return lbl;
}

py::object string_var(py::handle self, const std::string& value) {
    // Naming the master ties the variable to this window's interpreter instead of tkinter's
    // default root.
    return tk().attr("StringVar")("master"_a = self.attr("root"), "value"_a = value);
}

py::object bool_var(py::handle self, bool value) {
    return tk().attr("BooleanVar")("master"_a = self.attr("root"), "value"_a = value);
}

py::object percent_setting(py::handle self, py::handle row, const std::string& key, const std::string& initial,
                           py::handle values, int width) {
    py::object var = string_var(self, initial);
    // The attribute also keeps the variable alive: tkinter unsets the Tcl variable when its Python
    // object is collected.
    self.attr(key.c_str()) = var;
    py::object slider = babblory_module().attr("SingleSlider")(row, "values"_a = values, "variable"_a = var,
                                                               "width"_a = width, "height"_a = kSingleSliderHeight);
    // The slider goes beside its variable under a prefixed name: key "x" gives self.x and
    // self._sl_x.
    self.attr(("_sl_" + key).c_str()) = slider;
    slider.attr("pack")("side"_a = "left", "padx"_a = 5);
    return slider;
}

py::object range_setting(py::handle self, py::handle row, int from, int to, int min_val, int max_val, py::handle padx,
                         const std::string& min_key, const std::string& max_key, int step,
                         const std::string& label_fmt) {
    py::dict options("from_"_a = from, "to"_a = to, "min_val"_a = min_val, "max_val"_a = max_val);
    // A step of zero or less, like an empty label_fmt, is not passed on, so SpanRail's own default
    // applies.
    if (step > 0) options["step"] = step;
    if (!label_fmt.empty()) options["label_fmt"] = label_fmt;
    options["width"] = kSliderWidth;
    options["height"] = kSpanRailHeight;
    py::module_ mod = babblory_module();
    py::object slider = mod.attr("SpanRail")(row, **options);
    slider.attr("pack")("side"_a = "left", "padx"_a = padx);
    // Both proxies wrap the same slider, one for each end, so the two settings are reached through
    // separate attributes.
    self.attr(min_key.c_str()) = mod.attr("SpinboxProxy")(slider, "min");
    self.attr(max_key.c_str()) = mod.attr("SpinboxProxy")(slider, "max");
    return slider;
}

py::object text_field(py::handle self, py::handle row, const std::string& attr, int width,
                      const std::string& initial) {
    py::object entry = tk().attr("Entry")(row, "width"_a = width);
    // No Tk variable is involved: the text lives in the Entry, and the attribute is the widget
    // itself.
    self.attr(attr.c_str()) = entry;
    entry.attr("insert")(0, initial);
    entry.attr("pack")("side"_a = "left", "padx"_a = 5);
    return entry;
}

py::object radio(py::handle row, py::handle var, const std::string& text, const std::string& value,
                 const std::string& tooltip) {
    // Buttons given the same var form one group. The variable is not stored here, so the caller
    // has to keep it alive.
    py::object rb = tk().attr("Radiobutton")(row, "text"_a = text, "variable"_a = var, "value"_a = value);
    rb.attr("pack")("side"_a = "left", "padx"_a = 5);
    attach_tooltip(rb, tooltip);
    return rb;
}

py::object check_box(py::handle self, py::handle parent, const std::string& key, bool initial, const std::string& text,
                     const std::string& tooltip, const py::dict& pack_options) {
    py::object var = bool_var(self, initial);
    self.attr(key.c_str()) = var;
    py::object cb = tk().attr("Checkbutton")(parent, "text"_a = text, "variable"_a = var);
    cb.attr("pack")(**pack_options);
    attach_tooltip(cb, tooltip);
    return cb;
}

}  // namespace kit
