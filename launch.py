"""Starts the application: creates the Tk root and the main window."""
import os
import sys


def main():
    os.makedirs("userfile", exist_ok=True)
    import tkinter

    try:
        root = tkinter.Tk()
    except tkinter.TclError as exc:
        print(f"画面に接続できません（DISPLAY が設定されていません）: {exc}", file=sys.stderr)
        return 1
    try:
        import babblory
    except ImportError:
        root.destroy()
        print("メインウィンドウはまだ組み込まれていません（モジュールはビルド済みです）。")
        return 0
    babblory.BabbloryApp(root)
    root.mainloop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
