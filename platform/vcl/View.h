#pragma once
// The view: what draws the forms and turns a user's input into the framework's input calls
// (platform/vcl/Input.h). One view is installed for the whole program: the FLTK view for real
// windows, the headless view for tests. The framework owns every rule and every loop; a view
// only shows, waits and forwards.
//
// What a view reads from the model: a form's Caption, ClientWidth/ClientHeight, Left/Top,
// BorderStyle, BorderIcons, Icon, Color, Enabled and Modal; for each control (AllControls of the
// form) its class (dynamic_cast to TButton, TBitBtn, TEdit, TMemo, TCheckBox, TRadioButton,
// TGroupBox, TPanel, TImage, TGauge), bounds relative to its parent (add the parents' Left and
// Top for window coordinates; a form's own Left/Top are not added), Showing, Enabled, Caption with
// its "&" access key, Font (Height is the character height in pixels), Color (ColorToRGB), and
// the state of its class. Texts are 8-bit in the code page of the control's font character set:
// Utf8FromText gives what to draw.
//
// What a view sends: every key press of a form's window to DispatchKey first (a key that TKey
// cannot name, and a key DispatchKey declines, goes to the widget); a mouse click on a control to
// DispatchClick; the close box and the window manager's close request to DispatchClose. The
// toolkit's own keyboard navigation and its own "&" shortcuts must stay off, so that the rules of
// Input.h are the only ones.
#include <memory>
#include <string>

#include "platform/vcl/Dialogs.h"

class TControl;
class TForm;

struct TScreenSize {
  int Width = 0;
  int Height = 0;
};

class ViewBackend {
 public:
  virtual ~ViewBackend() = default;

  // A form has been built (its controls exist, hidden); make its window and widgets, hidden. The
  // view may keep its objects in ViewHandle of the form and of each control.
  virtual void FormCreated(TForm& form) = 0;
  // The form is about to be destroyed; release what FormCreated made.
  virtual void FormDestroying(TForm& form) = 0;
  // Show the window at the form's Left and Top (the framework has centred it already), above
  // the other windows; then FocusChanged follows. A modal form (form.Modal()) is shown so that
  // the other windows take no input. A form's window is shown and hidden only through these two.
  virtual void ShowForm(TForm& form) = 0;
  virtual void HideForm(TForm& form) = 0;
  // Something the view draws changed: caption, text, lines, visibility, enabled state, checked
  // state, bounds, font, colour, picture; for a form also its enabled state. Repaint when the
  // loop next runs.
  virtual void ControlChanged(TControl& control) = 0;
  // The form's ActiveControl changed (it may be null: no control has the focus).
  virtual void FocusChanged(TForm& form) = 0;
  // Paint the control now, before returning, without dispatching any input: the gauge moves
  // while the program copies and no message loop runs. Paint what else is pending too if that
  // is cheap; never run handlers.
  virtual void RedrawNow(TControl& control) = 0;

  // One turn of a message loop: wait until there is input (or a window-system event), and
  // dispatch it through the input calls. The framework's loops (TApplication::Run and
  // TForm::ShowModal) call this until their end condition holds; the view never loops itself.
  virtual void HandleMessage() = 0;
  // A modal message box: show it over every window, wait for a button (the view waits here
  // itself, repainting the other windows but giving them no input), and return that button's
  // modal result (ModalResultOf). Esc and the close box press the box's CancelButton() (Cancel,
  // else No, else the only button) and do nothing when it has none. The
  // framework disables the forms around the call.
  virtual int ShowMessageBox(const TMessageBox& box) = 0;

  // The size of the screen's work area, for centring forms.
  virtual TScreenSize ScreenSize() = 0;
};

// Installs the view (null: none). Forms created afterwards get windows.
void SetViewBackend(ViewBackend* view);
ViewBackend* View();

// The view of real windows that the program is linked with, or null with the reason in whyNot
// (no display, say). The build links one library that defines it.
std::unique_ptr<ViewBackend> OpenNativeView(std::string& whyNot);
