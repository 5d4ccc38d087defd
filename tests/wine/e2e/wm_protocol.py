#!/usr/bin/env python3
"""Sends a window one of the window manager's protocol messages, as a window manager does:
WM_DELETE_WINDOW when the user clicks the close box, WM_TAKE_FOCUS when the user activates the
window. Wine's windows take the keyboard focus only through the latter when no window manager runs.

    wm_protocol.py WINDOW WM_DELETE_WINDOW|WM_TAKE_FOCUS
"""
import ctypes
import sys

CLIENT_MESSAGE = 33


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("WM_DELETE_WINDOW", "WM_TAKE_FOCUS"):
        sys.exit("usage: wm_protocol.py WINDOW WM_DELETE_WINDOW|WM_TAKE_FOCUS")
    window = int(sys.argv[1], 0)
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, sys.argv[2].encode(), 0)
    event.xclient.data[1] = 0  # CurrentTime
    if sys.argv[2] == "WM_TAKE_FOCUS":
        # A window manager gives the X focus along with the message (RevertToParent).
        x11.XSetInputFocus(display, window, 2, 0)
    if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
        sys.exit("the message could not be sent")
    x11.XCloseDisplay(display)  # flushes the requests


if __name__ == "__main__":
    main()
