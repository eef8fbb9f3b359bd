// The randomiser window ("ランダマイザー設定"): one section per group of
// SETTINGS_META with a row per setting (its enabled switch, then its range
// slider or its choice boxes, then the switches drawn inside the row), the
// frame of the two variation buttons and their sliders, and the apply button
// with its status line. One window at a time. Its controls reach `config`
// through `collect`, when "ランダム実行" is pressed and when it closes.
#include "knob_shaker.hpp"

#include "common/settings.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace pybind11::literals;

namespace {

namespace cs = common::settings;
using cs::Setting;

const char* const kGrey = "#aaaaaa";

using common::tk::font;

struct RandState : common::tk::WindowState {
    py::object shaker, app;
    py::dict widget_vars;
    py::set symbol_keys;
    py::object symbol_fixed_var, enable_prob_slider, variation_slider, status_lbl;
    common::tk::ScrollArea area;
};

py::object bool_var(RandState& s, bool value) {
    return common::tk::tkinter().attr("BooleanVar")("master"_a = s.win, "value"_a = value);
}

py::object check_box(py::handle parent, py::handle text, py::handle var, bool west) {
    py::dict options("text"_a = text, "variable"_a = var, "font"_a = font(9));
    if (west) options["anchor"] = "w";
    return common::tk::checkbutton(parent, options);
}

// The widget record of a setting drawn inside another setting's row.
py::dict record(py::handle enabled) {
    py::dict r;
    r["enabled"] = enabled;
    r["_sliders"] = py::list();
    r["_secondary_cbs"] = py::list();
    return r;
}

// Greys a row whose switch is off: its label, its slider (inert while grey)
// and its choice boxes. Switches drawn inside the row keep their look.
void update_gray(RandState& s, py::handle key) {
    py::object rec = s.widget_vars.attr("get")(key);
    if (rec.is_none()) return;
    const bool on = common::truthy(rec["enabled"].attr("get")());
    const char* colour = on ? "black" : kGrey;
    auto recolour = [](py::handle widget, py::dict options) {
        try {
            widget.attr("configure")(**options);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
        }
    };
    py::object main_cb = rec.attr("get")("_main_cb");
    if (!main_cb.is_none()) recolour(main_cb, py::dict("fg"_a = colour));
    for (py::handle slider : rec["_sliders"]) slider.attr("set_disabled")(!on);
    for (py::handle cb : rec["_secondary_cbs"]) recolour(cb, py::dict("state"_a = on ? "normal" : "disabled", "fg"_a = colour));
}

// The row's range slider, its handles and limits taken from the configuration.
py::object row_slider(RandState& s, const Setting& row, const std::string& type, py::handle parent) {
    py::object config = py::getattr(s.shaker, "config", py::none());
    py::dict options("width"_a = 150, "height"_a = 46);
    py::dict lo_entry, hi_entry;
    const char *min_field = "min", *max_field = "max";
    long long from = 0, to = 100;
    if (type == "int_pair") {
        from = row.window.range_lo;
        to = row.window.range_hi;
        lo_entry = dict_item(config, py::str(row.key));
        hi_entry = dict_item(config, py::str(cs::upper_of(row).key));
    } else {
        lo_entry = hi_entry = dict_item(config, py::str(row.window.key));
        if (type == "str_pair") {
            to = static_cast<long long>(row.window.choices.size()) - 1;
            options["label_values"] = offered(row);
            min_field = "min_idx";
            max_field = "max_idx";
        } else {
            if (type == "boost") {
                from = 100;
                to = 1000;
            }
            options["step"] = type == "boost" ? 100 : 5;
            options["label_fmt"] = "{}%";
        }
    }
    options["from_"] = from;
    options["to"] = to;
    options["min_val"] = int_field(lo_entry, min_field, from);
    options["max_val"] = int_field(hi_entry, max_field, to);
    options["lo_limit"] = int_field(lo_entry, "lo_limit", from);
    options["hi_limit"] = int_field(hi_entry, "hi_limit", to);
    py::object slider = py::module_::import("span_rail").attr("SpanRail")(parent, **options);
    slider.attr("pack")("side"_a = "left", "padx"_a = 4);
    return slider;
}

// Draws one setting into `parent` and registers its widget record; `half`:
// it shares its row with another setting.
void render_item(RandState& s, const Setting& row, py::handle parent, bool half) {
    py::str key(row.window.key);
    const std::string type = shown_type(row);
    py::object config = py::getattr(s.shaker, "config", py::none());
    // A range keeps its switch under its two half keys.
    py::dict entry = dict_item(config, type == "int_pair" ? py::str(row.key) : key);

    py::object enabled = bool_var(s, enabled_field(entry));
    py::object main_cb = check_box(parent, py::str(row.window.label), enabled, true);
    main_cb.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 4));
    py::dict rec = record(enabled);
    rec["_main_cb"] = main_cb;

    if (type == "int_pair" || type == "str_pair" || type == "percent" || type == "boost") {
        py::object slider = row_slider(s, row, type, parent);
        rec["slider"] = slider;
        rec["_sliders"].attr("append")(slider);
        if (type == "int_pair") {
            rec["key_min"] = row.key;
            rec["key_max"] = cs::upper_of(row).key;
        }
    } else if (type == "choice" && !row.window.binary) {
        py::list offers = offered(row);
        py::object chosen = chosen_values(entry, row);
        py::object labels = py::module_::import("knob_shaker").attr("CHOICE_LABELS");
        py::dict choice_vars;
        // Side by side, the boxes of a half row take the width its other
        // half's slider needs; there they stand in a column.
        py::object boxes = py::reinterpret_borrow<py::object>(parent);
        if (half) {
            boxes = common::tk::tkinter().attr("Frame")(parent);
            boxes.attr("pack")("side"_a = "left", "padx"_a = 1);
        }
        for (py::handle value : offers) {
            py::object var = bool_var(s, chosen.contains(value));
            py::object cb = check_box(boxes, labels.attr("get")(value, value), var, half);
            if (half)
                cb.attr("pack")("side"_a = "top", "anchor"_a = "w");
            else
                cb.attr("pack")("side"_a = "left", "padx"_a = 1);
            choice_vars[value] = var;
            rec["_secondary_cbs"].attr("append")(cb);
        }
        rec["choice_vars"] = choice_vars;
    }

    if (!row.window.inline_bools.empty()) {
        const bool own_bool = type == "bool";
        py::object column = py::reinterpret_borrow<py::object>(parent);
        if (!own_bool) {
            column = common::tk::tkinter().attr("Frame")(parent);
            column.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(20, 5));
        }
        for (cs::Id id : row.window.inline_bools) {
            const Setting& item = cs::get(id);
            py::str inline_key(item.key), label(item.window.label);
            py::object var = bool_var(s, enabled_field(dict_item(config, inline_key)));
            if (own_bool) {
                check_box(parent, label, var, true).attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(12, 2));
            } else {
                py::object line = common::tk::tkinter().attr("Frame")(column);
                line.attr("pack")("side"_a = "top", "anchor"_a = "w");
                check_box(line, label, var, true).attr("pack")("side"_a = "left");
            }
            s.widget_vars[inline_key] = record(var);
        }
    }
    if (row.window.inline_item) {
        const Setting& item = cs::get(*row.window.inline_item);
        py::str inline_key(item.key);
        py::object var = bool_var(s, enabled_field(dict_item(config, inline_key)));
        check_box(parent, py::str(item.window.label), var, false)
            .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(10, 2));
        s.widget_vars[inline_key] = record(var);
    }

    s.widget_vars[key] = rec;
    // Every write of the switch re-greys the row: a click, the range
    // variation and refresh_window alike.
    enabled.attr("trace_add")("write", common::tk::handler(s, [key](RandState& st, py::args) { update_gray(st, key); }));
    update_gray(s, key);
}

