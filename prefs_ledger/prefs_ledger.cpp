// Module prefs_ledger: the settings store. It keeps the main window's
// settings, the randomiser's configuration, the windows' geometries and the
// named presets in one JSON file (settings.json), rewritten atomically.
#include "ledger.hpp"

#include "common/files.hpp"
#include "common/pyclass.hpp"
#include "common/tk.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <regex>
#include <string>
#include <vector>

namespace {

struct PrefsLedger {};

const char* const kSections[] = {"settings", "randomizer_config", "window_geometry", "presets"};

py::dict empty_data() {
    py::dict data;
    for (const char* s : kSections) data[s] = py::dict();
    return data;
}

// settings.json as it is on disk.
struct Stored {
    py::dict data;                       // every section present and of its kind, unknown keys kept
    bool missing = false;                // no file
    std::optional<std::string> failure;  // the file is unusable as a whole: why
    std::vector<std::string> dropped;    // what a rewrite would leave out of a usable file
};

// How deep lists and mappings may nest in one stored value. Nothing this
// version writes comes near it; a value nested deeper (valid JSON, written by
// hand or by another program) cannot be copied, compared or written by the
// interpreter's recursive helpers (copy.deepcopy, ==, json.dumps) within its
// recursion limit, so it is set aside like any entry of the wrong form.
constexpr int kMaxNesting = 64;

// Whether `value` nests lists and mappings deeper than kMaxNesting. Looked
// at without recursion, so any depth json.load returns is measured safely.
bool too_deep(py::handle value) {
    std::vector<std::pair<PyObject*, int>> pending{{value.ptr(), 1}};
    while (!pending.empty()) {
        auto [obj, depth] = pending.back();
        pending.pop_back();
        const bool list = PyList_Check(obj), dict = PyDict_Check(obj);
        if (!list && !dict) continue;
        if (depth > kMaxNesting) return true;
        if (list) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i) pending.emplace_back(PyList_GET_ITEM(obj, i), depth + 1);
        } else {
            PyObject *key, *item;
            Py_ssize_t pos = 0;
            while (PyDict_Next(obj, &pos, &key, &item)) pending.emplace_back(item, depth + 1);
        }
    }
    return false;
}

// The file's content with every section present and of the right kind, and
// the top-level keys this version does not know kept after them. A section
// of the wrong kind counts as empty, and so does a preset that is not a
// mapping; an entry nested too deep (too_deep) is left out; `dropped` says
// which.
py::dict normalise(py::handle loaded, std::vector<std::string>& dropped) {
    py::dict data = empty_data();
    py::dict src = py::reinterpret_borrow<py::dict>(loaded);
    const std::string kTooDeep = "（入れ子が深すぎます）";
    for (const char* s : kSections) {
        if (!src.contains(s)) continue;
        if (!py::isinstance<py::dict>(src[s])) {
            dropped.push_back(std::string("「") + s + "」（辞書ではありません）");
            continue;
        }
        py::dict kept;
        for (auto item : py::reinterpret_borrow<py::dict>(src[s])) {
            if (too_deep(item.second))
                dropped.push_back(std::string("「") + s + "」の「" + common::to_str(item.first) + "」" + kTooDeep);
            else
                kept[item.first] = item.second;
        }
        data[s] = kept;
    }
    for (auto item : src) {
        if (data.contains(item.first)) continue;
        if (too_deep(item.second))
            dropped.push_back("「" + common::to_str(item.first) + "」" + kTooDeep);
        else
            data[item.first] = item.second;
    }
    py::dict presets;
    for (auto item : py::reinterpret_borrow<py::dict>(data["presets"])) {
        if (py::isinstance<py::dict>(item.second))
            presets[item.first] = item.second;
        else
            dropped.push_back("プリセット「" + common::to_str(item.first) + "」（辞書ではありません）");
    }
    data["presets"] = presets;
    return data;
}

Stored read_stored(py::handle path) {
    Stored st;
    st.data = empty_data();
    try {
        if (!common::path_exists(path)) {
            st.missing = true;
            return st;
        }
        py::object loaded = common::json_load(path);
        if (!py::isinstance<py::dict>(loaded)) {
            st.failure = "";
            return st;
        }
        // A text that UTF-8 cannot hold (a lone surrogate written as an
        // escape such as \ud800) would make every later write fail: such a
        // file counts as unreadable (UnicodeEncodeError below).
        py::dict data = normalise(loaded, st.dropped);
        common::json_text(data).attr("encode")("utf-8");
        st.data = data;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        st.data = empty_data();
        st.dropped.clear();
        // An OSError names the file; a parsing or decoding error does not.
        st.failure = common::error_text(e.value());
        if (!e.matches(PyExc_OSError))
            st.failure = common::fspath(py::module_::import("os.path").attr("basename")(path)) + ": " + *st.failure;
    }
    return st;
}

