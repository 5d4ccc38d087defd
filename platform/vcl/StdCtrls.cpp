/*
 * Implements the state changes of the standard controls and their loading from layout values.
 * Constructors set default bounds and colours; most setters return early when nothing changes and
 * otherwise call Changed(). SetProperty matches a name, converts the value and returns true,
 * passing names it does not know to TControl. SetEvent stores a handler under a known name and
 * returns false for others.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Layout.h"

TButton::TButton() {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetDefault(bool value) {
  if (value == default_) return;
  default_ = value;
  Changed();
}

void TButton::Click() {
  // mrNone leaves the form's result alone, so such a button runs its handler without ending a
  // modal form.
  if (modalResult_ != mrNone)
    if (TForm* form = Form()) form->SetModalResult(modalResult_);
  TControl::Click();
}

bool TButton::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Default") SetDefault(value.AsBoolean());
  else if (name == "Cancel") SetCancel(value.AsBoolean());
  else if (name == "ModalResult") {
    // A number is stored as it is, so a layout can give results beyond the eight names below.
    if (value.Kind == TLayoutValue::Integer) SetModalResult(value.AsInteger());
    else
      SetModalResult(value.AsEnum<int>({{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel}, {"mrAbort", mrAbort},
                                        {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore}, {"mrYes", mrYes}, {"mrNo", mrNo}}));
  } else return TControl::SetProperty(name, value);
  return true;
}

bool TButton::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name != "OnClick") return false;
  OnClick = std::move(handler);
  return true;
}

TEdit::TEdit() {
  SetBounds(0, 0, 121, 21);
  SetColor(clWindow);
  SetTabStop(true);
}

void TEdit::SetText(const std::string& text) {
  // Equal text still goes through when the caret is elsewhere or something is selected, because
  // the call also moves the caret to the end.
  if (text == text_ && selStart_ == int(text_.size()) && selLength_ == 0) return;
  text_ = text;
  selStart_ = int(text_.size());
  selLength_ = 0;
  Changed();
}

void TEdit::SetSelection(int start, int length) {
  const int size = int(text_.size());
  // Start is limited first because the room left for length depends on it: in a text of 5, start 3
  // and length 10 become 3 and 2.
  start = std::clamp(start, 0, size);
  length = std::clamp(length, 0, size - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  Changed();
}

void TEdit::SetSelText(const std::string& text) {
  // Relies on the selection lying within the text, which SetText and SetSelection ensure. In
  // "Hello" with start 1 and length 3, putting in "a" gives "Hao" and the caret at 2.
  text_.replace(size_t(selStart_), size_t(selLength_), text);
  selStart_ += int(text.size());
  selLength_ = 0;
  Changed();
}

void TEdit::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  Changed();
}

bool TEdit::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Text") SetText(value.AsString());
  else if (name == "ReadOnly") SetReadOnly(value.AsBoolean());
  else return TControl::SetProperty(name, value);
  return true;
}

TMemo::TMemo() {
  SetBounds(0, 0, 185, 89);
  SetColor(clWindow);
  SetTabStop(true);
  lines_.OnChange = [this] { Changed(); };
}

bool TMemo::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Lines") {
    // The layout's list replaces the lines already there instead of adding to them.
    lines_.Clear();
    for (const std::string& line : value.AsStrings()) lines_.Add(line);
  } else if (name == "ReadOnly") readOnly_ = value.AsBoolean();
  else if (name == "Alignment")
    alignment_ = value.AsEnum<TAlignment>({{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}});
  else if (name == "WordWrap") wordWrap_ = value.AsBoolean();
  else if (name == "ScrollBars")
    scrollBars_ = value.AsEnum<TScrollStyle>({{"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}});
  else return TControl::SetProperty(name, value);
  // The fields above are assigned directly, without a setter, so the change is reported here.
  Changed();
  return true;
}

TButtonControl::TButtonControl(int width) {
  SetBounds(0, 0, width, 17);
  SetParentColorDefault(true);
  SetTabStop(true);
}

void TButtonControl::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Changed();
}

bool TButtonControl::SetProperty(const std::string& name, const TLayoutValue& value) {
  if (name == "Checked") SetChecked(value.AsBoolean());
  else return TControl::SetProperty(name, value);
  return true;
}

bool TButtonControl::SetEvent(const std::string& name, TNotifyEvent handler) {
  if (name != "OnClick") return false;
  OnClick = std::move(handler);
  return true;
}

void TRadioButton::SetChecked(bool checked) {
  // Clearing a sibling comes back into this method with false, which skips the loop below, so the
  // calls go one level deep. Clearing the checked button leaves its group with none checked.
  if (checked == Checked()) return;
  TButtonControl::SetChecked(checked);
  // A button without a parent has no group and changes only itself.
  if (checked && Parent())
    for (TControl* sibling : Parent()->Controls())
      if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && radio != this) radio->SetChecked(false);
}

TGroupBox::TGroupBox() {
  SetBounds(0, 0, 185, 105);
  SetParentColorDefault(true);
}

TLabel::TLabel() {
  SetBounds(0, 0, 32, 13);
  SetParentColorDefault(true);
}

TListBox::TListBox() {
  SetBounds(0, 0, 121, 97);
  SetColor(clWindow);
  SetTabStop(true);
}

void TListBox::SetItems(std::vector<std::string> items, std::vector<int> indents) {
  items_ = std::move(items);
  indents_ = std::move(indents);
  // The old index could lie past the end of the new list or point at another item.
  itemIndex_ = -1;
  Changed();
}

void TListBox::SetItemIndex(int index) {
  // With 3 items, -1 to 2 are accepted and 3 raises; an empty list takes only -1.
  if (index < -1 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed();
}

void TListBox::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TListBox::SetProperty(const std::string& name, const TLayoutValue& value) {
  // Items must be set before ItemIndex, since SetItems resets the selection and an index is
  // checked against the items present.
  if (name == "Items") SetItems(value.AsStrings());
  else if (name == "ItemIndex") SetItemIndex(value.AsInteger());
  else if (name == "ItemHeight") itemHeight_ = value.AsInteger(1, 255);
  else return TControl::SetProperty(name, value);
  Changed();
  return true;
}

bool TListBox::SetEvent(const std::string& name, TNotifyEvent handler) {
  // The handler is moved only once a name matches.
  if (name == "OnClick") OnClick = std::move(handler);
  else if (name == "OnDblClick") OnDblClick = std::move(handler);
  else return false;
  return true;
}
