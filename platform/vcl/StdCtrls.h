#pragma once
// The standard controls: push buttons, edit boxes, memos, check boxes, radio buttons, group boxes.
#include <string>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"

class TButton : public TControl {
 public:
  static constexpr char kClassName[] = "TButton";
  TButton();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  bool HasCaption() const override { return true; }

  // The default button takes Enter, the cancel button Esc (see platform/vcl/Input.h).
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  // Handed to the form when the button is clicked, before the click handler runs, so that a
  // modal form closes after the handler even when the handler fails.
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }
  void Click() override;

  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  int modalResult_ = 0;
};

// A one-line edit box.
class TEdit : public TControl {
 public:
  static constexpr char kClassName[] = "TEdit";
  TEdit();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

 private:
  std::string text_;
  bool readOnly_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line text box. It takes Enter, Esc and the arrows itself.
class TMemo : public TControl {
 public:
  static constexpr char kClassName[] = "TMemo";
  TMemo();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  // Changing the lines tells the view.
  TStringList& Lines() { return lines_; }
  const TStringList& Lines() const { return lines_; }
  bool ReadOnly() const { return readOnly_; }
  TAlignment Alignment() const { return alignment_; }
  bool WordWrap() const { return wordWrap_; }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

 private:
  TStringList lines_;
  bool readOnly_ = false;
  TAlignment alignment_ = taLeftJustify;
  bool wordWrap_ = true;
  TScrollStyle scrollBars_ = ssNone;
};

class TCheckBox : public TControl {
 public:
  static constexpr char kClassName[] = "TCheckBox";
  TCheckBox();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  bool HasCaption() const override { return true; }
  bool Checked() const { return checked_; }
  // Runs no handler: code sets the state, the user's click toggles it and runs OnClick.
  void SetChecked(bool checked);
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;

 private:
  bool checked_ = false;
};

// The radio buttons with one parent form a group: checking one clears the others. Only the
// checked one is reached by Tab.
class TRadioButton : public TControl {
 public:
  static constexpr char kClassName[] = "TRadioButton";
  TRadioButton();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  bool HasCaption() const override { return true; }
  bool Checked() const { return checked_; }
  // Checking clears the other buttons of the group; runs no handler.
  void SetChecked(bool checked);
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;

 private:
  bool checked_ = false;
};

// A frame with its caption in the frame line, around other controls.
class TGroupBox : public TWinControl {
 public:
  static constexpr char kClassName[] = "TGroupBox";
  TGroupBox();
  const char* ClassName() const override { return kClassName; }
  bool HasCaption() const override { return true; }
};