// One section per group, in the order the groups first occur; a row with
// pair_next shares its line with the next visible row of its group.
void build_groups(RandState& s) {
    py::module_ tk = common::tk::tkinter();
    std::vector<std::pair<std::string, std::vector<const Setting*>>> groups;
    for (const Setting* row : cs::window_rows()) {
        const std::string group = row->window.group;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == group; });
        if (it == groups.end()) it = groups.insert(groups.end(), {group, {}});
        it->second.push_back(row);
    }
    for (const auto& [group, rows] : groups) {
        py::object frame = tk.attr("LabelFrame")(s.area.frame, "text"_a = group, "padx"_a = 5, "pady"_a = 2);
        frame.attr("pack")("fill"_a = "x", "padx"_a = 4, "pady"_a = 2);
        std::vector<const Setting*> visible;
        for (const Setting* row : rows)
            if (!row->window.skip_row) visible.push_back(row);
        for (size_t i = 0; i < visible.size();) {
            py::object row = tk.attr("Frame")(frame);
            row.attr("pack")("fill"_a = "x", "pady"_a = 1);
            if (visible[i]->window.pair_next && i + 1 < visible.size()) {
                for (size_t half = 0; half < 2; ++half) {
                    py::object part = tk.attr("Frame")(row);
                    part.attr("pack")("side"_a = "left", "fill"_a = "x", "expand"_a = true);
                    render_item(s, *visible[i + half], part, true);
                }
                i += 2;
            } else {
                render_item(s, *visible[i], row, false);
                i += 1;
            }
        }
    }
}

