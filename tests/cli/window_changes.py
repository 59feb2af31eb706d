"""Writes one line each time the X window given (its id) changes: drawn again (the X server's damage
extension reports it, whatever the program's speed or the machine's load), mapped, unmapped, moved or
resized; "ready" first, once it watches. Ends when the window or the display goes away.

Used by launcher_harness.sh: a wait after an input first sees the launcher's window change, then waits
for it to stay unchanged."""
import sys

from Xlib import X, display, error
from Xlib.ext import damage


def main():
    screen = display.Display()
    if not screen.has_extension("DAMAGE"):
        sys.exit("window_changes: the X server has no DAMAGE extension")
    screen.damage_query_version()
    window = screen.create_resource_object("window", int(sys.argv[1], 0))
    window.change_attributes(event_mask=X.StructureNotifyMask)
    # one notice whenever the damage goes from empty to not empty; each is answered by emptying it again
    watched = window.damage_create(damage.DamageReportNonEmpty)
    screen.sync()
    print("ready", flush=True)
    notify = screen.extension_event.DamageNotify
    while True:
        event = screen.next_event()
        if event.type == notify:
            screen.damage_subtract(watched)
            print("drawn", flush=True)
        elif event.type in (X.MapNotify, X.UnmapNotify, X.ConfigureNotify):
            print("window", flush=True)
        elif event.type == X.DestroyNotify:
            return


if __name__ == "__main__":
    try:
        main()
    except (error.ConnectionClosedError, error.XError, BrokenPipeError):
        pass
