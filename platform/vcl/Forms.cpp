/*
 * Runs the life of forms and the loops that feed them input. TApplication owns the forms given to
 * AddForm, keeps the shown ones in a z-order and takes messages from the view; Show and Hide keep
 * that order and the view in step. ShowModal runs a nested loop over the same HandleMessage until
 * the form has a modal result. Failures in form events go through HandleEvent to the application,
 * so the code that raised the event carries on.
 */
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <cstdio>

#include "platform/Com.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/View.h"

TApplication* Application = nullptr;

namespace {

// Restores, on every way out of a modal loop, what ShowModal changed.
class ModalScope {
 public:
  // Only forms that take input now are disabled and remembered. With a dialog opened from a
  // dialog, the main form is already disabled, so closing the inner one enables just the outer
  // one.
  explicit ModalScope(TForm& form) : form_(form) {
    if (Application)
      for (TForm* other : Application->Forms())
        if (other != &form && other->Visible() && other->Enabled()) {
          other->SetEnabled(false);
          disabled_.push_back(other);
        }
  }
  ~ModalScope() {
    // The others are enabled before the form is hidden, so that a window able to take input exists
    // when it goes.
    for (TForm* other : disabled_) other->SetEnabled(true);
    form_.Hide();
  }

 private:
  TForm& form_;
  std::vector<TForm*> disabled_;
};

// Lower case in the system code page, as the system's own conversion does it.
char LowerCase1252(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would fail the comparisons below.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'A' && byte <= 'Z') return char(byte + 32);
  // 0xD7 is the multiplication sign, which sits among the capitals and has no lower case.
  if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return char(byte + 32);
  if (byte == 0x8A || byte == 0x8C || byte == 0x8E) return char(byte + 16);
  if (byte == 0x9F) return char(0xFF);
  return c;
}

}  // namespace

TForm::TForm() {
  // Controls start visible, forms hidden. The base setter is named to bypass Hide, since there is
  // no window or z-order entry to undo.
  TControl::SetVisible(false);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  if (Application) Application->Remove(*this);
  // The view hears of the end only of forms it was told about in CreateWindow.
  if (hasWindow_)
    if (ViewBackend* view = View()) view->FormDestroying(*this);
}

void TForm::RegisterHandler(const std::string& name, TNotifyEvent handler) { handlers_[name] = std::move(handler); }