py::object deep_copy(py::handle obj) { return py::module_::import("copy").attr("deepcopy")(obj); }

// What this copy last read or wrote of the sections other copies add to:
// the base against which its own changes are told apart.
void remember_base(py::handle self, const py::dict& data) {
    py::dict base;
    base["window_geometry"] = deep_copy(data["window_geometry"]);
    base["presets"] = deep_copy(data["presets"]);
    self.attr("_base") = base;
}

// A file that cannot be read is copied aside as soon as it is read, so the
// user can be told where the presets it holds are (warn_if_set_aside). When
// no copy can be made (the file may not be read at all, a folder stands in
// its place) the file stays as it is; the next write tries again and refuses
// to replace it (keep_copy_before_reshaping). The user is told either way:
// `_set_aside` is (the file, its copy or None, why it could not be read).
void set_aside(py::handle self, py::handle path, const std::string& why) {
    std::string copy;
    py::object kept = py::none();
    if (!common::error_text_of([&] { copy = common::keep_copy_aside(path); })) {
        common::console("読み込めなかった設定ファイルを残しました: " + copy);
        kept = py::str(copy);
    }
    self.attr("_set_aside") = py::make_tuple(common::fspath(path), kept, why);
}

// Reads settings.json. A missing file gives empty sections; a file that
// cannot be read or parsed gives them too, after a console line, and is
// copied aside (set_aside), itself staying as it is until the next write.
// A file with parts this version cannot use (a section or preset of
// another form) is copied aside by the next write (see write_ledger), so
// that nothing in a file edited by hand is lost.
py::dict read_file(py::handle self) {
    py::object path = self.attr("settings_file");
    Stored st = read_stored(path);
    if (st.failure && st.failure->empty())
        common::console("設定ファイルの形式が正しくないため、初期設定で起動します: " + common::fspath(path));
    else if (st.failure)
        common::console("設定ファイルの読み込みに失敗しました: " + *st.failure);
    if (st.failure) set_aside(self, path, *st.failure);
    for (const std::string& what : st.dropped)
        common::console("設定ファイルの読み込めない項目を無視します（次の保存の前に控えを残します）: " + what);
    remember_base(self, st.data);
    return st.data;
}

// Tells the user, in a warning over `parent`, once, which settings file
// could not be read, and where its copy is: the settings and presets it held
// are not lost, only not in use. A file no copy could be made of (no right to
// read it, a folder in its place) is named with the reason, and is left as
// it is.
void warn_if_set_aside(py::object self, py::object parent) {
    py::object aside = py::getattr(self, "_set_aside", py::none());
    if (!py::isinstance<py::tuple>(aside) || py::len(aside) != 3) return;
    self.attr("_set_aside") = py::none();
    py::tuple told = aside;
    std::string message = "設定ファイル " + common::to_str(told[0]) + " を読み込めなかったため、初期設定で起動しました。\n";
    if (told[1].is_none()) {
        const std::string why = common::to_str(told[2]);
        if (!why.empty()) message += "（" + why + "）\n";
        message += "元のファイルはそのまま残してあり、読み込めるようになるまで上書きしません（設定は保存されません）。";
    } else {
        message += "保存していた設定とプリセットは、元のファイルの控えに残してあります:\n" +
                   common::to_str(py::module_::import("os.path").attr("abspath")(told[1]));
    }
    common::tk::show_warning("警告", message, parent);
}

// Keeps a copy of a settings file that a rewrite would reshape
// ("<name>.broken..."), so that presets in a file that could not be read are
// never lost. When no copy can be made the file is not replaced either:
// OSError, and the next write tries again.
void keep_copy_before_reshaping(py::handle path) {
    try {
        common::console("読み込めなかった設定ファイルを残しました: " + common::keep_copy_aside(path));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_OSError)) throw;
        std::string message = "読み込めなかった設定ファイルの控えを残せないため、上書きしません: " + common::error_text(e.value());
        PyErr_SetString(PyExc_OSError, message.c_str());
        throw py::error_already_set();
    }
}

