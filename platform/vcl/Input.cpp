/*
 * Turns keys, mouse clicks, typed text and close requests into calls on the controls of a form.
 * The Dispatch functions first test that the form takes input, then pick a helper by the dynamic
 * type of the control concerned. What they share is the form's active control, which they read for
 * keys and text and set for Tab and clicks. Click, DblClick and Close run inside HandleEvent,
 * while focus and caret changes are made directly. For a key or text, the result tells the view
 * whether it was used up here.
 */
#include "platform/vcl/Input.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace {

bool TakesInput(const TForm& form) { return form.Visible() && form.Enabled(); }

// Classes derived from TButton count too, and a null control gives false.
bool IsButton(const TControl* control) { return dynamic_cast<const TButton*>(control) != nullptr; }

// Every control in the order Tab visits them: each container's children in their own tab order,
// in the container's place.
void TabOrderOf(const TWinControl& container, std::vector<TControl*>& order) {
  for (TControl* child : container.TabList()) {
    // A container goes in before its children, and IsTabStop decides later whether Tab may stop on
    // it. Children A, P (holding B and C) and D give A, P, B, C, D.
    order.push_back(child);
    if (auto* inner = dynamic_cast<TWinControl*>(child)) TabOrderOf(*inner, order);
  }
}

// Of a group of radio buttons only the checked one is a tab stop.
bool IsTabStop(const TControl* control) {
  if (!control->CanFocus() || !control->TabStop()) return false;
  // Tab therefore enters a group at its checked button and leaves it with the next press.
  if (auto* radio = dynamic_cast<const TRadioButton*>(control)) return radio->Checked();
  return true;
}

// The first button of the form, in layout order, that is default (or cancel) and can take input.
TControl* FindButton(const TForm& form, bool cancel) {
  // A default button that cannot take input is passed over, so a later one may answer Enter in its
  // place.
  for (TControl* control : AllControls(form))
    if (auto* button = dynamic_cast<TButton*>(control))
      if ((cancel ? button->Cancel() : button->Default()) && button->CanFocus()) return button;
  return nullptr;
}

void ToggleCheckBox(TCheckBox& box) {
  HandleEvent([&box] {
    // The state changes before Click, so code run by Click reads the new value.
    box.SetChecked(!box.Checked());
    box.Click();
  });
}

void ChooseRadioButton(TRadioButton& radio) {
  HandleEvent([&radio] {
    // Choosing the button that is already checked runs no Click.
    if (radio.Checked()) return;
    radio.SetChecked(true);
    radio.Click();
  });
}

// The arrows go round the radio buttons of the group that can take input.
void MoveInGroup(TForm& form, TRadioButton& current, bool forward) {
  std::vector<TRadioButton*> group;
  // The current button is listed even when it cannot take the focus, so the search below finds it
  // and count is at least 1 for the remainder.
  for (TControl* sibling : current.Parent()->TabList())
    if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && (radio == &current || radio->CanFocus())) group.push_back(radio);
  const int count = int(group.size());
  const int at = int(std::find(group.begin(), group.end(), &current) - group.begin());
  // The remainder of a negative number is negative in C++, hence the added count. With 3 buttons,
  // going back from 0 gives -1, then 2, the last one.
  TRadioButton* next = group[size_t(((at + (forward ? 1 : -1)) % count + count) % count)];
  if (next == &current) return;
  // The focus moves first, so a handler run by Click finds the new button active.
  form.SetActiveControl(next);
  ChooseRadioButton(*next);
}

// The focus moves to a control; an edit box reached from the keyboard has its whole text selected,
// so that typing replaces it.
void FocusFromKeyboard(TForm& form, TControl& control) {
  form.SetActiveControl(&control);
  if (auto* edit = dynamic_cast<TEdit*>(&control)) edit->SelectAll();
}