const TNotifyEvent* TForm::FindHandler(const std::string& name) const {
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

TControl* TForm::FindComponent(const std::string& name) const {
  for (TControl* control : AllControls(*this))
    if (control->Name() == name) return control;
  return nullptr;
}

// Does not return: it throws one message for a name that is absent and another for a control of
// the wrong class.
void TForm::MissingControl(const std::string& name, const char* className) const {
  const TControl* found = FindComponent(name);
  if (!found) throw Exception(Format("%s has no control %s", ClassName(), name.c_str()));
  throw Exception(Format("Control %s of %s is a %s, not a %s", name.c_str(), ClassName(), found->ClassName(), className));
}

void TForm::CreateWindow() {
  if (hasWindow_) return;
  if (ViewBackend* view = View()) {
    // Set before the view is called, so that a call back into the form does not create a second
    // window. Without a view it stays false and the next Show tries again.
    hasWindow_ = true;
    view->FormCreated(*this);
  }
}

void TForm::AfterConstruction() {
  CreateWindow();
  if (created_) return;
  // Set before the event, so OnCreate runs once even if its handler leads back here or fails.
  created_ = true;
  if (OnCreate) HandleEvent([this] { OnCreate(this); });
}

void TForm::SetVisible(bool visible) {
  if (visible) Show();
  else Hide();
}

void TForm::Show() {
  CreateWindow();
  if (Visible()) {
    if (Application) Application->BringToFront(*this);
    return;
  }
  // OnShow runs while the form is still hidden and before it is centred, so a size set by the
  // handler counts. At 320 by 240 on a 1024 by 768 screen the form lands at 352, 264.
  if (OnShow) HandleEvent([this] { OnShow(this); });
  if (position_ == poScreenCenter) {
    TScreenSize screen{1024, 768};
    if (ViewBackend* view = View()) screen = view->ScreenSize();
    SetBounds((screen.Width - Width()) / 2, (screen.Height - Height()) / 2, Width(), Height());
  }
  TControl::SetVisible(true);
  if (Application) Application->BringToFront(*this);
  if (hasWindow_)
    if (ViewBackend* view = View()) view->ShowForm(*this);
  // Must follow SetVisible(true), as CanFocus is false on a hidden form. An active control that
  // can take the focus is kept.
  if (!activeControl_ || !activeControl_->CanFocus()) activeControl_ = FirstTabStop();
  if (hasWindow_)
    if (ViewBackend* view = View()) view->FocusChanged(*this);
}

void TForm::Hide() {
  if (!Visible()) return;
  TControl::SetVisible(false);
  if (Application) Application->Remove(*this);
  if (hasWindow_)
    if (ViewBackend* view = View()) view->HideForm(*this);
}

// A modal form is not hidden here: the result ends the loop in ShowModal, and ModalScope then
// hides it.
void TForm::Close() {
  if (modal_) {
    modalResult_ = mrCancel;
    return;
  }
  Hide();
  if (Application && Application->MainForm() == this) Application->Terminate();
}

int TForm::ShowModal() {
  if (Visible() || !Enabled() || modal_) throw EInvalidOperation("Cannot make a visible window modal");
  if (!Application) throw EInvalidOperation("There is no application to run a modal loop");
  // Cleared before Show, so a result set during OnShow stands and the loop does not start.
  modalResult_ = mrNone;
  modal_ = true;
  // Clears modal_ also when Show or a message throws; otherwise the form could not be shown
  // modally again.
  struct ModalFlag {
    bool& flag;
    ~ModalFlag() { flag = false; }
  } flag{modal_};
  ModalScope scope(*this);
  Show();
  while (modalResult_ == mrNone) {
    // Terminating ends nested modal loops one after another, each with mrCancel, until Run is
    // reached.
    if (Application->Terminated()) {
      modalResult_ = mrCancel;
      break;
    }
    Application->HandleMessage();
  }
  return modalResult_;
}

// Null is accepted, and the control need not be able to take the focus yet: Show replaces one that
// cannot.
void TForm::SetActiveControl(TControl* control) {
  if (control == activeControl_) return;
  if (control && control->Form() != this) throw EInvalidOperation("The control is not on this form");
  activeControl_ = control;
  if (hasWindow_)
    if (ViewBackend* view = View()) view->FocusChanged(*this);
}

TControl* TForm::FirstTabStop() const { return NextTabStop(*this, nullptr, true); }

bool TForm::SetProperty(const std::string& name, const TLayoutValue& value) {
  // The layout sizes a form by its client area. False reports these names as unknown instead of
  // passing them to the base class, which would handle them as for other controls.
  if (name == "Width" || name == "Height") return false;
  if (name == "ClientWidth") SetClientSize(value.AsSize(), ClientHeight());
  else if (name == "ClientHeight") SetClientSize(ClientWidth(), value.AsSize());
  else if (name == "BorderStyle")
    borderStyle_ = value.AsEnum<TFormBorderStyle>({{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable},
                                                   {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}});
  else if (name == "BorderIcons")
    borderIcons_ = value.AsFlags<TBorderIcon>({{"biSystemMenu", biSystemMenu}, {"biMinimize", biMinimize}, {"biMaximize", biMaximize}, {"biHelp", biHelp}});
  else if (name == "Position")
    position_ = value.AsEnum<TPosition>({{"poDesigned", poDesigned}, {"poDefault", poDefault}, {"poScreenCenter", poScreenCenter}});
  else if (name == "Icon") icon_.LoadFromResource(value.AsString(), true);
  else if (name == "ActiveControl") activeControlName_ = value.AsIdentifier();
  else if (name == "Visible" || name == "TabOrder" || name == "TabStop") return false;
  else return TWinControl::SetProperty(name, value);
  Changed();
  return true;
}

// The base class is not asked, so OnClick is refused for a form.
bool TForm::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name == "OnCreate") OnCreate = std::move(handler);
  else if (name == "OnShow") OnShow = std::move(handler);
  else return false;
  return true;
}

