"""The input box's space marks and the output box's word colours on one long
line, next to Tk's own insertion and layout of the same line.

For one line of about 4,000, 32,000 and 256,000 characters this times
  (a) Tk alone: inserting the line into a plain Text with the options of
      the box and laying out what is in view (update_idletasks),
  (b) the input box: inserting the line, the space highlight refresh
      (update_input_space_highlight) and the layout,
  (c) the output box: one generation (show_babblory, with a stand-in engine
      that returns the line and the positions of its words) and the layout,
and prints (b)/(a) and (c)/(a) for each size (median of several runs). Goal:
the ratios do not grow with the size (the work grows linearly with the
line, as Tk's own does; colouring every word grew with its square).

Then it pastes a line of 1,000,000 characters into the input box and, for
comparison, into a plain Text of the same options, and while Tk lays the line
out in the background measures how late a 50 ms timer fires: how long input
waits. Goal: the main window adds nothing to Tk's own delay.

Starts a virtual screen when no display is set.
Run: make bench   (or: PYTHONPATH=<build>/modules .venv/bin/python bench/bench_long_text.py)
"""
import random
import statistics
import sys
import time
import tkinter

import babblory
import japanese_lines
from report import record
from virtual_screen import fresh_folder, screen

SIZES = (4_000, 32_000, 256_000)
PASTE = 1_000_000
RUNS = 5
PASTE_SECONDS = 8.0
STEPS = [{"output": ""}] + [{"before": "", "after": ""}] * 12 + [{"output": ""}]


def long_line(n):
    """About `n` characters: realistic spoken lines (bench/japanese_lines.py),
    each followed by a space, an ideographic space now and then."""
    rng = random.Random(n)
    parts, total, i = [], 0, 0
    while total < n:
        word = japanese_lines.line(rng) + ("\u3000" if i % 11 == 0 else " ")
        parts.append(word)
        total += len(word)
        i += 1
    return "".join(parts)


class LineEngine:
    """Stands in for the engine: returns `text` and one position per word."""

    def __init__(self, text):
        self.text = text
        self.positions, start = [], 0
        for i, word in enumerate(text.replace("\u3000", " ").split(" ")):
            self.positions.append({"start": start, "length": len(word), "index": i})
            start += len(word) + 1

    def generate_babblory(self, *args):
        return self.text, self.positions, STEPS


class NoSave:
    def save_settings(self):
        pass


def twin(box):
    """A plain Text with the options and the size of `box`, in a window of its own."""
    top = tkinter.Toplevel(box)
    top.geometry(f"{box.winfo_width()}x{box.winfo_height()}")
    options = {k: box.cget(k) for k in ("width", "height", "font", "wrap")}
    plain = tkinter.Text(top, **options)
    plain.pack(fill="both", expand=True)
    return plain


def median_time(root, box, fn, runs=RUNS):
    times = []
    for _ in range(runs):
        box.delete("1.0", "end")
        root.update()
        t0 = time.perf_counter()
        fn()
        root.update_idletasks()
        times.append(time.perf_counter() - t0)
    box.delete("1.0", "end")
    root.update()
    return statistics.median(times)


def timer_delays(root, seconds):
    """Delays of a 50 ms timer re-armed for `seconds`: (max, mean)."""
    delays = []
    end = time.perf_counter() + seconds

    def tick(due):
        now = time.perf_counter()
        delays.append(max(0.0, now - due))
        if now < end:
            root.after(50, tick, time.perf_counter() + 0.05)
        else:
            root.quit()

    root.after(50, tick, time.perf_counter() + 0.05)
    root.mainloop()
    return max(delays), statistics.mean(delays)


def paste_delays(root, box, text):
    root.clipboard_clear()
    root.clipboard_append(text)
    box.focus_force()
    root.update()
    box.event_generate("<<Paste>>")
    delays = timer_delays(root, PASTE_SECONDS)
    box.delete("1.0", "end")          # ends Tk's layout of the line
    root.update()
    return delays


def main():
    with screen(), fresh_folder():
        root = tkinter.Tk()
        root.geometry("800x900")
        app = babblory.BabbloryApp(root)
        app.prefs_ledger = NoSave()
        root.update()
        app.main_canvas.yview_moveto(1.0)       # both boxes in view
        app._input_hide_placeholder()
        root.update()
        plain_in, plain_out = twin(app.input_text), twin(app.babblory)
        root.update()
        assert all(box.winfo_viewable() for box in (app.input_text, app.babblory, plain_in, plain_out))

        print(f"{'chars':>8} {'Tk in (ms)':>11} {'input (ms)':>11} {'ratio':>6}"
              f" {'Tk out (ms)':>12} {'output (ms)':>12} {'ratio':>6}")
        ratios = []
        for n in SIZES:
            line = long_line(n)
            app.text_gen = LineEngine(line)
            base_in = median_time(root, plain_in, lambda: plain_in.insert("1.0", line))
            marks = median_time(root, app.input_text, lambda: (app.input_text.insert("1.0", line),
                                                               app.update_input_space_highlight()))
            base_out = median_time(root, plain_out, lambda: plain_out.insert("1.0", line))
            colours = median_time(root, app.babblory, app.show_babblory)
            ratios.append((marks / base_in, colours / base_out))
            print(f"{len(line):>8} {base_in * 1000:>11.1f} {marks * 1000:>11.1f} {ratios[-1][0]:>6.2f}"
                  f" {base_out * 1000:>12.1f} {colours * 1000:>12.1f} {ratios[-1][1]:>6.2f}")
            record("input highlight / Tk insertion", f"{len(line):,} chars", ratios[-1][0], "no growth with size")
            record("output colouring / Tk insertion", f"{len(line):,} chars", ratios[-1][1], "no growth with size")
        grows = [ratios[-1][k] > 1.5 * ratios[0][k] for k in (0, 1)]
        print(f"goal: ratios that do not grow with the size -> {'NOT met' if any(grows) else 'met'}")

        line = long_line(PASTE)
        tk_max, tk_mean = paste_delays(root, plain_in, line)
        app_max, app_mean = paste_delays(root, app.input_text, line)
        print(f"paste of {len(line):,} characters, timer delay while Tk lays it out"
              f" ({PASTE_SECONDS:.0f} s): plain Text max {tk_max:.2f} s mean {tk_mean:.2f} s,"
              f" input box max {app_max:.2f} s mean {app_mean:.2f} s")
        met = app_mean <= tk_mean * 1.2 + 0.05
        record("1 MB paste: input box delay / plain Text delay", "mean", app_mean / tk_mean if tk_mean else 0.0,
               "about 1 (adds nothing)")
        print(f"goal: the input box adds nothing to Tk's own delay -> {'met' if met else 'NOT met'}")
        root.destroy()
    return 0


if __name__ == "__main__":
    sys.exit(main())
