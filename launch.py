"""Starts the application: creates the Tk root and the main window."""
import os
import sys
import traceback


def main():
    os.makedirs("userfile", exist_ok=True)
    import tkinter

    try:
        root = tkinter.Tk()
    except tkinter.TclError as exc:
        print(f"画面に接続できません（DISPLAY が設定されていません）: {exc}", file=sys.stderr)
        return 1
    import babblory

    try:
        babblory.BabbloryApp(root)
    except Exception as exc:
        traceback.print_exc()
        from tkinter import messagebox

        messagebox.showerror("エラー", f"起動に失敗しました: {exc}")
        root.destroy()
        return 1
    root.mainloop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
