/*
 * Builds the controls of a form from a layout text. Parser first turns the text into a tree of
 * objects with their properties, knowing nothing of the control classes. Loader then walks the
 * tree from the root: it creates each control through the class table, inserts it into its
 * container, applies its properties and events, and goes on to its children. The As methods of
 * TLayoutValue check the kind of a value when it is used, and their errors gain the layout's name
 * and line in Loader.
 */
#include "platform/vcl/Layout.h"

#include <cctype>

#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"

namespace {

Exception WrongKind(const char* expected, const TLayoutValue& value) {
  // The texts are indexed by Kind, so their order must follow that enumeration.
  static const char* const kinds[] = {"a number", "a string", "an identifier", "a set", "a list of strings"};
  return Exception(Format("%s expected, not %s", expected, kinds[value.Kind]));
}

// A recursive descent parser over one position, at_, and the line it is on. The reading methods
// skip blanks first and leave at_ just behind what they read. The name is held by reference and
// the text as a view, so both must outlive the parser.
class Parser {
 public:
  Parser(const std::string& layoutName, std::string_view text) : name_(layoutName), text_(text) {}

  TLayoutObject Layout() {
    Skip();
    TLayoutObject root = Object();
    Skip();
    // A layout is exactly one object; only blanks and comments may follow it.
    if (at_ < text_.size()) throw Fail("text after the last \"end\"");
    return root;
  }

 private:
  Exception Fail(const std::string& what) const { return Exception(Format("Layout %s, line %d: %s", name_.c_str(), line_, what.c_str())); }