// The percentage a single slider of the randomiser frame shows ("35%" -> 35).
long long percent_of(py::handle slider) {
    return whole(slider.attr("get")().attr("replace")("%", "")).value_or(0);
}

ShakeInputs inputs(RandState& s) {
    ShakeInputs in;
    in.enable_pct = percent_of(s.enable_prob_slider);
    in.variation_pct = percent_of(s.variation_slider);
    in.symbols_fixed = common::truthy(s.symbol_fixed_var.attr("get")());
    in.symbol_keys = s.symbol_keys;
    return in;
}

// Runs a save; a failure is shown over the window and stops the caller.
template <class F>
bool save_or_report(RandState& s, F save) {
    try {
        save();
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        common::tk::show_error("エラー", "保存に失敗しました: " + common::error_text(e.value()), s.win);
        return false;
    }
}

py::object settings_save(RandState& s) {
    return py::getattr(s.app, "prefs_ledger").attr("save_settings");
}

// Shows a status text; its own timer empties it 2000 ms later (cancelled
// when the window closes).
void show_status(RandState& s, const char* text, const char* colour) {
    s.status_lbl.attr("configure")("text"_a = text, "fg"_a = colour);
    common::tk::after(s, 2000, [](RandState& st) { st.status_lbl.attr("configure")("text"_a = ""); });
}

void on_vary_ranges(RandState& s) { randomize_meta_settings(s.app, s.widget_vars, inputs(s)); }

void on_shift_main(RandState& s) {
    randomize_main_settings(s.app, inputs(s));
    if (!save_or_report(s, settings_save(s))) return;
    show_status(s, "メイン設定を変動しました", "#2255aa");
}

void on_apply(RandState& s) {
    collect(s.shaker, s.widget_vars);
    if (!save_or_report(s, s.shaker.attr("save"))) return;
    if (!apply_random(s.shaker, s.app, s.win)) return;
    if (!save_or_report(s, settings_save(s))) return;
    show_status(s, "ランダム適用しました", "green");
}

// Collects the controls into config and saves, then closes; the window
// closes whatever fails on the way. The save never waits for another
// process's lock on settings.json: the store writes it as soon as the lock
// is free, and the window goes at once.
void on_close(RandState& s) {
    try {
        collect(s.shaker, s.widget_vars);
        save_or_report(s, [&] { s.shaker.attr("save")("wait"_a = false); });
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        common::console("ランダマイザー設定を保存できませんでした: " + common::error_text(e.value()));
    }
    common::tk::close_saving_geometry(s.win, py::getattr(s.app, "prefs_ledger", py::none()), "randomizer");
}

