#pragma once
// What the view asks of the X window system beyond the toolkit: opening the display with a
// clear reason when that fails, the hints of fixed-size dialogs, and the keyboard focus of a
// window that has just been shown.
#include <string>

class Fl_Window;

namespace x11 {

// Opens the display named by DISPLAY for the toolkit; false with the reason when there is none.
bool OpenDisplay(std::string& whyNot);
// Window-manager hints for a shown window: moving and closing only (no resizing, minimizing or
// maximizing), a title bar with its menu; a utility window's small title bar for tool windows.
void SetFixedDialogHints(Fl_Window& window, bool toolWindow);
// Gives the window the keyboard focus when it is viewable already. Without a window manager
// nobody else would; with one, it does the same when it maps the window.
void FocusIfViewable(Fl_Window& window);

}  // namespace x11
