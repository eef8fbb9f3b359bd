import tkinter


def test_tk_root_can_be_created_and_destroyed():
    root = tkinter.Tk()
    root.update_idletasks()
    assert root.winfo_exists()
    root.destroy()
