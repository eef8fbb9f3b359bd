"""A virtual screen with a real Japanese input method, for the input-method
tests and the start-up benchmark: Xvfb at 1366x768, openbox, a Japanese
keyboard (jp106, which has the Zenkaku_Hankaku key), and an XIM server with
Anthy: uim-xim, or fcitx5 with its on/off state shared by every window (as a
user may set it up). Programs started on it get `screen.env` (DISPLAY,
XMODIFIERS and a Japanese locale)."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

INSTALL = ("apt-get install uim uim-xim uim-anthy fcitx5 fcitx5-anthy xvfb openbox x11-xkb-utils x11-utils "
           "xdotool locales, and enable ja_JP.UTF-8 in /etc/locale.gen, then run locale-gen "
           "(scripts/setup.sh does all of it)")

UIM_CONFIG = "(define default-im-name 'anthy-utf8)\n(define enable-im-switch #f)\n"

# Zenkaku_Hankaku turns the input method on and off; Muhenkan only off, so a
# test can leave the shared state off whatever it did.
FCITX_CONFIG = """[Hotkey]
EnumerateWithTriggerKeys=True

[Hotkey/TriggerKeys]
0=Zenkaku_Hankaku

[Hotkey/DeactivateKeys]
0=Muhenkan

[Behavior]
ShareInputState=All
"""

FCITX_PROFILE = """[Groups/0]
Name=Default
Default Layout=jp
DefaultIM=anthy

[Groups/0/Items/0]
Name=keyboard-jp
Layout=

[Groups/0/Items/1]
Name=anthy
Layout=

[GroupOrder]
0=Default
"""

# A bare Tk entry that prints its text whenever it changes.
WARM_UP = """
import sys, tkinter
root = tkinter.Tk()
text = tkinter.StringVar(root)
text.trace_add("write", lambda *_: print(text.get(), flush=True))
entry = tkinter.Entry(root, textvariable=text)
entry.pack()
entry.focus_set()
root.tk.createfilehandler(sys.stdin, tkinter.READABLE, lambda *_: sys.stdin.readline() or root.destroy())
def shown(waited=0):
    # Shown and given the focus by the window manager; taken after 5 s
    # without it (a loaded machine).
    if root.winfo_viewable() and root.focus_get() is entry:
        root.after(100, lambda: print("ready", flush=True))
        return
    if waited == 250:
        entry.focus_force()
    root.after(20, lambda: shown(waited + 1))
