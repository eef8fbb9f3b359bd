"""Child process of the crash test (tests/test_reliability_crash.py).

Builds the real main window in the given working directory and, round after
round, saves the user files through every writer the application has, the
way a user would: the list window's delete of the picked lines, the
add-lines window's save path with its confirmation dialog (a line and a
similar twin), a star in the list window, the list window's edit dialog, a
re-rating in the line button window, the bulk replacement window, the
similarity review window's skip list (the check finds the line and its
twin; "維持（スキップ）" keeps them), the settings store and the replacement
rules window. It touches only scratch lines it added itself: their text
starts with "わ" (the only lines of that kana row) and carries a marker "甲"
or "乙" that no other line has; a round starts by deleting those that
earlier rounds, or a killed child, left.

Protocol with the parent, on the file descriptor given by --progress-fd:
"w" once the windows are open; the child then waits for one byte on its
standard input (so that the parent can start it while another child still
writes), reloads its list, sends "g" and starts writing, with one letter per
completed write (the writer's code, see WRITERS). After --rounds full rounds
(0: no end) it prints the time of its first round (from the start signal)
and its mean round time on stdout and exits 0. Anything unexpected (an
error box, a missing row) ends it with status 3 and a line on stderr.

    python reliability_crash_child.py WORKDIR --run N --progress-fd FD [--rounds K]
"""
import argparse
import os
import sys
import time
import tkinter

# The test helpers (message box recorder, modal dialog driver, window drivers).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# The window drivers of the tests import pytest for their fixture decorators
# only; a bare stand-in spares every child start the import of pytest.
if "pytest" not in sys.modules:
    import types

    sys.modules["pytest"] = types.SimpleNamespace(fixture=lambda *a, **k: a[0] if a and callable(a[0]) else (lambda f: f))

from line_keys_support import KeysWindow  # noqa: E402
from list_window_support import ListWindow  # noqa: E402
from check_support import Review, review_windows, wait_for_grouping  # noqa: E402
from reliability_support import Patch, new_window, watch_callbacks  # noqa: E402
from tk_support import Boxes, ModalDriver, button  # noqa: E402

WRITERS = {
    "A": "add-lines window",
    "S": "list window star",
    "E": "list window edit dialog",
    "K": "line button window re-rating",
    "B": "bulk replacement",
    "C": "similarity review window's skip list",
    "D": "list window delete",
    "P": "settings",
    "T": "replacement rules",
}
SCRATCH = "わ"


def is_scratch(text):
    return text.startswith(SCRATCH) and ("甲" in text or "乙" in text)


def base36(n):
    digits = ""
    while True:
        n, d = divmod(n, 36)
        digits = "0123456789abcdefghijklmnopqrstuvwxyz"[d] + digits
        if n == 0:
            return digits


def fail(message):
    print(f"crash child: {message}", file=sys.stderr, flush=True)
    os._exit(3)


