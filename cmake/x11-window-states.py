#!/usr/bin/python3
# The one duty of a window manager that Wine's x11 driver waits for, on a virtual display that has
# none (cmake/xvfb.sh starts it beside Xvfb): the ICCCM WM_STATE of each top-level window, Normal
# once it is mapped and gone once it is withdrawn. Wine hides a window it manages only after its
# WM_STATE left Withdrawn, and gives up after 2 s; with no one to set it, every hide of a window
# took 2 s. Nothing else is done: no window is framed, moved, raised or focused, so what runs on
# the display sees what it saw without a window manager.
#   x11-window-states.py    (on $DISPLAY; prints "ready" once it watches; ends with the display)
import sys

from Xlib import X, display, error

NORMAL_STATE = 1


def main():
    d = display.Display()
    # A window that went before its state was written answers with an error: nothing to do then.
    d.set_error_handler(lambda err, request: None)
    root = d.screen().root
    wm_state = d.intern_atom("WM_STATE")
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    d.sync()
    print("ready", flush=True)
    while True:
        try:
            event = d.next_event()
        except (error.ConnectionClosedError, OSError):
            return 0
        if event.type == X.MapNotify and not event.override:
            event.window.change_property(wm_state, wm_state, 32, [NORMAL_STATE, X.NONE])
        elif event.type == X.UnmapNotify:
            event.window.delete_property(wm_state)
        else:
            continue
        d.flush()


if __name__ == "__main__":
    sys.exit(main())
