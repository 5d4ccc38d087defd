#pragma once
// Message boxes of the framework.
#include <functional>
#include <string>
#include <vector>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = std::vector<TMsgDlgBtn>;

// What a view shows in a message box. The text breaks into lines at CR, LF and CR LF.
struct TMessageBox {
  std::string Title;
  std::string Text;
  TMsgDlgType Type = mtInformation;
  TMsgDlgButtons Buttons;
  std::vector<std::string> Lines() const;
  // The button that Esc and the close box press: Cancel, else No, else the only button; -1
  // when there is none of these, and the box then stays open.
  int CancelButton() const;
};

// The modal result of a button (mbOK gives mrOk) and its caption ("OK", "Cancel", "&Yes" ...).
int ModalResultOf(TMsgDlgBtn button);
const char* CaptionOf(TMsgDlgBtn button);

// A modal message box titled after its type ("Error" for mtError, the application's title for
// mtCustom), with the buttons in the order given; returns the modal result of the one pressed.
int MessageDlg(const std::string& message, TMsgDlgType type, const TMsgDlgButtons& buttons, int helpContext);

// Shows a box through the view with every window disabled while it is open; the result of the
// button pressed. Without a view the box is written to standard error and the first button taken.
int ShowMessageBox(const TMessageBox& box);

// Where every message box goes instead of the view while a sink is installed: an unattended run has
// no one to answer a box, so its sink records the box and answers it. Null removes the sink.
using TMessageBoxSink = std::function<int(const TMessageBox& box)>;
void SetMessageBoxSink(TMessageBoxSink sink);