root.after_idle(shown)
root.mainloop()
"""


class Probe:
    """A bare Tk entry (WARM_UP) on the screen, its text read as it changes."""

    def __init__(self, env):
        self.proc = subprocess.Popen([sys.executable, "-c", WARM_UP], env=env, text=True, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = []
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.proc.stdout), daemon=True)
        self.reader.start()
        if not self.shows(lambda text: text == "ready", 60):
            self.close()
            raise RuntimeError("a bare Tk window did not start on the input-method screen")

    def shows(self, check, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.lines and check(self.lines[-1].rstrip("\n")):
                return True
            time.sleep(0.05)
        return False

    def close(self):
        # Closed as an application closes (stdin ends), not killed.
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


SERVERS = {"uim": ("uim-xim", "@im=uim"), "fcitx5": ("fcitx5", "@im=fcitx")}


class MissingInputMethod(RuntimeError):
    pass


def japanese_locale_present():
    out = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    return "ja_jp.utf8" in out.split()


def missing_parts(kind):
    tools = ["Xvfb", "openbox", "setxkbmap", "xdotool", "xprop", SERVERS[kind][0]]
    missing = [t for t in tools if shutil.which(t) is None]
    if kind == "uim" and not os.path.exists("/usr/share/uim/anthy-utf8.scm"):
        missing.append("uim-anthy")
    if kind == "fcitx5" and not any(os.path.exists(os.path.join(d, "fcitx5", "anthy.so"))
                                    for d in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib")):
        missing.append("fcitx5-anthy")
    if not japanese_locale_present():
        missing.append("the ja_JP.UTF-8 locale")
    return missing


def wait_until(check, limit, what):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.05)
    raise RuntimeError(f"timed out waiting for {what}")


class InputMethodScreen:
    """Start with `with InputMethodScreen("uim") as screen:`."""

    def __init__(self, kind="uim"):
        self.kind = kind
        self.procs = []
        self.home = None
        self.display = None
        self.env = None

    def __enter__(self):
        missing = missing_parts(self.kind)
        if missing:
            raise MissingInputMethod(f"no {self.kind} input method to type through: missing {', '.join(missing)}. "
                                     f"Install it: {INSTALL}")
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def _spawn(self, args, env=None):
        # A session of its own: the helpers it starts (uim's helper server)
        # go with it.
        proc = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(proc)
        return proc

    def _start(self):
        self.home = tempfile.mkdtemp(prefix="im-home-")
        read_fd, write_fd = os.pipe()
        self.procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1366x768x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        server, modifier = SERVERS[self.kind]
        base = dict(os.environ, DISPLAY=self.display)
        base.pop("XMODIFIERS", None)
        self._spawn(["openbox"], env=dict(base, HOME=self.home))
        subprocess.run(["setxkbmap", "-model", "jp106", "-layout", "jp"], env=base, check=True)
        # The servers read their settings from a home of their own.
        im_env = dict(base, HOME=self.home, LC_ALL="ja_JP.UTF-8", LANG="ja_JP.UTF-8")
        if self.kind == "uim":
            with open(os.path.join(self.home, ".uim"), "w") as f:
                f.write(UIM_CONFIG)
            self._spawn(["uim-xim", "--engine=anthy-utf8"], env=im_env)
        else:
            config = os.path.join(self.home, ".config", "fcitx5")
            os.makedirs(config)
            with open(os.path.join(config, "config"), "w") as f:
                f.write(FCITX_CONFIG)
            with open(os.path.join(config, "profile"), "w") as f:
                f.write(FCITX_PROFILE)
            self._spawn(["fcitx5", "--disable=all", "--enable=xcb,xim,anthy,keyboard"], env=im_env)
        # The server is there once it has put its name on the root window.
        name = modifier.split("=", 1)[1]

        def registered():
            out = subprocess.run(["xprop", "-root", "XIM_SERVERS"], env=base, capture_output=True, text=True)
            return f"@server={name}" in out.stdout

        wait_until(registered, 20, f"the {server} input method server")
        self.env = dict(base, XMODIFIERS=modifier, LANG="ja_JP.UTF-8", LC_ALL="ja_JP.UTF-8")
        self._warm_up()
        self._warm_up()

    def _warm_up(self):
        """Types into a bare Tk entry until the input method answers: its
        engine loads at its first use, as it has long done by the time a user
        starts the application. Fails when it never does (a broken set-up).
        Leaves the input method off, as every test expects to find it (fcitx5
        shares one on/off state between all windows)."""
        probe = Probe(self.env)
        try:
            # Each round turns the input method over once: within two rounds
            # one types with it on, whatever a key lost at the start did.
            end = time.monotonic() + 30
            while not probe.shows(lambda text: "あ" in text, 1.0):
                if time.monotonic() > end:
                    raise RuntimeError(f"the {self.kind} input method never turned a key into kana")
                self.keys("Zenkaku_Hankaku", "a", "Return")
            self.keys("Muhenkan" if self.kind == "fcitx5" else "Zenkaku_Hankaku", "b")
            if not probe.shows(lambda text: text.endswith("b"), 5.0):
                raise RuntimeError(f"the {self.kind} input method did not turn off")
        finally:
            probe.close()

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def keys(self, *keys, delay_ms=30):
        """Types the keys (keysyms) 30 ms apart, as a quick typist does."""
        self.xdotool("key", "--delay", delay_ms, *keys)

    def act(self, *steps):
        """One run of input with no gap shorter than a quick typist's 30 ms:
        each step is a tuple of keysyms, ("pause", seconds), ("move", x, y)
        or ("click", x, y)."""
        chain = []
        for step in steps:
            if step[0] == "pause":
                chain += ["sleep", str(step[1])]
            elif step[0] in ("move", "click"):
                chain += ["mousemove", str(step[1]), str(step[2])]
                if step[0] == "click":
                    chain += ["click", "1"]
            else:
                chain += ["key", "--delay", "30", *step]
            chain += ["sleep", "0.03"]
        self.xdotool(*chain)

    def stop(self):
        for proc in reversed(self.procs):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except (ProcessLookupError, PermissionError):
                pass
        for proc in reversed(self.procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        self.procs = []
        if self.home:
            shutil.rmtree(self.home, ignore_errors=True)
            self.home = None
