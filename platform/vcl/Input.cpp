#include "platform/vcl/Input.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Errors.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

struct KeyName {
  const char* name;
  TKey key;
};
constexpr KeyName kKeyNames[] = {{"Enter", TKey::Enter}, {"Esc", TKey::Escape}, {"Tab", TKey::Tab},   {"Space", TKey::Space},
                                 {"Left", TKey::Left},   {"Right", TKey::Right}, {"Up", TKey::Up},     {"Down", TKey::Down},
                                 {"F4", TKey::F4}};

bool TakesInput(const TForm& form) { return form.Visible() && form.Enabled(); }

bool IsButton(const TControl* control) { return dynamic_cast<const TButton*>(control) != nullptr; }

// Every control in the order Tab visits them: each container's children in their own tab order,
// in the container's place.
void TabOrderOf(const TWinControl& container, std::vector<TControl*>& order) {
  for (TControl* child : container.TabList()) {
    order.push_back(child);
    if (auto* inner = dynamic_cast<TWinControl*>(child)) TabOrderOf(*inner, order);
  }
}

// Of a group of radio buttons only the checked one is a tab stop.
bool IsTabStop(const TControl* control) {
  if (!control->CanFocus() || !control->TabStop()) return false;
  if (auto* radio = dynamic_cast<const TRadioButton*>(control)) return radio->Checked();
  return true;
}

// The first button of the form, in layout order, that is default (or cancel) and can take input.
TControl* FindButton(const TForm& form, bool cancel) {
  for (TControl* control : AllControls(form))
    if (auto* button = dynamic_cast<TButton*>(control))
      if ((cancel ? button->Cancel() : button->Default()) && button->CanFocus()) return button;
  return nullptr;
}

void ToggleCheckBox(TCheckBox& box) {
  HandleEvent([&box] {
    box.SetChecked(!box.Checked());
    box.Click();
  });
}

void ChooseRadioButton(TRadioButton& radio) {
  HandleEvent([&radio] {
    if (radio.Checked()) return;
    radio.SetChecked(true);
    radio.Click();
  });
}

// The arrows go round the radio buttons of the group that can take input.
void MoveInGroup(TForm& form, TRadioButton& current, bool forward) {
  std::vector<TRadioButton*> group;
  for (TControl* sibling : current.Parent()->TabList())
    if (auto* radio = dynamic_cast<TRadioButton*>(sibling); radio && (radio == &current || radio->CanFocus())) group.push_back(radio);
  const int count = int(group.size());
  const int at = int(std::find(group.begin(), group.end(), &current) - group.begin());
  TRadioButton* next = group[size_t(((at + (forward ? 1 : -1)) % count + count) % count)];
  if (next == &current) return;
  form.SetActiveControl(next);
  ChooseRadioButton(*next);
}

}  // namespace

TKeyPress TKeyPress::Parse(const std::string& text) {
  TKeyPress press;
  std::string rest = text;
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus + 1 == rest.size()) break;
    const std::string modifier = rest.substr(0, plus);
    if (modifier == "Shift") press.Shift = true;
    else if (modifier == "Alt") press.Alt = true;
    else if (modifier == "Ctrl") press.Ctrl = true;
    else throw Exception("Unknown key " + text);
    rest = rest.substr(plus + 1);
  }
  for (const KeyName& k : kKeyNames)
    if (rest == k.name) {
      press.Key = k.key;
      return press;
    }
  if (rest == "Escape") press.Key = TKey::Escape;
  else if (rest == "Return") press.Key = TKey::Enter;
  else if (rest.size() == 1 && isalnum(static_cast<unsigned char>(rest[0]))) {
    press.Key = TKey::Character;
    press.Character = char(toupper(static_cast<unsigned char>(rest[0])));
  } else {
    throw Exception("Unknown key " + text);
  }
  return press;
}

std::string TKeyPress::ToString() const {
  std::string text = std::string(Ctrl ? "Ctrl+" : "") + (Alt ? "Alt+" : "") + (Shift ? "Shift+" : "");
  if (Key == TKey::Character) return text + Character;
  for (const KeyName& k : kKeyNames)
    if (Key == k.key) return text + k.name;
  return text + "?";
}

bool DispatchKey(TForm& form, const TKeyPress& key) {
  if (!TakesInput(form)) return true;
  if (key.Key == TKey::F4 && key.Alt) {
    DispatchClose(form);
    return true;
  }
  if (key.Key == TKey::Tab && !key.Alt && !key.Ctrl) {
    if (TControl* next = NextTabStop(form, form.ActiveControl(), !key.Shift)) form.SetActiveControl(next);
    return true;
  }
  if (key.Key == TKey::Character && key.Alt) {
    for (TControl* control : AllControls(form))
      if (IsButton(control) && control->AccessKey() == key.Character && control->CanFocus()) {
        PressButton(*control);
        break;
      }
    return true;
  }
  if (key.Alt || key.Ctrl) return false;

  TControl* focused = form.ActiveControl();
  if (focused && !focused->CanFocus()) focused = nullptr;
  const bool inMemo = dynamic_cast<TMemo*>(focused) != nullptr;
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
  const int start = it == order.end() ? -1 : int(it - order.begin());
  for (int step = 1; step <= count; ++step) {
    const int i = start < 0 ? (forward ? step - 1 : count - step) : ((start + (forward ? step : -step)) % count + count) % count;
    if (IsTabStop(order[size_t(i)])) return order[size_t(i)];
  }
  return nullptr;
}

void DispatchClick(TControl& control) {
  TForm* form = control.Form();
  if (!form || !TakesInput(*form) || !control.CanFocus()) return;
  form->SetActiveControl(&control);
  if (IsButton(&control)) PressButton(control);
  else if (auto* box = dynamic_cast<TCheckBox*>(&control)) ToggleCheckBox(*box);
  else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) ChooseRadioButton(*radio);
}

void DispatchClose(TForm& form) {
  if (!TakesInput(form)) return;
  HandleEvent([&form] { form.Close(); });
}

void PressButton(TControl& button) {
  TForm* form = button.Form();
  if (!form || !TakesInput(*form) || !button.CanFocus()) return;
  HandleEvent([&button] { button.Click(); });
}