void build_randomizer_frame(RandState& s) {
    py::module_ tk = common::tk::tkinter();
    py::object frame = tk.attr("LabelFrame")(s.area.frame, "text"_a = "ランダマイザー", "padx"_a = 5, "pady"_a = 4,
                                             "name"_a = "randomizer");
    frame.attr("pack")("fill"_a = "x", "padx"_a = 4, "pady"_a = 2);
    s.symbol_fixed_var = bool_var(s, true);
    py::object first = tk.attr("Frame")(frame), second = tk.attr("Frame")(frame);
    first.attr("pack")("fill"_a = "x", "pady"_a = 1);
    second.attr("pack")("fill"_a = "x", "pady"_a = 1);

    tk.attr("Button")(first, "text"_a = "ランダマイザー設定変更", "bg"_a = "#e0d0ff", "font"_a = font(9),
                      "command"_a = common::tk::handler(s, on_vary_ranges))
        .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 6));
    tk.attr("Button")(first, "text"_a = "メイン設定変更", "bg"_a = "#d0e8ff", "font"_a = font(9),
                      "command"_a = common::tk::handler(s, on_shift_main))
        .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 12));
    common::tk::checkbutton(first, py::dict("text"_a = "記号は固定", "variable"_a = s.symbol_fixed_var, "font"_a = font(9),
                                            "name"_a = "symbol_fixed"))
        .attr("pack")("side"_a = "left");

    py::list percents;
    for (int p = 0; p <= 100; p += 5) percents.append(std::to_string(p) + "%");
    py::object single = py::module_::import("span_rail").attr("SingleSlider");
    auto slider = [&](const char* caption, const char* name) {
        tk.attr("Label")(second, "text"_a = caption, "font"_a = font(9), "anchor"_a = "e")
            .attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 2));
        // Made without a variable: both start at "0%" on every opening.
        py::object sl = single(second, "values"_a = percents, "width"_a = 190, "height"_a = 40, "name"_a = name);
        sl.attr("pack")("side"_a = "left", "padx"_a = py::make_tuple(0, 12));
        return sl;
    };
    s.enable_prob_slider = slider("有効確率", "enable_prob");
    s.variation_slider = slider("変動率", "variation");
}

void open_window(py::object self, py::object app) {
    // Two windows would overwrite each other's configuration.
    if (common::tk::raise_if_open(py::getattr(self, "_win", py::none()))) return;
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<RandState>(
        {app.attr("root"), "ランダマイザー設定", app.attr("prefs_ledger"), "randomizer", "750x750"});
    st->shaker = self;
    st->app = app;
    py::object win = st->win;

    py::object outer = tk.attr("Frame")(win);
    outer.attr("pack")("fill"_a = "both", "expand"_a = true, "padx"_a = 8, "pady"_a = py::make_tuple(8, 0));
    common::tk::ScrollOptions scroll;
    scroll.canvas_options = py::dict("highlightthickness"_a = 0, "name"_a = "canvas");
    scroll.frame_options = py::dict("name"_a = "content");
    scroll.fit_width = true;
    scroll.wheel = false;
    st->area = common::tk::scroll_area(outer, scroll);
    // On the Toplevel, the wheel scrolls wherever the pointer is in the window.
    common::tk::bind_wheel(*st, win, [](RandState& s, int delta) { common::tk::scroll_view_by_wheel(s.area.canvas, delta); });

    self.attr("_widget_vars") = st->widget_vars;
    self.attr("_close_func") = common::tk::handler(st, on_close);
    common::tk::track_in_slot(self, "_win", win, {"_widget_vars", "_close_func"});
    build_groups(*st);
    // "記号は固定" holds the settings that offer the symbol list.
    for (const common::settings::Setting& s : common::settings::table())
        if (s.window.symbols) st->symbol_keys.add(py::str(s.key));
    build_randomizer_frame(*st);

    // Packed ahead of the scrolled area, so that a small window squeezes the
    // rows and never the apply button.
    py::object bar = tk.attr("Frame")(win);
    bar.attr("pack")("side"_a = "bottom", "fill"_a = "x", "padx"_a = 8, "pady"_a = 8, "before"_a = outer);
    tk.attr("Button")(bar, "text"_a = "ランダム実行", "width"_a = 14, "bg"_a = "#ccffcc",
                      "font"_a = font(10, "bold"), "command"_a = common::tk::handler(st, on_apply))
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    st->status_lbl = tk.attr("Label")(bar, "text"_a = "", "font"_a = font(9), "name"_a = "status");
    st->status_lbl.attr("pack")("side"_a = "left", "padx"_a = 10);
    common::tk::on_close(*st, on_close);
    // Every row of the settings whole, however short the window.
    common::tk::set_min_size(win, &st->area);
}

}  // namespace

void define_window_methods(KnobShakerClass& cls) {
    cls.def("open_window", &open_window, py::arg("app"),
            "Opens the randomiser window over the main window, or brings the open one forward.");
    cls.def(
        "close_window",
        [](py::object self) {
            py::object close = py::getattr(self, "_close_func", py::none());
            if (!close.is_none()) close();
        },
        "Closes an open randomiser window as its own close does (its controls collected into config, its size "
        "and the settings saved). Nothing when none is open.");
}
