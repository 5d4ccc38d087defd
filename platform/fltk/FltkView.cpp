/*
 * Carries the framework's requests over to FLTK windows, one FormWindow per form. The form's
 * ViewHandle owns that window: FormCreated fills it, WindowOf reads it back, and FormDestroying or
 * the view's destructor deletes the window and clears it. Requests for a form without a window are
 * passed over. Showing and hiding also move the X11 focus, so that it follows the form the
 * framework holds active.
 */
#include "platform/fltk/FltkView.h"

#include <FL/Fl.H>

#include "platform/fltk/FontBook.h"
#include "platform/fltk/FormWindow.h"
#include "platform/fltk/MessageBoxWindow.h"
#include "platform/fltk/X11Window.h"
#include "platform/vcl/Forms.h"

// The display comes first: when it fails, nothing else has been set up and the caller gets the
// reason.
std::unique_ptr<FltkView> FltkView::Open(std::string& whyNot) {
  if (!x11::OpenDisplay(whyNot)) return nullptr;
  FontBook::Install();
  // The framework's keyboard rules are the only ones: no focus frames or navigation of FLTK's.
  Fl::option(Fl::OPTION_VISIBLE_FOCUS, false);
  return std::unique_ptr<FltkView>(new FltkView());
}

std::unique_ptr<ViewBackend> OpenNativeView(std::string& whyNot) { return FltkView::Open(whyNot); }

FltkView::~FltkView() {
  // Windows of forms that outlive the view are closed with it.
  if (Application)
    for (TForm* form : Application->Forms())
      if (FormWindow* window = WindowOf(*form)) {
        delete window;
        // Cleared so that a later FormDestroying deletes a null pointer instead of the same window
        // twice.
        form->ViewHandle = nullptr;
      }
  Fl::flush();
}

FormWindow* FltkView::WindowOf(const TControl& control) {
  const TForm* form = control.Form();
  return form ? static_cast<FormWindow*>(form->ViewHandle) : nullptr;
}

void FltkView::FormCreated(TForm& form) {
  // A second call for the same form keeps its window.
  if (!form.ViewHandle) form.ViewHandle = new FormWindow(form);
}

void FltkView::FormDestroying(TForm& form) {
  delete static_cast<FormWindow*>(form.ViewHandle);
  form.ViewHandle = nullptr;
}

void FltkView::ShowForm(TForm& form) {
  FormWindow* window = WindowOf(form);
  if (!window) return;
  window->SyncWithForm();
  if (window->shown()) {
    window->show();  // raises it
    x11::FocusIfViewable(*window);
    return;
  }
  window->position(form.Left(), form.Top());
  const bool main = Application && Application->MainForm() == &form;
  // FLTK reads the modal state when a window is shown, so it has to be set before show().
  if (form.Modal()) window->set_modal();
  else if (!main) window->set_non_modal();
  window->show();
  x11::SetFixedDialogHints(*window, form.BorderStyle() == bsToolWindow || form.BorderStyle() == bsSizeToolWin);
  x11::FocusIfViewable(*window);
}

void FltkView::HideForm(TForm& form) {
  FormWindow* window = WindowOf(form);
  if (!window || !window->shown()) return;
  window->hide();
  // The next modal or non-modal showing sets the kind afresh.
  window->clear_modal_states();
  FocusActiveForm();
}

void FltkView::FocusActiveForm() {
  if (!Application) return;
  if (TForm* active = Application->ActiveForm())
    if (FormWindow* window = WindowOf(*active); window && window->shown()) x11::FocusIfViewable(*window);
}

void FltkView::ControlChanged(TControl& control) {
  if (FormWindow* window = WindowOf(control)) window->ControlChanged(control);
}

void FltkView::FocusChanged(TForm& form) {
  if (FormWindow* window = WindowOf(form)) window->redraw();
}

void FltkView::RedrawNow(TControl& control) {
  FormWindow* window = WindowOf(control);
  if (!window || !window->shown()) return;
  window->DamageControl(control);
  Fl::flush();
}

void FltkView::HandleMessage() { Fl::wait(); }

int FltkView::ShowMessageBox(const TMessageBox& box) {
  int result = mrNone;
  {
    // The inner block destroys the box's window before the focus is handed back to the active
    // form.
    MessageBoxWindow window(box);
    result = window.Run();
  }
  FocusActiveForm();
  return result;
}

TScreenSize FltkView::ScreenSize() {
  int x = 0, y = 0, w = 0, h = 0;
  // The work area leaves out taskbars and panels, so forms sized by it stay clear of them.
  Fl::screen_work_area(x, y, w, h);
  return {w, h};
}