// The stored section with this copy's own changes since `base` applied: a
// name it set or changed takes its value, a name it removed goes, names
// another copy added or changed meanwhile stay as stored.
py::dict merge_section(py::handle base_obj, py::handle mine_obj, py::handle stored_obj) {
    py::dict base = py::reinterpret_borrow<py::dict>(base_obj);
    py::dict mine = py::reinterpret_borrow<py::dict>(mine_obj);
    py::dict out(py::reinterpret_borrow<py::dict>(stored_obj).attr("copy")());
    for (auto item : mine)
        if (!base.contains(item.first) || !py::object(base[item.first]).equal(py::reinterpret_borrow<py::object>(item.second))) out[item.first] = item.second;
    for (auto item : base)
        if (!mine.contains(item.first) && out.contains(item.first)) out.attr("pop")(item.first);
    return out;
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

// Stores the window's geometry under `name` and writes the file. A window
// that is gone or was never laid out (1x1) has nothing worth keeping; a
// failed write is reported on the console, so that the caller's window still
// closes.
void save_window_size(py::object self, py::object name, py::object window) {
    if (!PyUnicode_Check(name.ptr())) return;
    std::string g;
    try {
        g = common::tk::saved_geometry(window);
    } catch (py::error_already_set&) {
        return;
    }
    std::smatch m;
    static const std::regex size_re(R"(^([0-9]+)x([0-9]+))");
    if (!is_geometry(g) || !std::regex_search(g, m, size_re) || std::stol(m[1]) <= 1 || std::stol(m[2]) <= 1) return;
    section(self, "window_geometry")[name] = py::str(g);
    // Nobody waits for a window's size: while another window or copy writes
    // the file, the size stays in this copy's data and the next write of the
    // file takes it along.
    try {
        if (!write_ledger_if_free(self, Carry::Changes))
            common::console("別のウィンドウまたはコピーが書き込み中のため、ウィンドウサイズは次の保存で保存します: " +
                            common::fspath(self.attr("settings_file")));
    } catch (py::error_already_set& e) {
        common::console("ウィンドウサイズの保存に失敗しました: " + common::error_text(e.value()));
    }
}

void load_settings(py::object self) {
    py::dict data = read_file(self);
    self.attr("_data") = data;
    apply_snapshot(self, data);
}

bool settings_pending(py::handle self) {
    return common::truthy(py::getattr(self, "_settings_pending", py::bool_(false)));
}

// ---- a save left pending by another copy's lock -----------------------------
// A window's close never waits for another process's lock: its save stays in
// `_data`, marked pending, and a timer on the Tk root tries the write again,
// without waiting, every kRetryMs until it is written (by the timer, or by any
// other write of the file, which carries it). The root's going cancels it.
constexpr int kRetryMs = 150;

struct Retry : common::tk::WindowState {
    py::object ledger;   // weakref.ref: the root never keeps the store alive
    common::tk::WindowTimer timer;
};

void retry_pending(Retry& r) {
    py::object self = r.ledger();
    if (self.is_none() || !settings_pending(self)) return;
    try {
        if (write_ledger_if_free(self, Carry::Changes)) return;
    } catch (py::error_already_set& e) {
        // A full disk, a file made read-only meanwhile: tried again by the
        // next write of the file, which still carries the save.
        if (!e.matches(PyExc_Exception)) throw;
        common::console("設定の保存に失敗しました（次の保存で保存します）: " + common::error_text(e.value()));
        return;
    }
    common::tk::set_timer(r, r.timer, std::to_string(kRetryMs));
}

// Sets the retry timer going on the main window's root (one Retry per store
// and root, found again through the store's `_retry`). Without a root (a
// store used without windows) the save waits for the next write.
void keep_retrying(py::handle self) {
    py::object root = py::getattr(self.attr("app"), "root", py::none());
    if (root.is_none() || !common::tk::window_open(root)) return;
    std::shared_ptr<Retry> r;
    py::object held = py::getattr(self, "_retry", py::none());
    if (py::isinstance<py::capsule>(held))
        r = static_cast<std::weak_ptr<Retry>*>(py::reinterpret_borrow<py::capsule>(held).get_pointer())->lock();
    if (!r || !r->win.is(root)) {
        r = common::tk::make_window_state<Retry>(root);
        r->ledger = py::module_::import("weakref").attr("ref")(self);
        common::tk::make_timer(*r, &Retry::timer, retry_pending);
        self.attr("_retry") = py::capsule(new std::weak_ptr<Retry>(r),
                                          [](void* p) { delete static_cast<std::weak_ptr<Retry>*>(p); });
    }
    common::tk::set_timer(*r, r->timer, std::to_string(kRetryMs));
}

// Stores the current settings and randomiser configuration. Settings that
// cannot be read right now keep their stored values. A failed write raises
// OSError: the caller reports it. With `wait` false (a window's close) the
// write never waits for another process's lock: while one holds it the save
// stays pending and is written as soon as the lock is free (keep_retrying),
// or by the next write of the file, whichever comes first.
void save_settings(py::object self, bool wait) {
    py::dict snap = snapshot_settings(self);
    py::dict settings(section(self, "settings").attr("copy")());
    settings.attr("update")(snap["settings"]);
    py::dict data = ledger_data(self);
    data["settings"] = settings;
    if (!py::getattr(self.attr("app"), "knob_shaker", py::none()).is_none())
        data["randomizer_config"] = snap["randomizer_config"];
    if (wait) {
        write_ledger(self, Carry::Settings);
        return;
    }
    if (write_ledger_if_free(self, Carry::Settings)) return;
    self.attr("_settings_pending") = true;
    common::console("別のウィンドウまたはコピーが書き込み中のため、設定は書き込めるようになりしだい保存します: " +
                    common::fspath(self.attr("settings_file")));
    keep_retrying(self);
}

// The main window's close: a save still pending is written now, with the
// bounded wait of a user's save (the application ends after it, so no timer
// is left to carry it). Raises OSError.
void write_pending_save(py::object self) {
    if (settings_pending(self)) write_ledger(self, Carry::Changes);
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

namespace {
// The write itself, under the file's lock (held by the caller): from the read
// at write time to the rename, so presets and window sizes another running
// copy saved meanwhile are kept, and so are its settings unless this write
// carries this copy's own (Carry::Settings, or a save still pending).
void write_locked(py::handle self, const py::dict& mine, py::handle path, Carry carry) {
    const bool settings = carry == Carry::Settings || settings_pending(self);
    Stored st = read_stored(path);
    if (!st.missing && (st.failure || !st.dropped.empty())) keep_copy_before_reshaping(path);
    py::dict data = mine;
    py::object base = py::getattr(self, "_base", py::none());
    if (!st.missing && !st.failure && py::isinstance<py::dict>(base)) {
        // Keys this version does not know stay as stored.
        data = st.data;
        if (settings)
            for (const char* s : {"settings", "randomizer_config"}) data[s] = mine[s];
        for (const char* s : {"window_geometry", "presets"}) data[s] = merge_section(base[s], mine[s], st.data[s]);
    }
    common::json_save(path, data);
    self.attr("_data") = data;
    remember_base(self, data);
    if (settings) self.attr("_settings_pending") = false;
}
}  // namespace

void write_ledger(py::handle self, Carry carry) {
    py::dict mine = ledger_data(self);
    py::object path = self.attr("settings_file");
    common::FileLock lock(path);
    write_locked(self, mine, path, carry);
}

bool write_ledger_if_free(py::handle self, Carry carry) {
    py::dict mine = ledger_data(self);
    py::object path = self.attr("settings_file");
    common::FileLock lock(path, common::FileLock::kNoWait);
    if (!lock.held()) return false;
    write_locked(self, mine, path, carry);
    return true;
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
            self.attr("_base") = py::none();
            self.attr("_settings_win") = py::none();
            self.attr("_set_aside") = py::none();
            self.attr("_settings_pending") = false;
            self.attr("_retry") = py::none();
        },
        py::arg("app"), py::arg("settings_file"));
    cls.def("load_settings", &load_settings,
            "Reads settings.json and puts the saved settings into the main window and the randomiser.");
    cls.def("save_settings", &save_settings, py::kw_only(), py::arg("wait") = true,
            "Stores the main window's current settings and the randomiser's configuration. With wait=False it "
            "never waits for another process's lock: the save is then written as soon as the lock is free, or "
            "by the next write of the file.");
    cls.def("write_pending_save", &write_pending_save,
            "Writes a save left pending by another process's lock, waiting as save_settings does; nothing when "
            "none is pending.");
    cls.def("get_window_geometry", &get_window_geometry, py::arg("name"), py::arg("default"),
            "The geometry saved under `name`, else `default`.");
    cls.def("save_window_size", &save_window_size, py::arg("name"), py::arg("window"),
            "Stores the window's geometry under `name`.");
    cls.def("open_settings_window", &open_settings_window, "Opens the preset window.");
    cls.def("warn_if_set_aside", &warn_if_set_aside, py::arg("parent"),
            "Tells the user once, over `parent`, that an unreadable settings file was set aside, and where.");
}