  // Blanks, line ends and comments.
  void Skip() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Line ends are passed only here, since strings may not contain them, and so line_ stays
      // right for the error messages.
      if (c == '\n') ++line_, ++at_;
      else if (c == ' ' || c == '\t' || c == '\r') ++at_;
      else if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else break;
    }
  }

  bool Peek(char c) {
    Skip();
    return at_ < text_.size() && text_[at_] == c;
  }

  void Expect(char c) {
    if (!Peek(c)) throw Fail(Format("\"%c\" expected", c));
    ++at_;
  }

  // The dot makes a name such as Font.Charset a single identifier. Digits and dots are allowed
  // after the first character only.
  static bool NameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

  std::string Identifier(const char* what) {
    Skip();
    const size_t start = at_;
    if (at_ < text_.size() && (isalpha(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
      while (at_ < text_.size() && NameChar(text_[at_])) ++at_;
    if (at_ == start) throw Fail(Format("%s expected", what));
    return std::string(text_.substr(start, at_ - start));
  }

  std::string String() {
    Expect('"');
    std::string text;
    for (;;) {
      // A string ends on its own line, so a forgotten quote is reported where it happened instead
      // of swallowing the lines below.
      if (at_ >= text_.size() || text_[at_] == '\n') throw Fail("unterminated string");
      const char c = text_[at_++];
      if (c != '"') {
        // A doubled quote stands for one quote: "a""b" is read as a"b.
        text += c;
      } else if (at_ < text_.size() && text_[at_] == '"') {
        text += '"';
        ++at_;
      } else {
        return text;
      }
    }
  }

  long long Number() {
    Skip();
    bool negative = false;
    // Value has already seen a character at this position, so no test for the end of the text is
    // needed.
    if (text_[at_] == '-') negative = true, ++at_;
    const bool hex = at_ < text_.size() && text_[at_] == '$';
    if (hex) ++at_;
    const size_t start = at_;
    long long value = 0;
    while (at_ < text_.size() && (hex ? isxdigit(static_cast<unsigned char>(text_[at_])) : isdigit(static_cast<unsigned char>(text_[at_])))) {
      const char c = text_[at_++];
      value = value * (hex ? 16 : 10) + (isdigit(static_cast<unsigned char>(c)) ? c - '0' : (tolower(c) - 'a' + 10));
      // Testing after each digit keeps value far below the limit of long long, however many digits
      // follow.
      if (value > 0xFFFFFFFFLL) throw Fail("number too large");
    }
    if (at_ == start) throw Fail("number expected");
    // Hexadecimal numbers wrap to signed 32 bits so that system colours match TColor: $8000000F
    // becomes -2147483633, which is clBtnFace. Decimal numbers keep their value.
    if (hex && value > 0x7FFFFFFF) value -= 0x100000000LL;
    return negative ? -value : value;
  }

  // The first character alone decides the kind. Whether the kind suits the property is found out
  // later, by the As methods.
  TLayoutValue Value() {
    Skip();
    TLayoutValue value;
    if (at_ >= text_.size()) throw Fail("value expected");
    const char c = text_[at_];
    if (c == '"') {
      value.Kind = TLayoutValue::String;
      value.Text = String();
    } else if (c == '-' || c == '$' || isdigit(static_cast<unsigned char>(c))) {
      value.Kind = TLayoutValue::Integer;
      value.IntegerValue = Number();
    } else if (c == '[') {
      ++at_;
      value.Kind = TLayoutValue::Set;
      // An empty set is allowed, but a comma must be followed by another member.
      if (!Peek(']')) {
        value.Items.push_back(Identifier("set member"));
        while (Peek(',')) {
          ++at_;
          value.Items.push_back(Identifier("set member"));
        }
      }
      Expect(']');
    } else if (c == '(') {
      ++at_;
      // The strings follow each other without commas. At the end of the text String raises, so a
      // missing bracket cannot keep the loop running.
      value.Kind = TLayoutValue::Strings;
      while (!Peek(')')) value.Items.push_back(String());
      ++at_;
    } else {
      value.Kind = TLayoutValue::Identifier;
      value.Text = Identifier("value");
    }
    return value;
  }

  TLayoutObject Object(int depth = 0) {
    // Deeper than any window needs, and far from the end of the stack.
    if (depth > 64) throw Fail("controls nested too deep");
    TLayoutObject object;
    if (Identifier("\"object\"") != "object") throw Fail("\"object\" expected");
    object.Line = line_;
    object.Name = Identifier("control name");
    Expect(':');
    object.ClassName = Identifier("class name");
    for (;;) {
      Skip();
      if (at_ >= text_.size()) throw Fail(Format("\"end\" of %s expected", object.Name.c_str()));
      // The line is noted before the value is read, since a list of strings may run over several
      // lines and errors should name the property's line.
      const int line = line_;
      const std::string word = Identifier("property, \"object\" or \"end\"");
      if (word == "end") return object;
      if (word == "object") {
        // Steps back over the word, because the nested call reads "object" itself.
        at_ -= word.size();
        object.Children.push_back(Object(depth + 1));
        continue;
      }
      Expect('=');
      object.Properties.push_back(TLayoutProperty{word, Value(), line});
    }
  }

  const std::string& name_;
  std::string_view text_;
  size_t at_ = 0;
  int line_ = 1;
};

// Applies a parsed tree to an existing form. The form and the name are references that must
// outlive the loader.
class Loader {
 public:
  Loader(TForm& form, const std::string& layoutName) : form_(form), name_(layoutName) {}

  void Load(const TLayoutObject& root) {
    if (root.ClassName != form_.ClassName())
      throw Fail(root.Line, Format("the layout is of class %s, the form of class %s", root.ClassName.c_str(), form_.ClassName()));
    form_.SetName(root.Name);
    // The form's own properties are set before its children exist, so each child enters a form
    // that already has its font and size.
    Apply(form_, root);
    Build(form_, root);
    try {
      form_.FinishLoading();
    } catch (const Exception& e) {
      // FinishLoading knows no line, so its errors are reported at the root object.
      throw Fail(root.Line, e.Message);
    }
    // Alignment comes last, when every control has been inserted and has its properties.
    form_.AlignControls();
  }

 private:
  Exception Fail(int line, const std::string& what) const {
    return Exception(Format("Layout %s, line %d: %s", name_.c_str(), line, what.c_str()));
  }

  void Build(TWinControl& container, const TLayoutObject& object) {
    for (const TLayoutObject& child : object.Children) {
      std::unique_ptr<TControl> created = CreateControlOfClass(child.ClassName);
      if (!created) throw Fail(child.Line, "unknown class " + child.ClassName);
      // Names are unique in the whole form, not just within a container. The test precedes the
      // insertion, so a control is not mistaken for its own double.
      if (child.Name == form_.Name() || form_.FindComponent(child.Name))
        throw Fail(child.Line, "a second control named " + child.Name);
      created->SetName(child.Name);
      // Inserted before its properties are applied, so CharsetOf reads the font the control has
      // inside its container. The container owns it from here on; control is only a reference.
      TControl& control = container.InsertControl(std::move(created));
      Apply(control, child);
      auto* inner = dynamic_cast<TWinControl*>(&control);
      if (!inner && !child.Children.empty())
        throw Fail(child.Children.front().Line, Format("%s %s cannot hold controls", child.ClassName.c_str(), child.Name.c_str()));
      if (inner) Build(*inner, child);
    }
  }

  // Strings go into the code page of the font the control ends up with.
  int CharsetOf(const TControl& control, const TLayoutObject& object) const {
    int charset = control.Font().Charset;
    // The whole list is searched before any property is set, because Font.Charset may stand below
    // the texts that depend on it. If it occurs twice, the last one counts.
    for (const TLayoutProperty& p : object.Properties)
      if (p.Name == "Font.Charset") {
        if (p.Value.Kind == TLayoutValue::Integer) charset = int(p.Value.IntegerValue);
        else IdentToCharset(p.Value.Text, charset);
      }
    return charset;
  }

  void Apply(TControl& control, const TLayoutObject& object) {
    const int charset = CharsetOf(control, object);
    for (const TLayoutProperty& p : object.Properties) {
      // The capital after "On" tells an event such as OnClick from a property whose name merely
      // begins with these letters.
      if (p.Name.size() > 2 && p.Name.compare(0, 2, "On") == 0 && isupper(static_cast<unsigned char>(p.Name[2]))) {
        if (p.Value.Kind != TLayoutValue::Identifier) throw Fail(p.Line, "handler name expected");
        const TNotifyEvent* handler = form_.FindHandler(p.Value.Text);
        if (!handler) throw Fail(p.Line, Format("%s has no handler %s", form_.ClassName(), p.Value.Text.c_str()));
        if (!control.SetEvent(p.Name, *handler))
          throw Fail(p.Line, Format("%s has no event %s", control.ClassName(), p.Name.c_str()));
        continue;
      }
      // A copy, since the tree is read-only here and the texts are converted in place.
      TLayoutValue value = p.Value;
      const auto convert = [&](std::string& text) {
        std::string converted;
        if (!TextFromUtf8(text, charset, converted))
          throw Fail(p.Line, Format("the text of %s is not UTF-8 or has a character outside code page %u", p.Name.c_str(),
                                    CodePageOfCharset(charset)));
        text = converted;
      };
      // Only quoted texts are converted; identifiers and set members are compared as they were
      // written.
      if (value.Kind == TLayoutValue::String) convert(value.Text);
      if (value.Kind == TLayoutValue::Strings)
        for (std::string& item : value.Items) convert(item);
      bool known;
      try {
        // Two failures are kept apart: false means the control has no such property, an exception
        // means that the value does not suit it. The exception is raised again with the property's
        // name and line.
        known = control.SetProperty(p.Name, value);
      } catch (const Exception& e) {
        throw Fail(p.Line, Format("%s: %s", p.Name.c_str(), e.Message.c_str()));
      }
      if (!known) throw Fail(p.Line, Format("%s has no property %s", control.ClassName(), p.Name.c_str()));
    }
  }

  TForm& form_;
  const std::string& name_;
};

}  // namespace

int TLayoutValue::AsInteger() const {
  if (Kind != Integer) throw WrongKind("a number", *this);
  // The parser lets decimal numbers up to 4294967295 through, more than an int holds.
  if (IntegerValue < INT32_MIN || IntegerValue > INT32_MAX) throw Exception("number out of range");
  return int(IntegerValue);
}

int TLayoutValue::AsInteger(int low, int high) const {
  const int value = AsInteger();
  // Both limits belong to the range.
  if (value < low || value > high) throw Exception(Format("number out of range (%d to %d)", low, high));
  return value;
}

bool TLayoutValue::AsBoolean() const {
  // Just these two spellings of each are accepted; "TRUE" or 1 raises.
  if (Kind == Identifier && (Text == "true" || Text == "True")) return true;
  if (Kind == Identifier && (Text == "false" || Text == "False")) return false;
  throw Exception("true or false expected");
}

// The result refers into this value. Loader passes a local copy to SetProperty, so a control must
// copy whatever it keeps.
const std::string& TLayoutValue::AsString() const {
  if (Kind != String) throw WrongKind("a string", *this);
  return Text;
}

const std::string& TLayoutValue::AsIdentifier() const {
  if (Kind != Identifier) throw WrongKind("an identifier", *this);
  return Text;
}

const std::vector<std::string>& TLayoutValue::AsSet() const {
  if (Kind != Set) throw WrongKind("a set", *this);
  return Items;
}

const std::vector<std::string>& TLayoutValue::AsStrings() const {
  if (Kind != Strings) throw WrongKind("a list of strings", *this);
  return Items;
}

TColor TLayoutValue::AsColor() const {
  // A number is taken as the colour itself, so $FF0000 is blue, as in clBlue.
  if (Kind == Integer) return TColor(IntegerValue);
  TColor color;
  if (!IdentToColor(AsIdentifier(), color)) throw Exception("unknown colour " + Text);
  return color;
}

void TLayoutValue::UnknownValue(const char*) const { throw Exception("unknown value " + Text); }

void TLayoutValue::UnknownMember(const std::string& member) { throw Exception("unknown set member " + member); }

TLayoutObject ParseLayout(const std::string& layoutName, std::string_view text) { return Parser(layoutName, text).Layout(); }

namespace {

template <typename T>
std::unique_ptr<TControl> Make() {
  // One plain function for each class, so that the table below can hold its address.
  return std::make_unique<T>();
}

struct ControlClass {
  const char* name;
  std::unique_ptr<TControl> (*make)();
};

// The classes a layout may name. A new control class needs an entry here, or Build reports it as
// unknown.
constexpr ControlClass kControlClasses[] = {
    {TButton::kClassName, Make<TButton>},   {TBitBtn::kClassName, Make<TBitBtn>},
    {TEdit::kClassName, Make<TEdit>},       {TMemo::kClassName, Make<TMemo>},
    {TCheckBox::kClassName, Make<TCheckBox>}, {TRadioButton::kClassName, Make<TRadioButton>},
    {TGroupBox::kClassName, Make<TGroupBox>}, {TLabel::kClassName, Make<TLabel>},
    {TListBox::kClassName, Make<TListBox>}, {TPanel::kClassName, Make<TPanel>},
    {TImage::kClassName, Make<TImage>},     {TGauge::kClassName, Make<TGauge>},
};

}  // namespace

std::unique_ptr<TControl> CreateControlOfClass(const std::string& className) {
  for (const ControlClass& c : kControlClasses)
    if (className == c.name) return c.make();
  return nullptr;
}

void LoadLayout(TForm& form, const std::string& resourceName) {
  TResourceStream stream(HInstance(), resourceName, RT_RCDATA);
  // The view points into the stream's memory, so the stream has to live until loading is done.
  LoadLayoutText(form, resourceName, std::string_view(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size())));
}

void LoadLayoutText(TForm& form, const std::string& layoutName, std::string_view text) {
  // The text is parsed to its end before Load touches the form, so a syntax error leaves the form
  // as it was.
  Loader(form, layoutName).Load(ParseLayout(layoutName, text));
}
