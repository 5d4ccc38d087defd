/*
 * Gets a question answered and returns the modal result of the button, not its index. MessageDlg
 * fills in a TMessageBox and passes it to ShowMessageBox, which tries the installed sink first,
 * then the view, then standard error. The sink is shared by the whole process, and while one is
 * installed no form is disabled and no view is needed.
 */
#include "platform/vcl/Dialogs.h"

#include <cstdio>

#include "platform/vcl/Forms.h"
#include "platform/vcl/View.h"

namespace {
// A static inside a function is built on first use, so a sink can be installed during the start-up
// of another file.
TMessageBoxSink& Sink() {
  static TMessageBoxSink sink;
  return sink;
}
}  // namespace

void SetMessageBoxSink(TMessageBoxSink sink) { Sink() = std::move(sink); }

int TMessageBox::CancelButton() const {
  // The kind decides, not the position: {mbNo, mbCancel} gives 1, though No comes first.
  for (TMsgDlgBtn kind : {mbCancel, mbNo})
    for (size_t i = 0; i < Buttons.size(); ++i)
      if (Buttons[i] == kind) return int(i);
  return Buttons.size() == 1 ? 0 : -1;
}

std::vector<std::string> TMessageBox::Lines() const {
  // Starting with one line makes an empty text give one empty line; a break at the end adds an
  // empty last line.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\r' || Text[i] == '\n') {
      // Steps over the LF of a CR LF pair, so that "a\r\nb" gives two lines and not three.
      if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += Text[i];
    }
  }
  return lines;
}

int ModalResultOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
  }
  return mrNone;
}

const char* CaptionOf(TMsgDlgBtn button) {
  switch (button) {
    case mbYes: return "&Yes";
    case mbNo: return "&No";
    case mbOK: return "OK";
    case mbCancel: return "Cancel";
    case mbAbort: return "&Abort";
    case mbRetry: return "&Retry";
    case mbIgnore: return "&Ignore";
  }
  return "";
}

int MessageDlg(const std::string& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int) {
  // Indexed by TMsgDlgType, so the order must match the enum; mtCustom has no entry and is tested
  // first.
  static const char* const titles[] = {"Warning", "Error", "Information", "Confirm"};
  TMessageBox box;
  box.Title = type == mtCustom ? (Application ? Application->Title() : std::string()) : titles[type];
  box.Text = message;
  box.Type = type;
  box.Buttons = buttons;
  return ShowMessageBox(box);
}

int ShowMessageBox(const TMessageBox& box) {
  if (Sink()) return Sink()(box);
  ViewBackend* view = View();
  if (!view) {
    fputs((box.Title + ": " + box.Text + "\n").c_str(), stderr);
    return box.Buttons.empty() ? mrOk : ModalResultOf(box.Buttons.front());
  }
  // The box is modal: no window takes input until it is answered.
  struct Disabled {
    std::vector<TForm*> forms;
    // Runs also when the view throws. Forms that were disabled before the box opened are not in
    // the list and stay disabled.
    ~Disabled() {
      for (TForm* form : forms) form->SetEnabled(true);
    }
  } disabled;
  if (Application)
    for (TForm* form : Application->Forms())
      if (form->Visible() && form->Enabled()) {
        form->SetEnabled(false);
        disabled.forms.push_back(form);
      }
  return view->ShowMessageBox(box);
}
