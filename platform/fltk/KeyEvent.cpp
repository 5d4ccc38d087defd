/*
 * Translates the key and modifier state of the FLTK event in progress into a TKeyPress, so it is
 * meaningful only while a keyboard event is being handled.
 */
#include "platform/fltk/KeyEvent.h"

#include <FL/Fl.H>

bool KeyPressOfEvent(TKeyPress& press) {
  // Cleared first, so a false return still carries the modifiers but leaves the other fields at
  // their defaults.
  press = TKeyPress{};
  const int state = Fl::event_state();
  press.Shift = state & FL_SHIFT;
  press.Alt = state & FL_ALT;
  press.Ctrl = state & FL_CTRL;
  const int key = Fl::event_key();
  switch (key) {
    case FL_Enter:
    case FL_KP_Enter: press.Key = TKey::Enter; return true;
    case FL_Escape: press.Key = TKey::Escape; return true;
    case FL_Tab: press.Key = TKey::Tab; return true;
    case ' ': press.Key = TKey::Space; return true;
    case FL_Left: press.Key = TKey::Left; return true;
    case FL_Right: press.Key = TKey::Right; return true;
    case FL_Up: press.Key = TKey::Up; return true;
    case FL_Down: press.Key = TKey::Down; return true;
    case FL_F + 4: press.Key = TKey::F4; return true;
    case FL_BackSpace: press.Key = TKey::Backspace; return true;
    case FL_Delete: press.Key = TKey::Delete; return true;
    case FL_Home: press.Key = TKey::Home; return true;
    case FL_End: press.Key = TKey::End; return true;
    default: break;
  }
  // FLTK gives letter keys in lower case: 'a' (97) becomes 97 - 97 + 65, 'A'. Digits pass through
  // unchanged.
  if ((key >= 'a' && key <= 'z') || (key >= '0' && key <= '9')) {
    press.Key = TKey::Character;
    press.Character = char(key >= 'a' ? key - 'a' + 'A' : key);
    return true;
  }
  return false;
}
