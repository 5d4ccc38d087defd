#pragma once
// Window layouts: a text resource per form, named after the form's class in upper case, and the
// loader that builds the form's controls from it.
//
//   # A comment runs to the end of its line.
//   object Form2: TForm2                 the form itself; its class must be the form's class
//     Caption = "Installer"              strings in double quotes, "" for a quote, UTF-8
//     ClientWidth = 555                  integers, or $ and hexadecimal digits
//     Color = clSkyBlue                  identifiers: values, colours, true and false
//     BorderIcons = [biSystemMenu]       sets
//     Font.Style = [fsBold]              properties of a property, after a dot
//     OnShow = FormShow                  events name a handler that the form class registers
//     object M1: TMemo                   a child control: name and class
//       Lines = (                        string lists, one string a line
//         "first line"
//         "second line"
//       )
//     end
//   end
//
// Strings are stored in the code page of the control's font character set. An unknown class,
// property, value, handler or control name, and a duplicate control name, are errors at load.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vcl/Graphics.h"

class TControl;
class TForm;

struct TLayoutValue {
  enum TKind { Integer, String, Identifier, Set, Strings };
  TKind Kind = Integer;
  long long IntegerValue = 0;
  std::string Text;                // a string or an identifier
  std::vector<std::string> Items;  // the members of a set, or the strings of a list

  // Each raises Exception naming what was expected when the value is of another kind.
  int AsInteger() const;
  // A number within [low, high]: positions and sizes are kept small enough that adding a few of
  // them never overflows.
  int AsInteger(int low, int high) const;
  int AsCoordinate() const { return AsInteger(-32768, 32767); }
  int AsSize() const { return AsInteger(0, 32767); }
  bool AsBoolean() const;
  const std::string& AsString() const;
  const std::string& AsIdentifier() const;
  const std::vector<std::string>& AsSet() const;
  const std::vector<std::string>& AsStrings() const;
  // A colour name or a $00BBGGRR number.
  TColor AsColor() const;
  // One of the named values.
  template <class E>
  E AsEnum(std::initializer_list<std::pair<const char*, E>> names) const {
    const std::string& name = AsIdentifier();
    for (const auto& [text, value] : names)
      if (name == text) return value;
    UnknownValue(names.size() ? names.begin()->first : "");
  }
  // A set of the named flags, or-ed together.
  template <class E>
  unsigned AsFlags(std::initializer_list<std::pair<const char*, E>> names) const {
    unsigned flags = 0;
    for (const std::string& member : AsSet()) {
      bool known = false;
      for (const auto& [text, value] : names)
        if (member == text) flags |= unsigned(value), known = true;
      if (!known) UnknownMember(member);
    }
    return flags;
  }

 private:
  [[noreturn]] void UnknownValue(const char* example) const;
  [[noreturn]] static void UnknownMember(const std::string& member);
};

struct TLayoutProperty {
  std::string Name;
  TLayoutValue Value;
  int Line = 0;
};

struct TLayoutObject {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TLayoutProperty> Properties;
  std::vector<TLayoutObject> Children;
};

// Reads layout text; raises Exception "Layout NAME, line N: ..." for a syntax error.
TLayoutObject ParseLayout(const std::string& layoutName, std::string_view text);

// A control of one of the framework's classes by its name ("TButton"); null for an unknown one.
std::unique_ptr<TControl> CreateControlOfClass(const std::string& className);

// Builds the form from the RT_RCDATA resource of that name in the program's module: the form's
// own properties, then its controls, handlers bound by name. Raises EResNotFound for a missing
// layout and Exception "Layout NAME, line N: ..." for anything it cannot build.
void LoadLayout(TForm& form, const std::string& resourceName);
// The same from text, for layouts that are not resources.
void LoadLayoutText(TForm& form, const std::string& layoutName, std::string_view text);