// True means the key is used up, even where it changes nothing; false lets DispatchKey go on to
// its own rules, such as Enter for the default button.
bool EditKey(TEdit& edit, TKey key) {
  const int start = edit.SelStart(), length = edit.SelLength(), size = int(edit.Text().size());
  switch (key) {
    // With a selection, Left and Right only collapse it to its near end: for 3 characters from
    // position 2 the caret goes to 2 or to 5. Without one the caret moves by one.
    case TKey::Left: edit.SetSelection(length ? start : start - 1, 0); return true;
    case TKey::Right: edit.SetSelection(length ? start + length : start + 1, 0); return true;
    case TKey::Home: edit.SetSelection(0, 0); return true;
    case TKey::End: edit.SetSelection(size, 0); return true;
    case TKey::Backspace:
    case TKey::Delete:
      if (edit.ReadOnly()) return true;
      // Without a selection, the one character to remove is selected first, so both cases end in
      // the same SetSelText. In "abc" with the caret at 2, Backspace selects and removes "b",
      // Delete removes "c".
      if (!length) {
        if (key == TKey::Backspace ? start == 0 : start == size) return true;
        edit.SetSelection(key == TKey::Backspace ? start - 1 : start, 1);
      }
      edit.SetSelText("");
      return true;
    default: return false;
  }
}

void SelectItem(TListBox& list, int index) {
  // Click runs only when the selection really moves, so Up on the first item does not repeat it.
  if (index == list.ItemIndex()) return;
  HandleEvent([&list, index] {
    list.SetItemIndex(index);
    list.Click();
  });
}

bool ListKey(TListBox& list, TKey key) {
  const int last = list.Count() - 1;
  switch (key) {
    // In an empty list last is -1 and the key is used up without effect. From an ItemIndex of -1
    // both Up and Down reach item 0.
    case TKey::Up: if (last >= 0) SelectItem(list, std::max(0, list.ItemIndex() - 1)); return true;
    case TKey::Down: if (last >= 0) SelectItem(list, std::min(last, list.ItemIndex() + 1)); return true;
    case TKey::Home: if (last >= 0) SelectItem(list, 0); return true;
    case TKey::End: if (last >= 0) SelectItem(list, last); return true;
    case TKey::Enter:
      // Declining Enter here lets DispatchKey press the default button.
      if (!list.OnDblClick) return false;
      HandleEvent([&list] { list.DblClick(); });
      return true;
    default: return false;
  }
}

}  // namespace

const TButton* FramedButton(const TForm& form) {
  // Enabled with every parent below the form; a disabled form (a modal one over it) keeps its frame.
  auto enabled = [](const TControl& control) {
    for (const TControl* c = &control; c && c != c->Form(); c = c->Parent())
      if (!c->Enabled()) return false;
    return true;
  };
  // A focused button that is disabled gives no frame at all; the search for a default button is
  // not tried then.
  if (auto* focused = dynamic_cast<const TButton*>(form.ActiveControl())) return enabled(*focused) ? focused : nullptr;
  for (const TControl* control : AllControls(form))
    if (auto* button = dynamic_cast<const TButton*>(control); button && button->Default() && button->Showing() && enabled(*button))
      return button;
  return nullptr;
}

bool DispatchKey(TForm& form, const TKeyPress& key) {
  // The key counts as taken, so the view does not hand it to a control of a form that is disabled.
  if (!TakesInput(form)) return true;
  if (key.Key == TKey::F4 && key.Alt) {
    DispatchClose(form);
    return true;
  }
  if (key.Key == TKey::Tab && !key.Alt && !key.Ctrl) {
    if (TControl* next = NextTabStop(form, form.ActiveControl(), !key.Shift)) FocusFromKeyboard(form, *next);
    return true;
  }
  if (key.Key == TKey::Character && key.Alt) {
    for (TControl* control : AllControls(form)) {
      // Several controls may share an access key; the search goes on until one of them can act on
      // it.
      if (control->AccessKey() != key.Character || !control->Showing()) continue;
      if (IsButton(control) && control->CanFocus()) {
        // The button is pressed without receiving the focus, unlike a click on it.
        PressButton(*control);
        break;
      }
      auto* label = dynamic_cast<TLabel*>(control);
      if (label && label->Enabled() && label->FocusControl() && label->FocusControl()->CanFocus()) {
        FocusFromKeyboard(form, *label->FocusControl());
        break;
      }
    }
    return true;
  }
  if (key.Alt || key.Ctrl) return false;

  TControl* focused = form.ActiveControl();
  // A control that has lost the ability to take input counts as no focus, so Enter can still reach
  // the default button.
  if (focused && !focused->CanFocus()) focused = nullptr;
  const bool inMemo = dynamic_cast<TMemo*>(focused) != nullptr;
  // Edit and list boxes come first because they use arrows, Home, End and sometimes Enter
  // themselves; what they decline falls through to the switch.
  if (auto* edit = dynamic_cast<TEdit*>(focused); edit && EditKey(*edit, key.Key)) return true;
  if (auto* list = dynamic_cast<TListBox*>(focused); list && ListKey(*list, key.Key)) return true;
  switch (key.Key) {
    case TKey::Enter:
      if (inMemo) return false;
      if (focused && IsButton(focused)) PressButton(*focused);
      else if (TControl* button = FindButton(form, false)) PressButton(*button);
      return true;
    case TKey::Escape:
      if (inMemo) return false;
      if (TControl* button = FindButton(form, true)) PressButton(*button);
      return true;
    case TKey::Space:
      // In an edit box Space ends in false, which leaves it to arrive as typed text.
      if (focused && IsButton(focused)) PressButton(*focused);
      else if (auto* box = dynamic_cast<TCheckBox*>(focused)) ToggleCheckBox(*box);
      else if (auto* radio = dynamic_cast<TRadioButton*>(focused)) ChooseRadioButton(*radio);
      else return false;
      return true;
    case TKey::Left:
    case TKey::Right:
    case TKey::Up:
    case TKey::Down:
      if (auto* radio = dynamic_cast<TRadioButton*>(focused)) {
        MoveInGroup(form, *radio, key.Key == TKey::Right || key.Key == TKey::Down);
        return true;
      }
      return false;
    default:
      return false;
  }
}

