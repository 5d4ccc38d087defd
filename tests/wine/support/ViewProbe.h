#pragma once
// What the Windows view's tests ask the system about the view's windows, and the input they make,
// behind an interface free of the system's header (which clashes with the backend's portable
// names). Windows are plain pointers here; texts are UTF-8.
#include <string>
#include <vector>

class TControl;

namespace probe {

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// The window of a form or control of the view.
void* WindowOf(const TControl& control);
std::string ClassOf(void* window);
std::string TextOf(void* window);
// The kind of a system button: "push", "owner-drawn", "check box", "radio button", "group box".
std::string ButtonKind(void* window);
// Relative to the client area of the window's parent; the whole window's size.
Rect BoundsInParent(void* window);
Rect ClientRect(void* window);
void* Parent(void* window);
void* Owner(void* window);
bool Visible(void* window);
bool Enabled(void* window);
bool HasFocus(void* window);
int EditSelectionStart(void* window);
int EditSelectionEnd(void* window);
int ListCount(void* window);
int ListSelection(void* window);
bool Checked(void* window);
// A colour as 0xRRGGBB, read from the screen.
unsigned PixelAt(void* window, int x, int y);
// The client area's colours, row by row, as PixelAt gives them.
std::vector<unsigned> Pixels(void* window);
// The whole window, frame and caption included, on the screen; the screen's work area.
Rect ScreenRect(void* window);
Rect WorkArea();
// The system's colour of that number (COLOR_*) as 0xRRGGBB; setting one tells every window, as a
// change of the colour scheme does.
unsigned SystemColour(int index);
void SetSystemColour(int index, unsigned rgb);

// Input as the system queues it, dispatched through the view's routing.
void Key(void* window, unsigned virtualKey);
// A key with Alt held, as the system delivers it: WM_SYSKEYDOWN with the context flag (bit 29)
// set, while the keyboard's own state shows no Alt.
void AltKey(void* window, unsigned virtualKey);
void Character(void* window, wchar_t character);
void Click(void* button);
void Close(void* window);
void Pump();
// Answers the next message box titled so by its close box, once it appears.
void CloseNextBox(const std::string& title);
bool BoxOpen();
// A key for PressInNextBox, with Shift or Alt held.
struct Stroke {
  unsigned Key = 0;
  bool Shift = false;
  bool Alt = false;
};
// Presses the keys, one after the other, in the next message box once it appears, as the system
// delivers them to its focused button. A box the keys left open is answered by Enter a moment
// later, so that a test never waits for ever.
void PressInNextBox(const std::vector<Stroke>& keys);

// Counts the key presses and characters that reach the window's own procedure from now on.
void WatchKeys(void* window);
int KeysReached(void* window);

}  // namespace probe
