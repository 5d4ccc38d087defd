#pragma once
// The standard controls: push buttons, edit boxes, memos, check boxes, radio buttons, group boxes,
// labels and list boxes.
#include <string>
#include <vector>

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

// A one-line edit box. The user's typing reaches it through platform/vcl/Input.h.
class TEdit : public TControl {
 public:
  static constexpr char kClassName[] = "TEdit";
  TEdit();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }
  const std::string& Text() const { return text_; }
  // Puts the caret after the new text, with nothing selected.
  void SetText(const std::string& text);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;

  // The selection runs from SelStart for SelLength characters; with nothing selected SelStart is
  // the caret. A view draws the caret at SelStart + SelLength.
  int SelStart() const { return selStart_; }
  int SelLength() const { return selLength_; }
  // Kept within the text.
  void SetSelection(int start, int length);
  void SelectAll() { SetSelection(0, int(text_.size())); }
  // Puts the text in place of the selection, or at the caret, and the caret after it.
  void SetSelText(const std::string& text);

 private:
  std::string text_;
  bool readOnly_ = false;
  int selStart_ = 0;
  int selLength_ = 0;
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

// A control with a caption that is checked or not: the base of the check box and the radio button.
class TButtonControl : public TControl {
 public:
  bool Focusable() const override { return true; }
  bool HasCaption() const override { return true; }
  bool Checked() const { return checked_; }
  // Runs no handler: code sets the state, the user's click changes it and runs OnClick.
  virtual void SetChecked(bool checked);
  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;

 protected:
  explicit TButtonControl(int width);

 private:
  bool checked_ = false;
};

class TCheckBox : public TButtonControl {
 public:
  static constexpr char kClassName[] = "TCheckBox";
  TCheckBox() : TButtonControl(97) {}
  const char* ClassName() const override { return kClassName; }
};

// The radio buttons with one parent form a group: checking one clears the others. Only the
// checked one is reached by Tab.
class TRadioButton : public TButtonControl {
 public:
  static constexpr char kClassName[] = "TRadioButton";
  TRadioButton() : TButtonControl(113) {}
  const char* ClassName() const override { return kClassName; }
  // Checking also clears the other buttons of the group.
  void SetChecked(bool checked) override;
};

// A frame with its caption in the frame line, around other controls.
class TGroupBox : public TWinControl {
 public:
  static constexpr char kClassName[] = "TGroupBox";
  TGroupBox();
  const char* ClassName() const override { return kClassName; }
  bool HasCaption() const override { return true; }
};

// A text on the form. Alt with the access key of its caption moves the focus to its FocusControl.
class TLabel : public TControl {
 public:
  static constexpr char kClassName[] = "TLabel";
  TLabel();
  const char* ClassName() const override { return kClassName; }
  bool HasCaption() const override { return true; }
  TControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TControl* control) { focusControl_ = control; }

 private:
  TControl* focusControl_ = nullptr;
};

// A list of one-line items, one of which may be selected. The user moves the selection with a
// click or the arrow keys (OnClick follows) and opens an item with a double click or Enter
// (OnDblClick); a disabled list is drawn grey and serves only to be read.
class TListBox : public TControl {
 public:
  static constexpr char kClassName[] = "TListBox";
  TListBox();
  const char* ClassName() const override { return kClassName; }
  bool Focusable() const override { return true; }

  const std::vector<std::string>& Items() const { return items_; }
  int Count() const { return int(items_.size()); }
  // Replaces the items and selects none. indents gives for each item the pixels by which its
  // text stands further right (a tree of folders, say); missing entries are 0.
  void SetItems(std::vector<std::string> items, std::vector<int> indents = {});
  int ItemIndent(int index) const { return index >= 0 && index < int(indents_.size()) ? indents_[size_t(index)] : 0; }
  // -1 when no item is selected. Raises EListError "List index out of bounds (%d)" outside
  // [-1, Count).
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The height of one item row in pixels; a view places item i at i * ItemHeight from the top of
  // the list's scrolled contents.
  int ItemHeight() const { return itemHeight_; }

  TNotifyEvent OnDblClick;
  void DblClick();

  bool SetProperty(const std::string& name, const TLayoutValue& value) override;
  bool SetEvent(const std::string& name, TNotifyEvent handler) override;

 private:
  std::vector<std::string> items_;
  std::vector<int> indents_;
  int itemIndex_ = -1;
  int itemHeight_ = 13;
};
