"""Prints the name of each key and mouse button the X server holds down, one a line; nothing when none
is. Used by launcher_harness.sh: a key or button left down after a script's input repeats into the
launcher (or drags) for as long as the server runs."""
from Xlib import X, XK, display

BUTTONS = ((X.Button1Mask, "mouse button 1"), (X.Button2Mask, "mouse button 2"),
           (X.Button3Mask, "mouse button 3"), (X.Button4Mask, "mouse button 4"),
           (X.Button5Mask, "mouse button 5"))


def main():
    screen = display.Display()
    names = {}
    for name in dir(XK):
        if name.startswith("XK_"):
            names.setdefault(getattr(XK, name), name[3:])
    for byte_index, byte in enumerate(screen.query_keymap()):
        for bit in range(8):
            if byte & (1 << bit):
                code = byte_index * 8 + bit
                print(names.get(screen.keycode_to_keysym(code, 0), "keycode %d" % code))
    mask = screen.screen().root.query_pointer().mask
    for button, name in BUTTONS:
        if mask & button:
            print(name)


if __name__ == "__main__":
    main()
