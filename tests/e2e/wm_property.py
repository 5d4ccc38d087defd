#!/usr/bin/env python3
"""Prints a window's text property of type UTF8_STRING (_NET_WM_NAME, _NET_WM_ICON_NAME) as the
window manager reads it; fails when the property is missing, of another type or not valid UTF-8."""
import ctypes
import sys


def main():
    window, name = int(sys.argv[1], 0), sys.argv[2].encode()
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    utf8 = x11.XInternAtom(display, b"UTF8_STRING", 0)
    actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    status = x11.XGetWindowProperty(display, window, x11.XInternAtom(display, name, 0), 0, 4096, 0, utf8,
                                    ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(count),
                                    ctypes.byref(after), ctypes.byref(data))
    if status != 0 or actual_type.value != utf8 or actual_format.value != 8 or not data:
        sys.exit(f"{sys.argv[2]} is not set as UTF8_STRING")
    raw = ctypes.string_at(data, count.value)
    x11.XFree(data)
    x11.XCloseDisplay(display)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        sys.exit(f"{sys.argv[2]} is not valid UTF-8: {raw!r}")
    sys.stdout.buffer.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
