#!/usr/bin/env python3
"""Puts links to an outside folder in the way of an install's sub-folders, in a loop, as a hostile
user of the same machine would, until a stop file appears (or the outside folder is gone, or 60 s
have passed).

  swap_links.py exchange FOLDER OUTSIDE STOP   each sub-folder the install made is exchanged with a
      link in one step (renameat2's RENAME_EXCHANGE) and back after a moment, so that the name is
      always there, a folder or a link, and the install is not simply stopped by a missing folder:
      an install that checks a folder and then opens it again by its path writes outside
  swap_links.py plant FOLDER OUTSIDE STOP      a link is made and removed at once, over and over, at
      each sub-folder name not made yet: an install that takes a folder it was told it made just
      now for its own writes outside when the link came between the look-up and the making

Names: D00 to D29. Prints what it did, for the test's log."""
import ctypes
import os
import sys
import time

AT_FDCWD, RENAME_EXCHANGE = -100, 2
NAMES = ["D%02d" % d for d in range(30)]


def main():
    mode, folder, outside, stop = sys.argv[1:5]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]

    def exchange(a, b):
        return libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE) == 0

    os.chdir(folder)
    end = time.monotonic() + 60
    done = 0
    while not os.path.exists(stop) and os.path.isdir(outside) and time.monotonic() < end:
        before = done
        for name in NAMES:
            try:
                if mode == "exchange":
                    if os.path.isdir(name) and not os.path.islink(name):
                        link = name + ".link"
                        os.symlink(outside, link)
                        if exchange(name, link):
                            done += 1
                            time.sleep(0.005)
                            exchange(name, link)
                        os.unlink(link)
                elif not os.path.lexists(name):
                    os.symlink(outside, name)
                    done += 1
                    os.unlink(name)
            except OSError:
                pass
        if mode == "exchange" and done == before:
            time.sleep(0.001)  # nothing there to exchange yet
    print("%s: %d links put in the way" % (mode, done))


if __name__ == "__main__":
    main()
