#!/usr/bin/python3
# Asks the X window given by its id (decimal or 0x hex) to close, as a window manager does
# when its close button is pressed: a WM_DELETE_WINDOW client message of the
# WM_PROTOCOLS type. Under Xvfb there is no window manager to send it.
# Given the program's process id as well, it waits for the program to end and asks again
# when it has not ended 10 s later, at most three times, as a user presses the button
# again: under heavy load a program at times never saw the first request (no client message
# reached its event log).
import os
import sys
import time

from Xlib import X, display
from Xlib.protocol import event
from Xlib.support import unix_connect

# The server's abstract socket first, as libxcb connects: a socket file of the display's
# name may belong to another server (see own-display.sh).
_unix_socket = unix_connect._get_unix_socket


def _abstract_first(address):
    if not address.startswith("\0"):
        try:
            return _unix_socket("\0" + address)
        except OSError:
            pass
    return _unix_socket(address)


unix_connect._get_unix_socket = _abstract_first


def ended(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            # The state follows the command's closing parenthesis; a zombie has ended.
            return stat.read().rpartition(")")[2].split()[0] in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return True


def ask(screen, window):
    protocols = screen.intern_atom("WM_PROTOCOLS")
    delete = screen.intern_atom("WM_DELETE_WINDOW")
    if delete not in (window.get_wm_protocols() or []):
        sys.exit("the window takes no close request")
    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    screen.flush()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: close-window.py WINDOW [PID]")
    screen = display.Display()
    window = screen.create_resource_object("window", int(sys.argv[1], 0))
    if len(sys.argv) == 2:
        ask(screen, window)
        return
    pid = int(sys.argv[2])
    for _ in range(3):
        if ended(pid):
            return
        ask(screen, window)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if ended(pid):
                return
            time.sleep(0.2)
        print("the program had not ended 10 s after a close request; asking again", file=sys.stderr)


main()
