// The names of keys, as the headless view's scripts and the tests write them: in a file of their
// own, since the programs that take real keys leave it out of their link.
#include <cctype>

#include "platform/Errors.h"
#include "platform/vcl/Input.h"

namespace {

struct KeyName {
  const char* name;
  TKey key;
};
// Parse searches this table by name and ToString by key, so one entry serves both directions.
// TKey::Character and TKey::None have no entry and are handled apart.
constexpr KeyName kKeyNames[] = {{"Enter", TKey::Enter}, {"Esc", TKey::Escape}, {"Tab", TKey::Tab},   {"Space", TKey::Space},
                                 {"Left", TKey::Left},   {"Right", TKey::Right}, {"Up", TKey::Up},     {"Down", TKey::Down},
                                 {"F4", TKey::F4},       {"Backspace", TKey::Backspace}, {"Delete", TKey::Delete},
                                 {"Home", TKey::Home},   {"End", TKey::End}};

}  // namespace

TKeyPress TKeyPress::Parse(const std::string& text) {
  TKeyPress press;
  std::string rest = text;
  for (;;) {
    const size_t plus = rest.find('+');
    // A plus sign at the very end is no separator. "Shift+Tab" splits at 5 into the modifier
    // "Shift" and the rest "Tab"; "A+" stays whole and raises below.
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
  // These spellings are only read: ToString writes "Esc" and "Enter" for them.
  if (rest == "Escape") press.Key = TKey::Escape;
  else if (rest == "Return") press.Key = TKey::Enter;
  else if (rest.size() == 1 && isalnum(static_cast<unsigned char>(rest[0]))) {
    press.Key = TKey::Character;
    // Upper case is what DispatchKey compares with a control's access key, so "Alt+n" and "Alt+N"
    // are the same press.
    press.Character = char(toupper(static_cast<unsigned char>(rest[0])));
  } else {
    throw Exception("Unknown key " + text);
  }
  return press;
}

std::string TKeyPress::ToString() const {
  // The order of modifiers is fixed, so "Shift+Ctrl+A" comes back as "Ctrl+Shift+A".
  std::string text = std::string(Ctrl ? "Ctrl+" : "") + (Alt ? "Alt+" : "") + (Shift ? "Shift+" : "");
  if (Key == TKey::Character) return text + Character;
  for (const KeyName& k : kKeyNames)
    if (Key == k.key) return text + k.name;
  // Reached for TKey::None; Parse does not accept this text.
  return text + "?";
}
