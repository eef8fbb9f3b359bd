// The submodule _babblory_common_hooks.settings: the main window's settings
// registry of common/settings.hpp as plain rows, checked by the tests on a
// built main window and against the engine's signature.
#include "hooks.hpp"

#include "common/settings.hpp"

#include <string>

namespace common::hooks {

void define_settings(py::module_& parent) {
    using namespace common::settings;
    // None of the functions below captures anything: each call walks the registry again and builds
    // new Python objects, so a caller may change what it gets without touching the table.
    py::module_ r = parent.def_submodule("settings", "The main window's settings registry, for tests");
    r.def(
        "rows",
        [] {
            py::list out;
            for (const Setting& s : table()) {
                // A null C string has to become None here, as py::str cannot be built from a null
                // pointer. Both branches are wrapped in py::object to give the conditional one
                // type.
                auto text = [](const char* c) { return c ? py::object(py::str(c)) : py::object(py::none()); };
                py::dict d;
                d["key"] = s.key;
                d["attribute"] = attribute(s);
                // Indexed by the enumerator's number, so the names must stand in the order of the
                // enum: a kind numbered 2 reads "slider". A kind added to the enum needs its name
                // here too, or the index runs past the array.
                static const char* const kKinds[] = {"range_min", "range_max", "slider", "text", "entry", "choice", "flag"};
                d["kind"] = kKinds[static_cast<int>(s.kind)];
                py::list choices;
                for (const char* c : s.choices) choices.append(c);
                d["choices"] = choices;
                d["engine"] = text(s.engine);
                d["engine_pos"] = s.engine_pos;
                // Same rule as kKinds. Number 0 holds null, which text() turns into None, while 2
                // gives "percent".
                static const char* const kArgs[] = {nullptr, "int", "percent", "text", "flag", "word_length"};
                d["arg"] = text(kArgs[static_cast<int>(s.arg)]);
                d["drawn"] = s.draw != Draw::None;
                d["window_place"] = s.window.place;
                out.append(d);
            }
            return out;
        },
        "Every setting in screen order: key, attribute, kind, the choices its widget takes, engine keyword, "
        "position and how the generate action converts it for the engine (arg), whether the randomiser draws "
        "it, its place in the randomiser window.");
    r.def(
        "window_rows",
        [] {
            py::list out;
            // The key comes from the setting's window part, not from s->key as in draw_order.
            for (const Setting* s : window_rows()) out.append(s->window.key);
            return out;
        },
        "The keys of the randomiser window's rows (SETTINGS_META), in its order.");
    r.def(
        "extra_engine_args",
        [] {
            py::list out;
            for (const ExtraArg& e : extra_args()) out.append(py::make_tuple(e.engine, e.engine_pos));
            return out;
        },
        "The engine arguments that are not settings: (keyword, position).");
    r.def(
        "draw_order", [] {
            py::list out;
            for (const Setting* s : draw_order()) out.append(s->key);
            return out;
        },
        "The keys the randomiser draws, in its order.");
    r.def(
        "widget",
        [](py::object app, const std::string& key) {
            const Setting* s = find(key);
            // An unknown key gives a null pointer, so KeyError is raised before it is
            // dereferenced.
            if (!s) throw py::key_error(key);
            return widget(app, *s);
        },
        py::arg("app"), py::arg("key"), "The widget of setting `key` on the main window `app`.");
}

}  // namespace common::hooks
