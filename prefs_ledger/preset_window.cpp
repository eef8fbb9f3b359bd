// The preset window: saves the current settings under a name, loads a saved
// preset back into the main window and the randomiser, deletes one.
#include "ledger.hpp"

#include "common/tk.hpp"

#include <optional>
#include <string>

using namespace py::literals;

namespace {

// One instance is shared by the builder and the button and list handlers. The ledger must be set
// before a handler or fill_list runs, because the presets are read through it each time and no
// copy is kept here.
struct PresetState : common::tk::WindowState {
    py::object ledger, entry, listbox, status;
};

// Borrows the dict without copying or type-checking it, so an edit made through the returned
// handle changes the object itself. The handlers rely on this: they edit first and then have the
// ledger written.
py::dict presets(const PresetState& s) { return py::reinterpret_borrow<py::dict>(ledger_data(s.ledger)["presets"]); }

// Rebuilds the list in the dict's own order. With presets A, B, C and select "B", row 1 is
// highlighted and scrolled into view; without select, no row is highlighted.
void fill_list(PresetState& s, const std::optional<std::string>& select = std::nullopt) {
    s.listbox.attr("delete")(0, "end");
    int index = 0;
    for (auto item : presets(s)) {
        std::string name = common::to_str(item.first);
        s.listbox.attr("insert")("end", name);
        if (select && *select == name) {
            // Setting the selection from code does not fire <<ListboxSelect>>, so on_select does
            // not run and the name field stays as it is.
            s.listbox.attr("selection_set")(index);
            s.listbox.attr("see")(index);
        }
        ++index;
    }
}

void set_status(PresetState& s, const std::string& text) { s.status.attr("configure")("text"_a = text); }

std::string entry_name(PresetState& s) { return common::py_strip(s.entry.attr("get")()).cast<std::string>(); }

// The preset to act on: the one selected in the list, else the one whose
// name is typed in the name field.
std::optional<std::string> chosen_name(PresetState& s) {
    py::tuple sel = py::tuple(s.listbox.attr("curselection")());
    // The selection wins over the typed text: with A selected and B typed, A is the one loaded or
    // deleted.
    if (py::len(sel) > 0) return common::to_str(s.listbox.attr("get")(sel[0]));
    std::string typed = entry_name(s);
    // A typed name counts only if such a preset exists, so callers can look the result up without
    // a further check.
    if (!typed.empty() && presets(s).contains(py::str(typed))) return typed;
    return std::nullopt;
}

// Writes the presets (the stored settings stay as another copy may have saved
// them: a preset is no save of the current settings); on failure puts the old
// preset back and tells the user.
bool write_or_revert(PresetState& s, const std::string& name, py::object old) {
    try {
        write_ledger(s.ledger, Carry::Changes);
        return true;
    } catch (py::error_already_set& e) {
        // KeyboardInterrupt and SystemExit are not under Exception, so they pass through instead
        // of being shown as a failed save.
        if (!e.matches(PyExc_Exception)) throw;
        std::string message = common::error_text(e.value());
        // Fetched again rather than passed in, so the undo edits the dict the ledger holds at this
        // moment.
        py::dict p = presets(s);
        // None stands for "there was no such preset before", so undoing means removing the new
        // entry. Otherwise the old value goes back, which covers both an overwrite and a delete.
        if (old.is_none()) {
            if (p.contains(py::str(name))) p.attr("pop")(py::str(name));
        } else {
            p[py::str(name)] = old;
        }
        common::tk::show_error("エラー", "保存に失敗しました: " + message, s.win);
        return false;
    }
}

void on_save(PresetState& s) {
    std::string name = entry_name(s);
    if (name.empty()) {
        common::tk::show_warning("警告", "プリセット名を入力してください", s.win);
        return;
    }
    py::dict p = presets(s);
    py::str key(name);
    // The old value has to be held before the assignment below replaces it, as write_or_revert
    // needs it to undo a failed write.
    py::object old = p.contains(key) ? py::object(p[key]) : py::object(py::none());
    // A new name is saved without a question; an existing one is replaced only after a yes.
    if (!old.is_none() && !common::tk::ask_yes_no("確認", "プリセット「" + name + "」を上書きしますか？", s.win, "no")) return;
    p[key] = snapshot_settings(s.ledger);
    // The list and the status line are touched only after a successful write, so on failure they
    // still match the restored presets.
    if (!write_or_revert(s, name, old)) return;
    fill_list(s, name);
    set_status(s, "「" + name + "」を保存しました");
}

void on_load(PresetState& s) {
    auto name = chosen_name(s);
    if (!name) {
        common::tk::show_warning("警告", "読み込むプリセットを選択してください", s.win);
        return;
    }
    py::object snap = presets(s)[py::str(*name)];
    // Applying the snapshot and refreshing the randomiser's window share one guarded step, so a
    // failure in either one is reported and the settings are not saved.
    if (!common::tk::run_reporting(s.win, "読み込みに失敗しました: ", [&] {
            apply_snapshot(s.ledger, snap);
            py::object app = s.ledger.attr("app");
            py::object shaker = py::getattr(app, "knob_shaker", py::none());
            if (!shaker.is_none()) shaker.attr("refresh_window")();
        }))
        return;
    // The loaded values become the current settings for the next start.
    if (!common::tk::run_reporting(s.win, "保存に失敗しました: ", [&] { s.ledger.attr("save_settings")(); })) return;
    set_status(s, "「" + *name + "」を読み込みました");
}

void on_delete(PresetState& s) {
    auto name = chosen_name(s);
    if (!name) {
        common::tk::show_warning("警告", "削除するプリセットを選択してください", s.win);
        return;
    }
    if (!common::tk::ask_yes_no("確認", "プリセット「" + *name + "」を削除しますか？", s.win, "no")) return;
    py::dict p = presets(s);
    // pop removes the entry and hands it back in one step, which keeps the value at hand for
    // restoring it if the write fails.
    py::object old = p.attr("pop")(py::str(*name));
    if (!write_or_revert(s, *name, old)) return;
    fill_list(s);
    // Clears the deleted name, which on_select may have copied here, so that a click on save does
    // not recreate it by accident.
    s.entry.attr("delete")(0, "end");
    set_status(s, "「" + *name + "」を削除しました");
}

void on_select(PresetState& s) {
    py::tuple sel = py::tuple(s.listbox.attr("curselection")());
    // With nothing selected, the typed name is left alone instead of being wiped.
    if (py::len(sel) == 0) return;
    // Copying the name into the field lets the user pick a preset and then overwrite it with the
    // save button, which reads only this field.
    s.entry.attr("delete")(0, "end");
    s.entry.attr("insert")(0, s.listbox.attr("get")(sel[0]));
}

}  // namespace

