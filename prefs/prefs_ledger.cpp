// Module prefs_ledger: the settings store. It keeps the main window's
// settings, the randomiser's configuration, the windows' geometries and the
// named presets in one JSON file (settings.json), rewritten atomically.
#include "ledger.hpp"

#include "common/files.hpp"
#include "common/pyclass.hpp"
#include "common/tk.hpp"

#include <cstdio>
#include <regex>
#include <string>

namespace {

struct PrefsLedger {};

const char* const kSections[] = {"settings", "randomizer_config", "window_geometry", "presets"};

py::dict empty_data() {
    py::dict data;
    for (const char* s : kSections) data[s] = py::dict();
    return data;
}

// The file's content with every section present and of the right kind; a
// section of the wrong kind counts as empty, and so does a preset that is
// not a mapping.
py::dict normalise(py::handle loaded) {
    py::dict data = empty_data();
    py::dict src = py::reinterpret_borrow<py::dict>(loaded);
    for (const char* s : kSections)
        if (src.contains(s) && py::isinstance<py::dict>(src[s])) data[s] = src[s];
    py::dict presets;
    for (auto item : py::reinterpret_borrow<py::dict>(data["presets"]))
        if (py::isinstance<py::dict>(item.second)) presets[item.first] = item.second;
    data["presets"] = presets;
    return data;
}

// Reads settings.json. A missing file gives empty sections; a file that
// cannot be read or parsed gives them too, after a console line, and stays
// as it is until the next write, which first copies it aside (see
// write_ledger) so that presets in a file damaged by hand are not lost.
py::dict read_file(py::handle self) {
    py::object path = self.attr("settings_file");
    self.attr("_unreadable_file") = false;
    try {
        if (!common::path_exists(path)) return empty_data();
        py::object loaded = common::json_load(path);
        // A text that UTF-8 cannot hold (a lone surrogate written as an
        // escape such as \ud800) would make every later write fail: such a
        // file counts as unreadable (UnicodeEncodeError below).
        if (py::isinstance<py::dict>(loaded)) {
            common::json_text(loaded).attr("encode")("utf-8");
            return normalise(loaded);
        }
        common::console("設定ファイルの形式が正しくないため、初期設定で起動します: " + common::fspath(path));
    } catch (py::error_already_set& e) {
        common::console("設定ファイルの読み込みに失敗しました: " + common::to_str(e.value()));
    }
    self.attr("_unreadable_file") = true;
    return empty_data();
}

// Keeps a copy of an unreadable settings file ("<name>.broken...") before it
// is replaced, so that presets in a file that could not be read are never
// lost. When no copy can be made the file is not replaced either: OSError,
// and the next write tries again.
void keep_unreadable_copy(py::handle self) {
    if (!common::truthy(py::getattr(self, "_unreadable_file", py::bool_(false)))) return;
    py::object path = self.attr("settings_file");
    if (common::path_exists(path)) {
        try {
            common::console("読み込めなかった設定ファイルを残しました: " + common::keep_copy_aside(path));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_OSError)) throw;
            std::string message = "読み込めなかった設定ファイルの控えを残せないため、上書きしません: " + common::to_str(e.value());
            PyErr_SetString(PyExc_OSError, message.c_str());
            throw py::error_already_set();
        }
    }
    self.attr("_unreadable_file") = false;
}

py::dict section(py::handle self, const char* name) {
    return py::reinterpret_borrow<py::dict>(ledger_data(self)[name]);
}

// A geometry as Tk gives and takes it: "WxH" with an optional "+X+Y".
bool is_geometry(const std::string& g) {
    static const std::regex re(R"(^[0-9]{1,6}x[0-9]{1,6}([+-]-?[0-9]{1,6}[+-]-?[0-9]{1,6})?$)");
    return std::regex_match(g, re);
}

py::object get_window_geometry(py::object self, py::object name, py::object fallback) {
    py::dict geometries = section(self, "window_geometry");
    if (!PyUnicode_Check(name.ptr()) || !geometries.contains(name)) return fallback;
    py::object g = geometries[name];
    if (!PyUnicode_Check(g.ptr()) || !is_geometry(g.cast<std::string>())) return fallback;
    return g;
}

// The window's geometry with its position on the screen. `wm geometry`
// knows the position only where Tk placed the window itself: one the window
// manager placed reads "+0+0" there. The window's inside is then somewhere
// else on the root window, further than any title bar and border reach, and
// that position is taken instead.
std::string screen_geometry(py::handle window) {
    std::string g = common::to_str(window.attr("geometry")());
    const auto plus = g.find('+');
    long x = 0, y = 0;
    if (plus == std::string::npos || std::sscanf(g.c_str() + plus, "+%ld+%ld", &x, &y) != 2) return g;
    constexpr long kDecoration = 64;   // more than a title bar and a border
    const long rx = window.attr("winfo_rootx")().cast<long>(), ry = window.attr("winfo_rooty")().cast<long>();
    if (rx - x >= 0 && rx - x < kDecoration && ry - y >= 0 && ry - y < kDecoration) return g;
    return g.substr(0, plus) + "+" + std::to_string(rx) + "+" + std::to_string(ry);
}

