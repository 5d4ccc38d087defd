/*
 * Uses Xlib directly on the connection that FLTK shares. OpenDisplay makes that connection and
 * hands it over, and the other two functions read it back as fl_display. Both also need the
 * window's X id, which exists only once the window has been shown; without it they return and
 * change nothing.
 */
#include "platform/fltk/X11Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <cstdlib>

namespace x11 {

bool OpenDisplay(std::string& whyNot) {
  const char* name = getenv("DISPLAY");
  if (!name || !*name) {
    whyNot = "cannot open a window: no display (DISPLAY is not set)";
    return false;
  }
  // Opened by hand because FLTK's own fl_open_display() ends the program when there is no display;
  // here a null becomes a reason for the caller.
  Display* display = XOpenDisplay(name);
  if (!display) {
    whyNot = std::string("cannot open a window: display \"") + name + "\" cannot be opened";
    return false;
  }
  fl_open_display(display);
  return true;
}

void SetFixedDialogHints(Fl_Window& window, bool toolWindow) {
  const Window xid = fl_xid(&window);
  if (!fl_display || !xid) return;
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kMove = 4, kClose = 32;
  constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16;
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } hints = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu, 0, 0};
  const Atom motif = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  // Format 32 means an array of C longs to Xlib, even where a long has 64 bits, so each field is a
  // long and the 5 counts fields, not bytes.
  XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
  if (toolWindow) {
    const Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    const Atom utility = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty(fl_display, xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&utility), 1);
  }
}

void FocusIfViewable(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!fl_display || !xid) return;
  XSync(fl_display, False);
  XWindowAttributes attributes;
  // Focusing a window that is not viewable is a BadMatch error in X, hence the check after the
  // XSync.
  if (XGetWindowAttributes(fl_display, xid, &attributes) && attributes.map_state == IsViewable)
    XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
}

}  // namespace x11