TControl* NextTabStop(const TForm& form, const TControl* from, bool forward) {
  std::vector<TControl*> order;
  TabOrderOf(form, order);
  const int count = int(order.size());
  const auto it = std::find(order.begin(), order.end(), from);
  // A null control, or one outside the tab order, gives -1: the search then starts at the first or
  // last entry.
  const int start = it == order.end() ? -1 : int(it - order.begin());
  // The last step comes back to the starting control, so a form with a single tab stop returns
  // that one. With 4 entries, going back from 0 visits 3, 2, 1 and then 0.
  for (int step = 1; step <= count; ++step) {
    const int i = start < 0 ? (forward ? step - 1 : count - step) : ((start + (forward ? step : -step)) % count + count) % count;
    if (IsTabStop(order[size_t(i)])) return order[size_t(i)];
  }
  return nullptr;
}

void DispatchClick(TControl& control) {
  TForm* form = control.Form();
  if (!form || !TakesInput(*form) || !control.CanFocus()) return;
  // The focus is set before the action, so a handler already sees this control as the active one.
  form->SetActiveControl(&control);
  if (IsButton(&control)) PressButton(control);
  else if (auto* box = dynamic_cast<TCheckBox*>(&control)) ToggleCheckBox(*box);
  else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) ChooseRadioButton(*radio);
}

bool DispatchText(TForm& form, const std::string& utf8) {
  if (!TakesInput(form)) return false;
  auto* edit = dynamic_cast<TEdit*>(form.ActiveControl());
  if (!edit || !edit->CanFocus() || edit->ReadOnly()) return false;
  std::string text;
  if (!TextFromUtf8(utf8, edit->Font().Charset, text)) return false;
  // The cast matters where char is signed: byte 0xE9 would be -23 and be dropped as a control
  // character.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }),
             text.end());
  // Text of control characters alone must not reach SetSelText, which would replace the selection
  // with nothing.
  if (text.empty()) return false;
  edit->SetSelText(text);
  return true;
}

void DispatchItemClick(TControl& control, int index, bool doubleClick) {
  auto* list = dynamic_cast<TListBox*>(&control);
  TForm* form = control.Form();
  if (!list || !form || !TakesInput(*form) || !control.CanFocus()) return;
  form->SetActiveControl(list);
  // A click beside the items has given the list the focus by now, but leaves its selection alone.
  if (index < 0 || index >= list->Count()) return;
  SelectItem(*list, index);
  // The item is selected first, so the code that opens it can read ItemIndex.
  if (doubleClick) HandleEvent([list] { list->DblClick(); });
}

void DispatchClose(TForm& form) {
  if (!TakesInput(form)) return;
  HandleEvent([&form] { form.Close(); });
}

void PressButton(TControl& button) {
  TForm* form = button.Form();
  // Views may call this directly, so it makes the full check itself instead of relying on its
  // callers.
  if (!form || !TakesInput(*form) || !button.CanFocus()) return;
  HandleEvent([&button] { button.Click(); });
}