// Stores the window's geometry under `name` and writes the file. A window
// that is gone or was never laid out (1x1) has nothing worth keeping; a
// failed write is reported on the console, so that the caller's window still
// closes.
void save_window_size(py::object self, py::object name, py::object window) {
    if (!PyUnicode_Check(name.ptr())) return;
    std::string g;
    try {
        g = screen_geometry(window);
    } catch (py::error_already_set&) {
        return;
    }
    std::smatch m;
    static const std::regex size_re(R"(^([0-9]+)x([0-9]+))");
    if (!is_geometry(g) || !std::regex_search(g, m, size_re) || std::stol(m[1]) <= 1 || std::stol(m[2]) <= 1) return;
    section(self, "window_geometry")[name] = py::str(g);
    try {
        write_ledger(self);
    } catch (py::error_already_set& e) {
        common::console("ウィンドウサイズの保存に失敗しました: " + common::to_str(e.value()));
    }
}

void load_settings(py::object self) {
    py::dict data = read_file(self);
    self.attr("_data") = data;
    apply_snapshot(self, data);
}

// Stores the current settings and randomiser configuration. Settings that
// cannot be read right now keep their stored values. A failed write raises
// OSError: the caller reports it.
void save_settings(py::object self) {
    py::dict snap = snapshot_settings(self);
    py::dict settings(section(self, "settings").attr("copy")());
    settings.attr("update")(snap["settings"]);
    py::dict data = ledger_data(self);
    data["settings"] = settings;
    if (!py::getattr(self.attr("app"), "knob_shaker", py::none()).is_none())
        data["randomizer_config"] = snap["randomizer_config"];
    write_ledger(self);
}

}  // namespace

py::dict ledger_data(py::handle self) {
    py::object data = py::getattr(self, "_data", py::none());
    if (!py::isinstance<py::dict>(data)) {
        data = read_file(self);
        self.attr("_data") = data;
    }
    return py::reinterpret_borrow<py::dict>(data);
}

void write_ledger(py::handle self) {
    py::dict data = ledger_data(self);
    keep_unreadable_copy(self);
    common::json_save(self.attr("settings_file"), data);
}

py::dict snapshot_settings(py::handle self) {
    py::object app = self.attr("app");
    py::dict snap;
    snap["settings"] = read_current_settings(app);
    py::object shaker = py::getattr(app, "knob_shaker", py::none());
    snap["randomizer_config"] =
        clean_randomizer_config(shaker.is_none() ? py::object(py::dict()) : py::getattr(shaker, "config", py::none()));
    return snap;
}

void apply_snapshot(py::handle self, py::handle snapshot) {
    if (!py::isinstance<py::dict>(snapshot)) return;
    py::object app = self.attr("app");
    py::dict snap = py::reinterpret_borrow<py::dict>(snapshot);
    if (snap.contains("settings")) apply_settings(app, snap["settings"]);
    if (snap.contains("randomizer_config")) apply_randomizer_config(app, snap["randomizer_config"]);
}

PYBIND11_MODULE(prefs_ledger, m) {
    m.doc() = "Settings store: settings, randomiser configuration, window geometries and presets";
    py::class_<PrefsLedger> cls(m, "PrefsLedger", py::dynamic_attr());
    common::def_attr_init(
        cls,
        +[](py::object self, py::object app, py::object settings_file) {
            self.attr("app") = app;
            self.attr("settings_file") = settings_file;
            self.attr("_data") = py::none();
            self.attr("_unreadable_file") = false;
            self.attr("_settings_win") = py::none();
        },
        py::arg("app"), py::arg("settings_file"));
    cls.def("load_settings", &load_settings,
            "Reads settings.json and puts the saved settings into the main window and the randomiser.");
    cls.def("save_settings", &save_settings,
            "Stores the main window's current settings and the randomiser's configuration.");
    cls.def("get_window_geometry", &get_window_geometry, py::arg("name"), py::arg("default"),
            "The geometry saved under `name`, else `default`.");
    cls.def("save_window_size", &save_window_size, py::arg("name"), py::arg("window"),
            "Stores the window's geometry under `name`.");
    cls.def("open_settings_window", &open_settings_window, "Opens the preset window.");
}
