"""Helpers for the randomiser tests: the main window's settings read by
configuration key, a stand-in settings store, and a configuration with only
some entries enabled."""
from fakes import FakePrefs
from knob_shaker import SETTINGS_META, get_default_config

META = {d["key"]: d for d in SETTINGS_META}
RANGES = {d["key_min"]: d for d in SETTINGS_META if d["type"] == "int_pair"}
RANGES.update({d["key_max"]: d for d in SETTINGS_META if d["type"] == "int_pair"})
SYMBOL_KEYS = ("nakawari_kigou_char", "separator", "repeat_separator", "vowel_replace_char")
# Entry fields whose attribute is not the key itself.
ATTRIBUTES = {"separator": "separator_text"}
# The configuration keys in SETTINGS_META order (the two ends for a range).
CONFIG_KEYS = list(get_default_config())


def attribute(key):
    """The main window's attribute holding the setting of a configuration key."""
    if key in ATTRIBUTES:
        return ATTRIBUTES[key]
    if key in RANGES or key in SYMBOL_KEYS:
        return key
    kind = META[key]["type"]
    return key + "_var" if kind in ("bool", "choice") else key


def read(app, key):
    value = getattr(app, attribute(key)).get()
    return int(value) if key in RANGES else value


def snapshot(app):
    """Every randomised setting of the main window, plus the three the
    randomiser never touches."""
    out = {key: read(app, key) for key in CONFIG_KEYS}
    for name in ("vowel_skip_tsu_var", "insert_trailing_space_var", "input_mode_var"):
        out[name] = getattr(app, name).get()
    return out


def only(**entries):
    """The default configuration with every entry disabled but the given ones
    (each a dict of fields; enabled unless it says otherwise)."""
    config = get_default_config()
    for entry in config.values():
        entry["enabled"] = False
    for key, fields in entries.items():
        config[key] = {**config.get(key, {}), "enabled": True, **fields}
    return config


def main_window(root):
    """The real main window with a stand-in settings store (FakePrefs), also
    the randomiser's."""
    import babblory

    app = babblory.BabbloryApp(root)
    app.prefs_ledger = FakePrefs()
    app.knob_shaker.set_prefs_ledger(app.prefs_ledger)
    return app


def named(root, name):
    """The one widget below `root` whose Tk name is `name`."""
    from tk_support import widgets

    found = [w for w in widgets(root) if w.winfo_name() == name]
    assert len(found) == 1, f"{len(found)} widgets named {name!r}"
    return found[0]


class RandWindow:
    """The randomiser window opened from the main window's button, with its
    widget records and its actions."""

    def __init__(self, app):
        from tk_support import button

        button(app.root, "ランダマイザー").invoke()
        self.app, self.shaker = app, app.knob_shaker
        self.win = self.shaker._win
        self.rec = self.shaker._widget_vars
        self.win.update_idletasks()
        self.status = named(self.win, "status")
        self.enable_prob = named(self.win, "enable_prob")
        self.variation = named(self.win, "variation")
        self.symbol_fixed = named(self.win, "symbol_fixed")

    def press(self, text):
        from tk_support import button

        button(self.win, text).invoke()

    def shake(self, button_text, enable, variation):
        self.enable_prob.set(f"{enable}%")
        self.variation.set(f"{variation}%")
        self.press(button_text)

    def close(self):
        self.win.tk.call(self.win.protocol("WM_DELETE_WINDOW"))

    def state(self):
        """Every control's state, by setting key."""
        out = {}
        for key, r in self.rec.items():
            s = [r["enabled"].get()]
            if "slider" in r:
                sl = r["slider"]
                s += [sl.get_min(), sl.get_max(), sl.get_lo_limit(), sl.get_hi_limit(), sl._disabled]
            if "choice_vars" in r:
                s += [(v, var.get()) for v, var in r["choice_vars"].items()]
                s += [(cb.cget("state"), cb.cget("fg")) for cb in r["_secondary_cbs"]]
            if "_main_cb" in r:
                s.append(r["_main_cb"].cget("fg"))
            out[key] = s
        return out