class Child:
    def __init__(self, run, progress_fd):
        import babblory

        self.run, self.fd = run, progress_fd
        self.patch = Patch()
        self.boxes = Boxes(self.patch)
        self.modal = ModalDriver(self.patch)
        self.root = tkinter.Tk()
        self.app = babblory.BabbloryApp(self.root)
        self.root.withdraw()                    # laying out the main window would only slow the start
        watch_callbacks(self.app)
        self.app.open_replacements_window()
        self.lw = ListWindow(self.app.lore_shelf)
        self.lw.press("わ行")                  # scratch lines only
        for low in ("☆0", "☆1", "☆2"):          # every rating shown
            self.lw.press(low)
        self.add_win = self.opened_from_list("セリフ追加ウィンドウを開く")
        self.bulk_win = self.opened_from_list("全件置換")
        self.check_boxes()

    def opened_from_list(self, text):
        """Opens a window through the list window's button, so that it
        reloads the list after its writes."""
        return new_window(self.root, lambda: self.lw.press(text))

    def reload_list(self):
        """The list as the file is now (another child may have written it
        since this one opened its windows): a rating filter off and on."""
        self.lw.press("☆0")
        self.lw.press("☆0")

    def done(self, code):
        os.write(self.fd, code.encode())

    def check_boxes(self, allowed=()):
        bad = [b for b in self.boxes if b[0] in ("showerror", "showwarning") or (b[0] == "showinfo" and b[1] not in allowed)]
        if bad:
            fail(f"unexpected message box {bad}")
        self.boxes.clear()

    # ---- the writers ---------------------------------------------------------------

    def add(self, *texts):
        box = self.add_win.nametowidget("input.text")
        box.delete("1.0", "end")
        box.insert("1.0", "\n".join(texts))
        self.modal.then(lambda dialog: button(dialog, "はい").invoke())
        button(self.add_win, "保存").invoke()
        if self.modal.pending:
            fail(f"no confirmation dialog for {texts!r}")
        self.lw.settle()
        self.check_boxes()

    def index_of(self, text):
        (idx,) = [i for i, shown in self.shown().items() if shown == text]
        return idx

    def star(self, text, k):
        self.lw.star(self.index_of(text), k)
        self.check_boxes()

    def edit(self, text, new_text):
        self.lw.edit_mode.invoke()
        self.lw.click(self.index_of(text))
        opened = [w.title() for w in self.lw.win.winfo_children() if isinstance(w, tkinter.Toplevel)]
        if opened != ["単語を編集"]:
            fail(f"edit dialogs {opened} for {text!r} among {self.lw.texts()}, hint {self.lw.hint()!r}")
        dialog = self.lw.dialog()
        dialog.set(text=new_text)
        dialog.save()
        if dialog.is_open():
            fail(f"the edit dialog of {text!r} stayed open")
        self.lw.edit_mode.invoke()
        self.lw.settle()
        self.check_boxes()

    def rerate(self, text):
        keys = KeysWindow(self.app)
        keys.filter_button("わ").invoke()
        keys.update()
        found = [b for b in keys.line_buttons() if b.cget("text") == text]
        if len(found) != 1:
            fail(f"line buttons {keys.sections()} for {text!r}")
        keys.right_click(found[0])                   # ☆0
        keys.close()
        self.check_boxes()

    def bulk(self, source, target):
        for name, value in (("source", source), ("replacement", target)):
            field = self.bulk_win.nametowidget(f"custom.row0.{name}")
            field.delete(0, "end")
            field.insert(0, value)
        self.modal.then(lambda dialog: button(dialog, "OK").invoke())
        button(self.bulk_win, "確認").invoke()
        self.lw.settle()
        self.check_boxes(allowed=("完了",))

    def skip_group(self, group):
        """Runs the similarity check from the list window and keeps the one
        group it finds, `group`, with "維持（スキップ）"."""
        self.boxes.answers[:] = [False]         # the groups kept before stay
        self.modal.then(lambda dialog: button(dialog, "実行").invoke())
        self.lw.press("全件類似チェック")
        wait_for_grouping(self.app)
        self.boxes.answers.clear()
        (win,) = review_windows(self.root)
        review = Review(win)
        if sorted(review.texts()) != sorted(group):
            fail(f"the check found {review.texts()}, not {group}")
        review.skip()
        if review.open:
            fail("more than one group")
        self.check_boxes(allowed=("完了",))      # the end of the walk

    def shown(self):
        """View index -> text of every row the list shows (all of them fit),
        once the window has built them."""
        count = int(self.lw.count_text().split()[1])
        deadline = time.monotonic() + 5
        while len(self.lw.rows()) < count:
            if time.monotonic() > deadline:
                fail(f"{len(self.lw.rows())} rows built of {count}")
            time.sleep(0.01)
            self.lw.settle()
        return {i: w.nametowidget("word").cget("text") for i, w in self.lw.rows().items()}

    def delete_scratch(self):
        # Bare strings are listed whatever the filters: pick scratch lines only.
        shown = self.shown()
        picks = [i for i, text in shown.items() if is_scratch(text)]
        if not picks:
            return False
        self.lw.delete_mode.invoke()
        for i in picks:
            self.lw.click(i)
        self.lw.delete_button.invoke()
        self.lw.delete_mode.invoke()
        self.lw.settle()
        self.check_boxes()
        if any(is_scratch(text) for text in self.shown().values()):
            fail(f"scratch lines left after a delete: {self.lw.texts()}")
        return True

    # ---- one round -----------------------------------------------------------------

    def round(self, i):
        """One round: the scratch lines of earlier rounds (or of a killed
        child) are deleted, then a new one goes through every writer."""
        if self.delete_scratch():
            self.done("D")
        n = self.run * 100 + i
        text = f"{SCRATCH}{base36(n)}甲"           # short: line buttons cut long labels
        twin = text + "ねよ"                       # similar to the text once edited
        self.add(text, twin)
        self.done("A")
        self.star(text, 1 + n % 5)
        self.done("S")
        self.edit(text, text + "ね")
        text += "ね"
        self.done("E")
        self.rerate(text)
        self.done("K")
        self.bulk("甲", "乙")
        self.done("B")
        self.skip_group([text.replace("甲", "乙"), twin.replace("甲", "乙")])
        self.done("C")
        self.app.prefs_ledger.save_settings()
        self.done("P")
        self.app._replacement_save_func()
        self.done("T")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workdir")
    parser.add_argument("--run", type=int, required=True)
    parser.add_argument("--progress-fd", type=int, required=True)
    parser.add_argument("--rounds", type=int, default=0)
    args = parser.parse_args()
    os.chdir(args.workdir)
    child = Child(args.run, args.progress_fd)
    child.done("w")
    if not sys.stdin.buffer.read(1):
        return 0                               # the parent went away
    child.reload_list()
    child.done("g")
    started = time.perf_counter()
    times = []
    while args.rounds == 0 or len(times) < args.rounds:
        if len(times) >= 100:
            fail("more rounds than scratch numbers")
        child.round(len(times))
        times.append(time.perf_counter() - started)
    print(f"{times[0]:.4f} {times[-1] / len(times):.4f}", flush=True)
    child.root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
