#pragma once
// User input, for every view: the one place where key presses, mouse clicks and close requests
// become actions of the framework, under the rules of a classic dialog.
//
// Keys: Enter presses the focused button, or the form's default button when the focus is on
// anything else but a memo; Esc presses the cancel button unless the focus is in a memo; a memo
// takes Enter, Esc and the arrows itself. Alt with the access key of a button's caption presses
// it. Tab and Shift+Tab follow the tab order through nested containers, skipping disabled or
// hidden controls, controls that are no tab stop and every radio button of a group but the
// checked one. The arrows move among the radio buttons of a group and check the one they reach.
// Space presses the focused button, toggles a check box, checks a radio button. Alt+F4 closes the
// form. A button is pressed only while it and its parents are visible and enabled; a form that
// is disabled (a modal form is open over it) takes no input at all. A failure of a handler goes
// to the default error handler.
//
// Edit boxes: typed text (DispatchText) replaces the selection or goes in at the caret; Left,
// Right, Home and End move the caret and drop the selection; Backspace and Delete remove the
// selection or the character before or after the caret; a read-only box only moves its caret.
// Tab, or Alt with the access key of a label whose FocusControl is the box, selects its whole
// text. List boxes: Up, Down, Home and End move the selection and run OnClick; Enter runs
// OnDblClick ("open") when the list has one, and otherwise presses the default button; a click on
// an item selects it, a double click opens it.
#include <string>

class TButton;
class TControl;
class TForm;

enum class TKey { None, Enter, Escape, Tab, Space, Left, Right, Up, Down, F4, Character, Backspace, Delete, Home, End };

struct TKeyPress {
  TKey Key = TKey::None;
  char Character = 0;  // for TKey::Character: the letter or digit, upper case
  bool Shift = false;
  bool Alt = false;
  bool Ctrl = false;
  // "Enter", "Esc", "Tab", "Shift+Tab", "Space", "Left", "Right", "Up", "Down", "Home", "End",
  // "Backspace", "Delete", "Alt+F4", "Alt+N", "A"; raises Exception for anything else.
  static TKeyPress Parse(const std::string& text);
  std::string ToString() const;
};

// A key pressed while the form is active. True when the framework took the key; false when the
// focused control should handle it itself (typing in an edit box, moving in a memo).
bool DispatchKey(TForm& form, const TKeyPress& key);
// Text the user typed, in UTF-8, while the form is active: it goes into the focused edit box
// unless that is read-only. Control characters are dropped, and so is text that the box's code
// page cannot hold. True when an edit box took it.
bool DispatchText(TForm& form, const std::string& utf8);
// A mouse click on a control: it takes the focus if it can, then a button is pressed, a check
// box toggled, a radio button checked. Ignored while the control cannot take input.
void DispatchClick(TControl& control);
// A click on item index of a list box (index -1 or past the end: on no item): the list takes the
// focus, the item is selected and OnClick runs when the selection moved; a double click then opens
// the item. Ignored while the list cannot take input.
void DispatchItemClick(TControl& list, int index, bool doubleClick);
// The close box, the system menu's Close, or Alt+F4.
void DispatchClose(TForm& form);
// A press of a button, as Enter, Esc and the access keys do: only while it can take input.
void PressButton(TControl& button);
// The button that shows the default frame: the focused button, or else the first default button
// that is shown; null when there is none (the focused button disabled). Views draw the frame here.
const TButton* FramedButton(const TForm& form);
// The control that Tab (forward) or Shift+Tab reaches from the one given (null: from the start or
// the end of the tab order); null when no control is a tab stop.
TControl* NextTabStop(const TForm& form, const TControl* from, bool forward);
