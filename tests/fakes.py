"""Stand-ins shared by the tests: the settings store (`prefs_ledger`) as the
windows use it, one line library entry, and the library's text as the
writer writes it."""
import json
import re


class FakePrefs:
    """Stands in for the settings store.

    get_window_geometry records (name, default) in `asked` and answers with
    `geometry`: a geometry text for every window, a dict of them by window
    name, or None; the default where it gives none.
    save_window_size records the window's name in `sizes`, (name, window
    path) in `size_windows` and (name, geometry at that moment) in
    `size_geometries`; with `fail_size` set it raises OSError instead.
    save_settings counts in `saves` (with `fail_save` set it raises OSError
    instead); write_pending_save counts in `pending_writes`.
    With `real` given, every other attribute is the real store's."""

    def __init__(self, geometry=None, fail_size=False, fail_save=False, real=None):
        self.geometry = geometry
        self.fail_size = fail_size
        self.fail_save = fail_save
        self.real = real
        self.asked = []
        self.sizes = []
        self.size_windows = []
        self.size_geometries = []
        self.saves = 0
        self.pending_writes = 0

    def get_window_geometry(self, name, default):
        self.asked.append((name, default))
        answer = self.geometry.get(name) if isinstance(self.geometry, dict) else self.geometry
        return answer or default

    def save_window_size(self, name, window):
        if self.fail_size:
            raise OSError("disk full")
        self.sizes.append(name)
        self.size_windows.append((name, str(window)))
        self.size_geometries.append((name, window.geometry()))

    def save_settings(self, *, wait=True):
        if self.fail_save:
            raise OSError("disk full")
        self.saves += 1

    def write_pending_save(self):
        self.pending_writes += 1

    def __getattr__(self, name):
        real = self.__dict__.get("real")
        if real is None:
            raise AttributeError(name)
        return getattr(real, name)


def entry(text, star=3, initial=None, vowel=None, last_vowel="", **extra):
    """A line library entry in the key order the engine writes; `extra` keys
    follow."""
    return {"text": text, "initial": initial, "vowel": vowel, "last_vowel": last_vowel, "star": star, **extra}


def library_form(data):
    """The text the library writer writes for `data`: json.dumps(data,
    ensure_ascii=False, indent=2), each lone surrogate (which UTF-8 cannot
    carry) as the escape ensure_ascii gives it ("\\ud800")."""
    text = json.dumps(data, ensure_ascii=False, indent=2)
    return re.sub("[\ud800-\udfff]", lambda m: "\\u%04x" % ord(m.group()), text)
