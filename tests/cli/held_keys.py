"""Prints the name of each key the X server holds down, one a line; nothing when none is."""
from Xlib import XK, display


def main():
    screen = display.Display()
    names = {}
    for name in dir(XK):
        if name.startswith("XK_"):
            names.setdefault(getattr(XK, name), name[3:])
    keymap = screen.query_keymap()
    for byte_index, byte in enumerate(keymap):
        for bit in range(8):
            if byte & (1 << bit):
                code = byte_index * 8 + bit
                sym = screen.keycode_to_keysym(code, 0)
                print(names.get(sym, "keycode %d" % code))


if __name__ == "__main__":
    main()