// The name is looked up only now because the layout may give ActiveControl before the control
// exists. Focusable is tested, not CanFocus, which is false while the form is hidden. Show tells
// the view later.
void TForm::FinishLoading() {
  if (activeControlName_.empty()) return;
  TControl* control = FindComponent(activeControlName_);
  if (!control || !control->Focusable())
    throw Exception(Format("ActiveControl: %s has no control %s that takes the focus", ClassName(), activeControlName_.c_str()));
  activeControl_ = control;
}

TApplication::TApplication() {
  Application = this;
  title_ = ApplicationTitleOf(GetModuleFileNameA());
}

TApplication::~TApplication() {
  // The callbacks given to AddForm run while the forms still exist.
  for (auto& forget : forget_) forget();
  // The forms go in the reverse order of their creation.
  while (!owned_.empty()) {
    // Taken off the list first, so Forms() no longer holds the form while its destructor runs. COM
    // and the Application pointer outlast the forms, whose destructors use the latter.
    forms_.pop_back();
    owned_.pop_back();
  }
  if (comInitialized_) CoUninitialize();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (comInitialized_) return;
  // Only a successful CoInitialize, S_FALSE included, may be paired with CoUninitialize, so the
  // flag records success.
  comInitialized_ = SUCCEEDED(CoInitialize(nullptr));
}

void TApplication::AddForm(std::unique_ptr<TForm> form, std::function<void()> forget) {
  forms_.push_back(form.get());
  owned_.push_back(std::move(form));
  forget_.push_back(std::move(forget));
}

void TApplication::Run() {
  if (!mainForm_) return;
  if (!View()) throw EInvalidOperation("There is no view to show the windows");
  mainForm_->Show();
  while (!terminated_) {
    try {
      HandleMessage();
    } catch (const Exception& error) {
      HandleException(error);
    }
  }
}

void TApplication::HandleMessage() {
  ViewBackend* view = View();
  if (!view) throw EInvalidOperation("There is no view to take input from");
  view->HandleMessage();
}

TForm* TApplication::ActiveForm() const {
  // The topmost form is at the back. Disabled forms are skipped, so during a modal loop the dialog
  // is found.
  for (auto it = zOrder_.rbegin(); it != zOrder_.rend(); ++it)
    if ((*it)->Visible() && (*it)->Enabled()) return *it;
  return nullptr;
}

void TApplication::BringToFront(TForm& form) {
  // Removing first keeps each form in the order once.
  Remove(form);
  zOrder_.push_back(&form);
}

void TApplication::Remove(TForm& form) { zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), &form), zOrder_.end()); }

void TApplication::ShowException(const std::exception& error) {
  TMessageBox box;
  box.Title = title_;
  box.Text = ErrorBoxText(error.what());
  box.Type = mtError;
  box.Buttons = {mbOK};
  ShowMessageBox(box);
}

// Cuts at the first dot and keeps the first character as it is: "C:\Apps\MAIL.V2.EXE" gives
// "Mail".
std::string ApplicationTitleOf(const std::string& moduleFileName) {
  const size_t slash = moduleFileName.rfind('\\');
  std::string title = slash == std::string::npos ? moduleFileName : moduleFileName.substr(slash + 1);
  const size_t dot = title.find('.');
  if (dot != std::string::npos) title.resize(dot);
  for (size_t i = 1; i < title.size(); ++i) title[i] = LowerCase1252(title[i]);
  return title;
}

std::string ErrorBoxText(const std::string& message) {
  // Letters, digits and bytes from 0x80 up sort above the full stop and get one added; "Done." and
  // "Stop!" stay as they are. The casts keep high bytes from comparing as negative.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.')) return message + ".";
  return message;
}

void HandleEvent(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    if (Application) Application->HandleException(error);
    else fputs((ErrorBoxText(error.what()) + "\n").c_str(), stderr);
  }
}