// Opens the preset window (one at a time).
void open_settings_window(py::object self) {
    // The slot read here is the one filled at the end of this function; if its window is still
    // open, no second one is built.
    if (common::tk::raise_if_open(py::getattr(self, "_settings_win", py::none()))) return;
    py::module_ tk = common::tk::tkinter();
    auto st = common::tk::open_window<PresetState>({self.attr("app").attr("root"), "プリセット"});
    st->ledger = self;
    py::object win = st->win;

    py::object frame = tk.attr("Frame")(win, "padx"_a = 10, "pady"_a = 10, "name"_a = "body");
    frame.attr("pack")("fill"_a = "both", "expand"_a = true);

    py::object name_row = tk.attr("Frame")(frame, "name"_a = "name_row");
    name_row.attr("pack")("fill"_a = "x");
    tk.attr("Label")(name_row, "text"_a = "プリセット名:").attr("pack")("side"_a = "left");
    st->entry = tk.attr("Entry")(name_row, "width"_a = 24, "name"_a = "name");
    st->entry.attr("pack")("side"_a = "left", "padx"_a = 5, "fill"_a = "x", "expand"_a = true);
    tk.attr("Button")(name_row, "text"_a = "現在の設定を保存", "command"_a = common::tk::handler(st, on_save))
        .attr("pack")("side"_a = "left");

    py::object list_frame = tk.attr("Frame")(frame, "name"_a = "list");
    list_frame.attr("pack")("fill"_a = "both", "expand"_a = true, "pady"_a = py::make_tuple(8, 4));
    py::object scroll = tk.attr("Scrollbar")(list_frame, "orient"_a = "vertical");
    // Without exportselection=false, selecting text in the name field would clear the list's
    // selection, and chosen_name would fall back to the typed text.
    st->listbox = tk.attr("Listbox")(list_frame, "name"_a = "presets", "height"_a = 10, "width"_a = 40, "exportselection"_a = false,
                                     "yscrollcommand"_a = scroll.attr("set"));
    // The link runs both ways: the list moves the scrollbar through yscrollcommand, and the
    // scrollbar moves the list through yview.
    scroll.attr("configure")("command"_a = st->listbox.attr("yview"));
    // Packed before the list because pack hands out space in order, so the scrollbar keeps its
    // width when the window gets narrow.
    scroll.attr("pack")("side"_a = "right", "fill"_a = "y");
    st->listbox.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    st->listbox.attr("bind")("<<ListboxSelect>>", common::tk::handler(st, on_select));

    py::object buttons = tk.attr("Frame")(frame);
    buttons.attr("pack")("fill"_a = "x");
    tk.attr("Button")(buttons, "text"_a = "読み込み", "width"_a = 10, "command"_a = common::tk::handler(st, on_load))
        .attr("pack")("side"_a = "left");
    tk.attr("Button")(buttons, "text"_a = "削除", "width"_a = 10, "command"_a = common::tk::handler(st, on_delete))
        .attr("pack")("side"_a = "left", "padx"_a = 5);
    tk.attr("Button")(buttons, "text"_a = "閉じる", "width"_a = 10, "command"_a = win.attr("destroy"))
        .attr("pack")("side"_a = "right");

    st->status = tk.attr("Label")(frame, "name"_a = "status", "text"_a = "", "anchor"_a = "w", "fg"_a = "#555555");
    st->status.attr("pack")("fill"_a = "x", "pady"_a = py::make_tuple(6, 0));

    // Needs both the ledger and the listbox in place, so it comes after the widgets are built.
    fill_list(*st);
    common::tk::track_in_slot(self, "_settings_win", win);
    common::tk::set_min_size(win);
}
