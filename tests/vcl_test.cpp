// The UI framework without a display: layouts, the keyboard and mouse rules, modal loops, the
// default error handler and the gauge's synchronous redraw, driven through the headless view.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TestHooks.h"
#include "platform/Errors.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/TestSupport.h"

using testing_support::EnvironmentTest;
using testing_support::WritePayload;
using V = std::vector<std::string>;

namespace {

// A form whose handlers record their calls as "Handler Sender"; the handler Fail raises.
class TTestForm : public TForm {
 public:
  // A layout names the class it is for in its first line, and loading compares that with this
  // name. A layout for TOther is refused by a TTestForm, so both must change together.
  static constexpr char kClassName[] = "TTestForm";
  const char* ClassName() const override { return kClassName; }
  // The handlers are registered before the layout is loaded, because loading looks up each handler
  // a layout names and fails with "has no handler" on an unknown one. A test that needs another
  // handler name has to add it to this list.
  explicit TTestForm(const std::string& layout) {
    for (const char* name : {"NextClick", "CancelClick", "RadioClick", "CheckClick", "OtherClick", "FormCreate", "FormShow", "Fail"}) {
      // The init capture gives each handler its own copy of its name. The handlers also hold the
      // form's address, so a form must stay where it was built; the tests construct it in place or
      // through a unique_ptr.
      RegisterHandler(name, [this, handler = std::string(name)](TObject* sender) {
        // A sender that is null or no control is recorded as "-". A form is a control as well, so
        // its own events carry its name, as in "FormShow Dialog".
        const auto* control = dynamic_cast<TControl*>(sender);
        Calls.push_back(handler + " " + (control ? control->Name() : "-"));
        // The call is recorded before the throw, so a failing handler still leaves its entry in
        // Calls.
        if (handler == "Fail") throw Exception("Broken handler");
      });
    }
    // The second argument is the name that error messages give the layout, which is why the
    // expected texts begin with "Layout TTESTFORM".
    LoadLayoutText(*this, "TTESTFORM", layout);
  }
  // Entries are kept in the order of the calls. The record lasts as long as the form, so a test
  // that checks a second phase clears it first.
  std::vector<std::string> Calls;
};

// A form that loads a layout resource of another name.
class TOtherForm : public TForm {
 public:
  static constexpr char kClassName[] = "TOtherForm";
  const char* ClassName() const override { return kClassName; }
  // Loading throws out of the constructor, so no object of this class comes into being while the
  // resource is absent.
  TOtherForm() { LoadLayout(*this, "TNOSUCHFORM"); }
};

// Memo, then a panel with Next (default), Cancel (cancel) and a group of two radio buttons, an
// edit box that is no tab stop, a check box, a hidden and a disabled button.
const char* const kDialog = R"(
object Dialog: TTestForm
  ClientWidth = 300
  ClientHeight = 200
  object Memo: TMemo
    Lines = ("text")
  end
  object Panel: TPanel
    object Next: TButton
      Caption = "&Next"
      Default = true
      OnClick = NextClick
    end
    object Cancel: TButton
      Caption = "C&ancel"
      Cancel = true
      OnClick = CancelClick
    end
    object Group: TGroupBox
      object Accept: TRadioButton
        Caption = "Accept"
        OnClick = RadioClick
      end
      object Decline: TRadioButton
        Caption = "Decline"
        Checked = true
        OnClick = RadioClick
      end
    end
  end
  object Edit: TEdit
    ReadOnly = true
    TabStop = false
  end
  object Check: TCheckBox
    Caption = "&Box"
    OnClick = CheckClick
  end
  object Hidden: TButton
    Caption = "&Hidden"
    Visible = false
    OnClick = OtherClick
  end
  object Off: TButton
    Caption = "&Off"
    Enabled = false
    OnClick = OtherClick
  end
end
)";

// Gives each test a module with the form resources, a headless view and an application. Tests put
// forms into the application with Make, drive them through view_, and read the results from the
// form's Calls, the view's message boxes and its log.
class VclTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    const std::string payload = WritePayload(scratch_.Path() + "/payload", {{"a.txt", "a"}}, "a.txt\r\n1.0\r\n");
    // A failed ASSERT leaves SetUp at once and gtest then skips the test body, but TearDown still
    // runs. It copes with view_ and app_ being null, since reset on an empty unique_ptr does
    // nothing.
    ASSERT_EQ(UseModuleFrom(payload, {"--resources", SETUP_SOURCE_DIR "/resources/forms"}), 0);
    // The application takes its title from this file name, so the default error box is expected
    // under the title "Tester".
    platform::SetModuleFileName("Z:\\opt\\Tester.exe");
    NewApplication();
  }
  // Releases in the reverse order of creation: first the application with its forms, then the
  // view, and last what the base class set up.
  void TearDown() override {
    app_.reset();
    view_.reset();
    platform::SetModuleFileName("");
    EnvironmentTest::TearDown();
  }
  // A fresh view and application, as a new run of a program has.
  void NewApplication() {
    // Both old objects go before a new one is built. Assigning the result of make_unique alone
    // would construct the new view while the old one still lived. The application goes first and
    // comes last, so it has a view for its whole life.
    app_.reset();
    view_.reset();
    view_ = std::make_unique<HeadlessView>();
    app_ = std::make_unique<TApplication>();
  }
  // The application takes ownership of the form. The reference stays good until the application is
  // replaced or reset, so tests call NewApplication before Make and not between Make and the last
  // use of the form.
  TTestForm& Make(const std::string& layout) { return app_->InsertForm(std::make_unique<TTestForm>(layout)); }
  // No focus gives an empty string, the same spelling the keyboard cases use for it.
  std::string Focus(const TForm& form) { return form.ActiveControl() ? form.ActiveControl()->Name() : ""; }

  // Declared before app_ so that the implicit destruction, which runs backwards, also ends the
  // application before the view.
  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<TApplication> app_;
};

// --- Layouts -------------------------------------------------------------------------------

TEST_F(VclTest, LayoutErrorsNameWhatIsWrongAndWhere) {
  struct Case {
    std::string body;  // between the form's first line and its "end"
    std::string message;
  };
  const std::vector<Case> cases = {
      {"  object X: TFoo\n  end\n", "Layout TTESTFORM, line 2: unknown class TFoo"},
      {"  object B: TButton\n    Colour = clRed\n  end\n", "Layout TTESTFORM, line 3: TButton has no property Colour"},
      {"  object B: TButton\n    OnClick = Missing\n  end\n", "Layout TTESTFORM, line 3: TTestForm has no handler Missing"},
      {"  object P: TPanel\n    OnClick = NextClick\n  end\n", "Layout TTESTFORM, line 3: TPanel has no event OnClick"},
      {"  OnPaint = FormShow\n", "Layout TTESTFORM, line 2: TTestForm has no event OnPaint"},
      {"  object I: TImage\n    Caption = \"x\"\n  end\n", "Layout TTESTFORM, line 3: TImage has no property Caption"},
      {"  object B: TButton\n  end\n  object B: TButton\n  end\n", "Layout TTESTFORM, line 4: a second control named B"},
      {"  object B: TButton\n    object C: TButton\n    end\n  end\n", "Layout TTESTFORM, line 3: TButton B cannot hold controls"},
      {"  Caption \"x\"\n", "Layout TTESTFORM, line 2: \"=\" expected"},
      {"  Caption = \"x\n", "Layout TTESTFORM, line 2: unterminated string"},
      {"  object B: TButton\n    Left = \"x\"\n  end\n", "Layout TTESTFORM, line 3: Left: a number expected, not a string"},
      {"  object B: TButton\n    Align = alMiddle\n  end\n", "Layout TTESTFORM, line 3: Align: unknown value alMiddle"},
      {"  Color = clNope\n", "Layout TTESTFORM, line 2: Color: unknown colour clNope"},
      {"  Font.Style = [fsBold, fsHeavy]\n", "Layout TTESTFORM, line 2: Font.Style: unknown set member fsHeavy"},
      {"  Visible = yes\n", "Layout TTESTFORM, line 2: TTestForm has no property Visible"},
      {"  object B: TButton\n    Default = yes\n  end\n", "Layout TTESTFORM, line 3: Default: true or false expected"},
      {"  Caption = \"ł\"\n", "Layout TTESTFORM, line 2: the text of Caption is not UTF-8 or has a character outside code page 1252"},
      {"  Caption = \"\xC3\"\n", "Layout TTESTFORM, line 2: the text of Caption is not UTF-8"},
      {"  object I: TImage\n    Picture = \"NOPICTURE\"\n  end\n", "Layout TTESTFORM, line 3: Picture: Resource NOPICTURE not found"},
      {"  object B: TBitBtn\n    Glyph = \"TFORM2\"\n  end\n", "Layout TTESTFORM, line 3: Glyph: Unknown picture file format in resource TFORM2"},
      {"  ActiveControl = Nope\n", "Layout TTESTFORM, line 1: ActiveControl: TTestForm has no control Nope that takes the focus"},
      {"  object B: TButton\n", "Layout TTESTFORM, line 4: \"end\" of Dialog expected"},
      {"  object B: TButton\n    Width = 40000\n  end\n", "Layout TTESTFORM, line 3: Width: number out of range (0 to 32767)"},
      {"  object B: TButton\n    Left = 99999999999\n  end\n", "Layout TTESTFORM, line 3: number too large"},
      {"  object G: TGauge\n    MaxValue = 2147483647\n    MinValue = 2147483647\n    MaxValue = 0\n  end\n",
       "Layout TTESTFORM, line 5: MaxValue: Value must be between 2147483648 and 2147483647"},
      {[] {
         std::string deep;
         for (int i = 0; i < 100; ++i) deep += "object P" + std::to_string(i) + ": TPanel\n";
         return deep;
       }(),
       "Layout TTESTFORM, line 66: controls nested too deep"},
  };
  for (const Case& c : cases) {
    const std::string layout = "object Dialog: TTestForm\n" + c.body + "end\n";
    try {
      TTestForm form(layout);
      // Reached only when the faulty layout loads. ADD_FAILURE records the failure without
      // throwing, so the remaining cases still run.
      ADD_FAILURE() << "loaded: " << layout;
    } catch (const Exception& e) {
      // Only as much of the message as the case spells out is compared, so a case may leave off
      // the tail. The whole message is printed on a mismatch.
      EXPECT_EQ(e.Message.substr(0, c.message.size()), c.message) << e.Message;
    }
  }
  // These two layouts are faulty in the opening line and after the final "end", which the table
  // cannot express because it wraps each body in both. Here the whole message is compared.
  try {
    TTestForm form("object Dialog: TOther\nend\n");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Layout TTESTFORM, line 1: the layout is of class TOther, the form of class TTestForm");
  }
  try {
    TTestForm form("object Dialog: TTestForm\nend\nend\n");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Layout TTESTFORM, line 3: text after the last \"end\"");
  }
  EXPECT_THROW(TOtherForm(), EResNotFound);
  try {
    // This block needs no ADD_FAILURE: the check above already demands the exception, and this one
    // looks at its text.
    TOtherForm form;
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message, "Resource TNOSUCHFORM not found");
  }
}

TEST_F(VclTest, AFormFindsItsControlsByNameAndClassOrFails) {
  TTestForm form(kDialog);
  EXPECT_EQ(form.Control<TButton>("Next")->Caption(), "&Next");
  // Decline sits in Group, which sits in Panel, so the search by name goes down through nested
  // containers and not just the form's direct children.
  EXPECT_EQ(form.Control<TRadioButton>("Decline")->Parent()->Name(), "Group");
  try {
    form.Control<TButton>("Nope");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "TTestForm has no control Nope");
  }
  try {
    form.Control<TButton>("Memo");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // A control of the right name but the wrong class gets a message of its own, naming both
    // classes, instead of passing for a control that does not exist.
    EXPECT_EQ(e.Message, "Control Memo of TTestForm is a TMemo, not a TButton");
  }
}

TEST_F(VclTest, LayoutValuesFontsColoursAndCodePages) {
  TTestForm form(R"(
# a comment
object Dialog: TTestForm
  Caption = "He said ""yes"" # not a comment"
  Color = $00F0CAA6
  Font.Name = "MS Sans Serif"
  Font.Size = 8
  object Inherits: TCheckBox
    Caption = "Zażółć"
    Font.Charset = EASTEUROPE_CHARSET
  end
  object Own: TButton
    Font.Height = 13
    Font.Style = [fsBold, fsItalic]
    Font.Color = clBlue
  end
  object Lines: TMemo
    Lines = (
      " "
      ""
      "Skróty"
    )
  end
end
)");
  // Inside a string a doubled quote stands for one quote, and "#" starts a comment only outside of
  // strings.
  EXPECT_EQ(form.Caption(), "He said \"yes\" # not a comment");
  EXPECT_EQ(form.Color(), clSkyBlue);
  // The number holds blue, green and red from high to low: $F0 = 240 is blue, $CA = 202 green and
  // $A6 = 166 red, while TRgb lists red first.
  EXPECT_EQ(ColorToRGB(form.Color()), (TRgb{166, 202, 240}));
  // The height is in pixels: 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(form.Font().Height, 11);  // 8 points

  // A check box takes the form's colour and font; its own character set decides its code page.
  const auto* inherits = form.Control<TCheckBox>("Inherits");
  EXPECT_EQ(inherits->Color(), clSkyBlue);
  EXPECT_EQ(inherits->Font().Name, "MS Sans Serif");
  // The layout gives the caption before the character set, so the text must be converted with the
  // character set the control ends up with, not the one in force when the Caption line is read.
  EXPECT_EQ(inherits->Caption(), "Za\xBF\xF3\xB3\xE6");  // Windows-1250
  // Converting back needs the same character set; the bytes alone do not tell which code page they
  // are in.
  EXPECT_EQ(Utf8FromText(inherits->Caption(), inherits->Font().Charset), "Zażółć");

  // A button keeps the button face and changes only what it names of the font.
  const auto* own = form.Control<TButton>("Own");
  EXPECT_EQ(own->Color(), clBtnFace);
  EXPECT_EQ(own->Font().Name, "MS Sans Serif");
  EXPECT_EQ(own->Font().Height, 13);
  EXPECT_EQ(own->Font().Style, unsigned(fsBold | fsItalic));
  EXPECT_EQ(own->Font().Color, clBlue);
  // Setting one font property is enough to cut a control loose from its parent's font as a whole.
  EXPECT_FALSE(own->ParentFont());

  // Lines with a single blank and with nothing at all are kept as lines of their own.
  EXPECT_EQ(form.Control<TMemo>("Lines")->Lines().Lines(), (V{" ", "", "Skr\xF3ty"}));  // Windows-1252

  // A later change of the form's font reaches the children that take it.
  TFont font = form.Font();
  font.Name = "Courier New";
  form.SetFont(font);
  EXPECT_EQ(inherits->Font().Name, "MS Sans Serif");  // it set a font property of its own
  EXPECT_EQ(form.Control<TMemo>("Lines")->Font().Name, "Courier New");
  // Own never named a typeface, yet it keeps the one it took over while loading: following the
  // parent's font is all or nothing, not decided property by property.
  EXPECT_EQ(own->Font().Name, "MS Sans Serif");
}

TEST_F(VclTest, AlignedControlsFillTheirParentAndHiddenOnesTakeNoRoom) {
  TTestForm form(R"(
object Dialog: TTestForm
  ClientWidth = 400
  ClientHeight = 300
  object Strip: TPanel
    Width = 10
    Align = alLeft
    BevelOuter = bvLowered
    BevelWidth = 2
    object Inner: TImage
      Align = alClient
    end
  end
  object Area: TPanel
    Left = 50
    Top = 20
    Width = 200
    Height = 100
    BevelOuter = bvLowered
    object Bar: TGauge
      Height = 20
      Align = alBottom
      Visible = false
    end
    object Text: TMemo
      Align = alClient
    end
  end
end
)");
  // Returns left, top, width and height, measured within the parent. The controls are read anew on
  // each call, so the same lambda serves before and after Bar is shown.
  const auto bounds = [&](const char* name) {
    const TControl* c = form.FindComponent(name);
    return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
  };
  EXPECT_EQ(bounds("Strip"), (std::vector<int>{0, 0, 10, 300}));
  // The lowered bevel takes 2 pixels on each side, so the image starts at 2, 2 and has 10 - 4 = 6
  // by 300 - 4 = 296 left.
  EXPECT_EQ(bounds("Inner"), (std::vector<int>{2, 2, 6, 296}));
  // Bar is hidden and takes no room, so the memo gets the whole area inside a 1 pixel bevel: 200 -
  // 2 = 198 by 100 - 2 = 98.
  EXPECT_EQ(bounds("Text"), (std::vector<int>{1, 1, 198, 98}));
  form.FindComponent("Bar")->Show();
  // Showing Bar lays the parent out again without a further call. Bar ends at the bevel, so its
  // top is 100 - 1 - 20 = 79, and the memo shrinks from 98 to 78.
  EXPECT_EQ(bounds("Bar"), (std::vector<int>{1, 79, 198, 20}));
  EXPECT_EQ(bounds("Text"), (std::vector<int>{1, 1, 198, 78}));
}

TEST_F(VclTest, BitButtonKindsGiveCaptionPictureResultAndRole) {
  TTestForm form(R"(
object Dialog: TTestForm
  object Ok: TBitBtn
    Kind = bkOK
  end
  object Cancel: TBitBtn
    Kind = bkCancel
    Caption = "Exit"
  end
  object No: TBitBtn
    Caption = "&Nie"
    Kind = bkNo
  end
  object Arrow: TBitBtn
    Glyph = "NEXTARROW"
  end
end
)");
  const auto* ok = form.Control<TBitBtn>("Ok");
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_TRUE(ok->Default());
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_EQ(ok->Glyph().ResourceName(), "BKOK");
  const auto* cancel = form.Control<TBitBtn>("Cancel");
  // A caption set after the kind replaces the one the kind brought; the role and the modal result
  // of the kind stay.
  EXPECT_EQ(cancel->Caption(), "Exit");
  EXPECT_TRUE(cancel->Cancel());
  EXPECT_EQ(cancel->ModalResult(), mrCancel);
  const auto* no = form.Control<TBitBtn>("No");
  EXPECT_EQ(no->Caption(), "&Nie");  // a caption given before the kind stays
  // The access key is the letter after "&" in the caption, here the layout's own caption and not
  // one from the kind.
  EXPECT_EQ(no->AccessKey(), 'N');
  // The kind bkNo also makes the button answer Esc, as bkCancel does.
  EXPECT_TRUE(no->Cancel());
  EXPECT_EQ(no->ModalResult(), mrNo);
  const TGraphic* arrow = form.Control<TBitBtn>("Arrow")->Glyph().Graphic();
  // An ASSERT, because the checks below go through this pointer.
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->Width(), 13);
  EXPECT_EQ(arrow->Height(), 13);
  // Index 3 is the alpha value of the first pixel.
  EXPECT_EQ(arrow->Pixels()[3], 0);  // the background is transparent
}

// --- Keyboard and mouse ----------------------------------------------------------------------

TEST_F(VclTest, KeyboardRules) {
  struct Case {
    std::string focus;  // control with the focus before the keys, "" for none
    std::string keys;
    V calls;
    std::string focusAfter;
    bool taken = true;  // what DispatchKey said for the last key
  };
  // A key can be taken without any effect: Alt+H, Alt+O and Alt+Z press nothing and still count as
  // taken. The keys marked false are left to the focused control, such as Enter and the arrows in
  // a memo. Alt+a shows that access keys ignore case.
  const std::vector<Case> cases = {
      // Enter: the focused button, else the default button; never in a memo.
      {"Next", "Enter", {"NextClick Next"}, "Next"},
      {"Cancel", "Enter", {"CancelClick Cancel"}, "Cancel"},
      {"Decline", "Enter", {"NextClick Next"}, "Decline"},
      {"Check", "Enter", {"NextClick Next"}, "Check"},
      {"Edit", "Enter", {"NextClick Next"}, "Edit"},
      {"", "Enter", {"NextClick Next"}, ""},
      {"Memo", "Enter", {}, "Memo", false},
      // Esc: the cancel button, wherever the focus is but in a memo.
      {"Next", "Esc", {"CancelClick Cancel"}, "Next"},
      {"Decline", "Esc", {"CancelClick Cancel"}, "Decline"},
      {"Memo", "Esc", {}, "Memo", false},
      // Access keys press enabled, visible buttons only; the focus stays.
      {"Memo", "Alt+N", {"NextClick Next"}, "Memo"},
      {"Memo", "Alt+a", {"CancelClick Cancel"}, "Memo"},
      {"Memo", "Alt+H", {}, "Memo"},
      {"Memo", "Alt+O", {}, "Memo"},
      {"Memo", "Alt+Z", {}, "Memo"},
      // Tab: nested containers in their own order; the unchecked radio button, the edit box that
      // is no tab stop, the hidden and the disabled button are skipped.
      {"Memo", "Tab", {}, "Next"},
      {"Memo", "Tab Tab Tab", {}, "Decline"},
      {"Decline", "Tab", {}, "Check"},
      {"Check", "Tab", {}, "Memo"},
      {"Memo", "Shift+Tab", {}, "Check"},
      {"Check", "Shift+Tab", {}, "Decline"},
      {"Next", "Shift+Tab", {}, "Memo"},
      {"", "Tab", {}, "Memo"},
      {"", "Shift+Tab", {}, "Check"},
      {"Edit", "Tab", {}, "Check"},
      {"Accept", "Tab", {}, "Decline"},
      // Arrows go round the radio buttons of the group and check the one they reach.
      {"Decline", "Left", {"RadioClick Accept"}, "Accept"},
      {"Decline", "Down", {"RadioClick Accept"}, "Accept"},
      {"Decline", "Up Up", {"RadioClick Accept", "RadioClick Decline"}, "Decline"},
      {"Next", "Left", {}, "Next", false},
      {"Memo", "Down", {}, "Memo", false},
      // Space presses the focused button or toggles the focused box.
      {"Next", "Space", {"NextClick Next"}, "Next"},
      {"Check", "Space", {"CheckClick Check"}, "Check"},
      {"Edit", "Space", {}, "Edit", false},
  };
  for (const Case& c : cases) {
    // Each case starts from a new application, because keys change checked states, the focus and
    // Calls, and the next case must not inherit them.
    NewApplication();
    TTestForm& form = Make(kDialog);
    form.Show();
    // This has to follow Show, which itself gives the focus to the first tab stop. A null control
    // takes that focus away again.
    form.SetActiveControl(c.focus.empty() ? nullptr : form.FindComponent(c.focus));
    bool taken = false;
    std::istringstream keys(c.keys);
    // Keys are separated by blanks and handled one by one, and taken keeps the answer for the
    // last. "Tab Tab Tab" from Memo goes to Next, Cancel and Decline, passing over the unchecked
    // Accept.
    for (std::string key; keys >> key;) taken = view_->PressKey(key);
    const std::string where = c.focus + " + " + c.keys;
    EXPECT_EQ(form.Calls, c.calls) << where;
    EXPECT_EQ(Focus(form), c.focusAfter) << where;
    EXPECT_EQ(taken, c.taken) << where;
  }
}

TEST_F(VclTest, ADisabledOrHiddenDefaultButtonTakesNoEnterAndTheNextDefaultDoes) {
  TTestForm& form = Make(R"(
object Dialog: TTestForm
  object First: TButton
    Default = true
    OnClick = NextClick
  end
  object Other: TButton
    OnClick = OtherClick
  end
  object Second: TButton
    Default = true
    Visible = false
    OnClick = CancelClick
  end
end
)");
  form.Show();
  TControl* first = form.FindComponent("First");
  TControl* second = form.FindComponent("Second");
  // Show has focused First. Without clearing that, Enter would go to it as the focused button and
  // not as the default one.
  form.SetActiveControl(nullptr);
  view_->PressKey("Enter");
  first->SetEnabled(false);
  view_->PressKey("Enter");  // no default button can take it
  second->Show();
  view_->PressKey("Enter");
  // Three presses give two calls: the one made while First was disabled and Second still hidden
  // went nowhere.
  EXPECT_EQ(form.Calls, (V{"NextClick First", "CancelClick Second"}));

  // A focused button that is disabled or hidden loses the focus; Enter then goes to the default.
  first->SetEnabled(true);
  form.SetActiveControl(form.FindComponent("Other"));
  form.FindComponent("Other")->SetEnabled(false);
  EXPECT_EQ(form.ActiveControl(), nullptr);
  form.Calls.clear();
  view_->PressKey("Enter");
  // First and Second are both default, visible and enabled by now, and the one that comes first in
  // the layout gets the key.
  EXPECT_EQ(form.Calls, (V{"NextClick First"}));
}

TEST_F(VclTest, MouseClicksFocusAndActOnlyOnControlsThatTakeInput) {
  TTestForm& form = Make(kDialog);
  form.Show();
  view_->ClickNow("Accept");
  EXPECT_TRUE(form.Control<TRadioButton>("Accept")->Checked());
  // Checking one radio button unchecks the other in its group. The list at the end has no entry
  // for Decline, so losing the check raises no click event.
  EXPECT_FALSE(form.Control<TRadioButton>("Decline")->Checked());
  EXPECT_EQ(Focus(form), "Accept");
  view_->ClickNow("Accept");  // already checked: no change, no event
  view_->ClickNow("Check");
  EXPECT_TRUE(form.Control<TCheckBox>("Check")->Checked());
  view_->ClickNow("Off");
  view_->ClickNow("Hidden");
  // Clicks on the disabled and the hidden button neither run a handler nor move the focus away
  // from Check.
  EXPECT_EQ(Focus(form), "Check");
  view_->ClickNow("Edit");
  EXPECT_EQ(Focus(form), "Edit");  // a read-only edit box takes the focus from the mouse
  view_->ClickNow("Group");        // a group box takes none
  EXPECT_EQ(Focus(form), "Edit");
  EXPECT_EQ(form.Calls, (V{"RadioClick Accept", "CheckClick Check"}));
}

// --- Forms, modal loops, the application -----------------------------------------------------

const char* const kModal = R"(
object Dialog: TTestForm
  object Ok: TButton
    Caption = "OK"
    Default = true
    ModalResult = mrOk
    OnClick = Fail
  end
  object No: TButton
    Caption = "No"
    Cancel = true
    ModalResult = mrNo
  end
end
)";

// A main form with one default button. Its Calls stay empty unless input gets through to this
// window.
const char* const kMain = R"(
object Main: TTestForm
  object Go: TButton
    Caption = "&Go"
    Default = true
    OnClick = NextClick
  end
end
)";

TEST_F(VclTest, AButtonHandsItsModalResultBeforeItsHandlerSoAFailingHandlerStillCloses) {
  TTestForm& main = Make(kMain);
  main.Show();
  TTestForm& dialog = Make(kModal);
  // The click is queued, since ShowModal does not return until the form closes; the modal loop
  // picks the step up.
  view_->Click("Ok");
  // The button sets the result to mrOk and then runs its handler, which throws. The exception ends
  // up in a message box, not here, and the loop finds the result already set.
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(dialog.Calls, (V{"Fail Ok"}));
  ASSERT_EQ(view_->MessageBoxes().size(), 1u);
  const TMessageBox& box = view_->MessageBoxes()[0].Box;
  EXPECT_EQ(box.Title, "Tester");
  // The handler raised the text without a full stop; the default error box added it.
  EXPECT_EQ(box.Text, "Broken handler.");
  EXPECT_EQ(box.Type, mtError);
  EXPECT_EQ(box.Buttons, (TMsgDlgButtons{mbOK}));
  EXPECT_FALSE(dialog.Visible());
  EXPECT_EQ(app_->ActiveForm(), &main);
}

TEST_F(VclTest, WaysOutOfAModalForm) {
  struct Case {
    std::string steps;  // "close", "terminate" or keys
    int result;
  };
  // Closing the window gives mrCancel even though the form has a cancel button with mrNo; Esc
  // presses that button and so gives mrNo. Enter presses Ok, whose handler fails, and the result
  // is mrOk all the same.
  const std::vector<Case> cases = {{"close", mrCancel}, {"Alt+F4", mrCancel}, {"Esc", mrNo}, {"Enter", mrOk}, {"terminate", mrCancel}};
  for (const Case& c : cases) {
    NewApplication();
    Make(kMain).Show();
    TTestForm& dialog = Make(kModal);
    // Whichever way is tried, it is queued before ShowModal, as nothing after that call runs while
    // the form is open.
    if (c.steps == "close") view_->CloseBox();
    else if (c.steps == "terminate") view_->Then([] { Application->Terminate(); });
    else view_->Key(c.steps);
    EXPECT_EQ(dialog.ShowModal(), c.result) << c.steps;
    EXPECT_FALSE(dialog.Visible()) << c.steps;
  }
}

TEST_F(VclTest, AModalFormDisablesTheOtherWindowsUntilItCloses) {
  TTestForm& main = Make(kMain);
  main.Show();
  TTestForm& dialog = Make(kModal);
  // The hook runs from within ShowModal, which makes it the place to look at the main form while
  // the dialog is open.
  view_->OnFormShown = [&](TForm& shown) {
    if (&shown != &dialog) return;
    EXPECT_FALSE(main.Enabled());
    EXPECT_EQ(app_->ActiveForm(), &dialog);
    // Input that reaches the disabled window does nothing.
    EXPECT_TRUE(DispatchKey(main, TKeyPress::Parse("Enter")));
    DispatchClick(*main.FindComponent("Go"));
    PressButton(*main.FindComponent("Go"));
    // Closing the disabled main form must not hide it or end the application; the checks after
    // ShowModal confirm both.
    DispatchClose(main);
  };
  view_->Key("Esc");
  EXPECT_EQ(dialog.ShowModal(), mrNo);
  EXPECT_TRUE(main.Enabled());
  EXPECT_TRUE(main.Visible());
  EXPECT_TRUE(main.Calls.empty());
  EXPECT_FALSE(app_->Terminated());

  // Shown again, the dialog comes back with the focus where it was left.
  dialog.SetActiveControl(dialog.FindComponent("No"));
  // The hook holds checks for the first showing only, so it is removed before the dialog is shown
  // again.
  view_->OnFormShown = nullptr;
  view_->Key("Enter");
  // Enter presses the focused No and not the default Ok, which is how the result proves that the
  // focus was kept.
  EXPECT_EQ(dialog.ShowModal(), mrNo);
  EXPECT_THROW(main.ShowModal(), EInvalidOperation);  // visible already
}

TEST_F(VclTest, TheMainLoopEndsWhenTheMainFormCloses) {
  for (const std::string way : {"close", "Alt+F4"}) {
    NewApplication();
    TTestForm& main = Make(kMain);
    if (way == "close") view_->CloseBox();
    else view_->Key(way);
    // Run shows the main form itself, so the test does not call Show. It returns true when the
    // application has terminated and false when the queued steps run out first.
    EXPECT_TRUE(view_->Run()) << way;
    EXPECT_FALSE(main.Visible());
    EXPECT_TRUE(app_->Terminated());
  }
  // Input for the main form after it shows, then the script runs out with the loop still going.
  NewApplication();
  TTestForm& main = Make(kMain);
  view_->Key("Alt+G");
  EXPECT_FALSE(view_->Run());
  EXPECT_EQ(main.Calls, (V{"NextClick Go"}));
  EXPECT_TRUE(main.Visible());
}

TEST_F(VclTest, ShowRunsTheShowEventCentresAndFocusesTheFirstTabStop) {
  TTestForm& form = Make(R"(
object Dialog: TTestForm
  ClientWidth = 200
  ClientHeight = 100
  Position = poScreenCenter
  OnShow = FormShow
  object Text: TMemo
    TabStop = false
  end
  object Off: TButton
    Enabled = false
  end
  object Go: TButton
  end
end
)");
  form.Show();
  EXPECT_EQ(form.Calls, (V{"FormShow Dialog"}));
  // The headless screen is 1024 by 768, so the form lands at (1024 - 200) / 2 = 412 and (768 -
  // 100) / 2 = 334.
  EXPECT_EQ(form.Left(), (1024 - 200) / 2);
  EXPECT_EQ(form.Top(), (768 - 100) / 2);
  // Text is no tab stop and Off is disabled, which leaves Go as the first control that can take
  // the focus.
  EXPECT_EQ(Focus(form), "Go");

  // Of a group of radio buttons the checked one takes the first focus.
  TTestForm& radios = Make(R"(
object Radios: TTestForm
  object First: TRadioButton
  end
  object Second: TRadioButton
    Checked = true
  end
end
)");
  radios.Show();
  EXPECT_EQ(Focus(radios), "Second");
}

TEST_F(VclTest, FailuresOfTheCreateAndShowEventsAreShownAndTheFormLivesOn) {
  TTestForm& form = Make(R"(
object Dialog: TTestForm
  OnCreate = Fail
  OnShow = Fail
end
)");
  form.Show();
  EXPECT_TRUE(form.Visible());
  ASSERT_EQ(view_->MessageBoxes().size(), 2u);
  EXPECT_EQ(view_->MessageBoxes()[0].Box.Text, "Broken handler.");
  // Both failures are reported before the log has the form as shown, so the show event runs ahead
  // of that entry and its failure does not prevent it.
  EXPECT_EQ(view_->Log(), (V{"create Dialog", "box Tester: Broken handler.", "box Tester: Broken handler.", "show Dialog"}));
}

TEST_F(VclTest, TheDefaultErrorBoxAddsAFullStopAfterCharactersAboveTheDot) {
  struct Case {
    std::string message, shown;
  };
  // The rule compares the last character with ".", which has code 46. "-" is 45 and gets nothing,
  // "/" is 47 and gets a full stop. An empty message has no last character and stays empty.
  const std::vector<Case> cases = {
      {"Resource file_lst not found", "Resource file_lst not found."},
      {"List index out of bounds (-1)", "List index out of bounds (-1)"},  // ")" is below "."
      {"Done.", "Done."},
      {"Ends in a dash -", "Ends in a dash -"},
      {"Ends in a slash /", "Ends in a slash /."},
      {"Ends in 9", "Ends in 9."},
      {"Caf\xE9", "Caf\xE9."},  // a byte above 127 is above "." too
      {"", ""},
  };
  // The byte \xE9 is negative where char is signed, so the comparison must treat the character as
  // unsigned to find it above the dot.
  for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST_F(VclTest, TheApplicationTitleIsTheFileNameUpToItsFirstDotInLowerCaseAfterTheFirstCharacter) {
  struct Case {
    std::string path, title;
  };
  // The folders are dropped before the first dot is sought, so "C:\\x.y\\Setup.ru.exe" gives
  // "Setup" and not "x". A name that begins with a dot leaves an empty title. Lower case covers
  // letters above 127 too: \xC9 becomes \xE9.
  const std::vector<Case> cases = {
      {"Z:\\opt\\_SETUP.EXE", "_setup"},  {"C:\\x.y\\Setup.ru.exe", "Setup"}, {"C:\\setup", "setup"},
      {"SETUP", "Setup"},                 {"\xC9T\xC9.exe", "\xC9t\xE9"},    {"C:\\dir\\.hidden", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplicationTitleOf(c.path), c.title) << c.path;
  platform::SetModuleFileName("Z:\\opt\\INSTALL.Ru.EXE");
  // The application from SetUp was made under the earlier file name, so a new one is needed to
  // take up this one.
  NewApplication();
  EXPECT_EQ(app_->Title(), "Install");
}

TEST_F(VclTest, MessageDlgTitlesByTypeBreaksLinesAndReturnsTheButtonPressed) {
  // No answer is queued for this box, and the view then presses its only button.
  EXPECT_EQ(MessageDlg("Unable to create folder: X:\\a. \rChose another one.", mtError, {mbOK}, 0), mrOk);
  // The answer has to be queued before the call, because MessageDlg returns only when the box is
  // closed.
  view_->Answer(mrNo);
  EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, {mbYes, mbNo}, 0), mrNo);
  ASSERT_EQ(view_->MessageBoxes().size(), 2u);
  const TMessageBox& error = view_->MessageBoxes()[0].Box;
  EXPECT_EQ(error.Title, "Error");
  EXPECT_EQ(error.Type, mtError);
  EXPECT_EQ(error.Buttons, (TMsgDlgButtons{mbOK}));
  // The carriage return splits the text and belongs to neither line; the blank in front of it
  // stays.
  EXPECT_EQ(error.Lines(), (V{"Unable to create folder: X:\\a. ", "Chose another one."}));
  EXPECT_EQ(view_->MessageBoxes()[1].Box.Title, "Confirm");
  // The box has used up the queued answer, so nothing is left that could answer a later one.
  EXPECT_EQ(view_->PendingSteps(), 0u);
  // The hook decides by the type of the box. With mrNone it leaves the choice to the view, so the
  // information box below still returns mrOk.
  view_->OnMessageBox = [](const TMessageBox& box) { return box.Type == mtConfirmation ? mrYes : mrNone; };
  EXPECT_EQ(MessageDlg("Again?", mtConfirmation, {mbYes, mbNo}, 0), mrYes);
  EXPECT_EQ(MessageDlg("Note", mtInformation, {mbOK}, 0), mrOk);
  EXPECT_EQ(view_->MessageBoxes().back().Box.Title, "Information");
}

TEST_F(VclTest, EscInAMessageBoxPressesCancelElseNoElseTheOnlyButton) {
  struct Case {
    TMsgDlgButtons buttons;
    int pressed;  // index, -1: Esc does nothing
  } cases[] = {
      {{mbOK}, 0},
      {{mbYes, mbNo}, 1},
      {{mbYes, mbNo, mbCancel}, 2},
      {{mbOK, mbCancel}, 1},
      {{mbAbort, mbRetry, mbIgnore}, -1},
  };
  // The expected index counts within the buttons as listed: Cancel wins over No in the set of
  // three, and Abort, Retry and Ignore offer nothing for Esc to press.
  for (const Case& c : cases) {
    TMessageBox box;
    box.Buttons = c.buttons;
    EXPECT_EQ(box.CancelButton(), c.pressed) << c.buttons.size();
  }
}

// --- The gauge -------------------------------------------------------------------------------

TEST_F(VclTest, TheGaugeRedrawsInsideTheSetterWithoutRunningTheMessageLoop) {
  TTestForm& form = Make(R"(
object Dialog: TTestForm
  object Bar: TGauge
    Visible = false
  end
end
)");
  form.Show();
  auto* bar = form.Control<TGauge>("Bar");
  view_->Key("Esc");  // input waiting in the queue must stay there
  // Negative until the loop starts. Until then the hook compares the progress with itself, as no
  // particular value is expected yet.
  int settingTo = -1;
  std::vector<int> seen;
  view_->OnRedraw = [&](TControl& control) {
    EXPECT_EQ(&control, bar);
    EXPECT_EQ(bar->Progress(), settingTo < 0 ? bar->Progress() : settingTo);  // painted with the new value
    seen.push_back(bar->PercentDone());
  };
  bar->Show();
  bar->SetMaxValue(200);
  for (int i = 1; i <= 200; ++i) {
    // Set before the setter runs, because the redraw happens inside SetProgress and the hook
    // compares against this value.
    settingTo = i;
    bar->SetProgress(i);
  }
  // With a maximum of 200 two steps make one per cent, so 200 calls cause 100 redraws. The one
  // extra comes from SetMaxValue.
  EXPECT_EQ(view_->RedrawCount(*bar), 1 + 100);  // the new maximum, then each whole per cent
  EXPECT_EQ(bar->PaintCount, 1 + 100);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  // The Esc queued at the start is still waiting, which shows that none of the redraws ran the
  // message loop.
  EXPECT_EQ(view_->PendingSteps(), 1u);

  // A gauge outside any window counts its redraws but has nothing to paint.
  TGauge loose;
  loose.SetMaxValue(10);
  loose.SetProgress(5);
  // One redraw for the new maximum and one for going from 0 to 50 per cent.
  EXPECT_EQ(loose.PaintCount, 2);
  EXPECT_EQ(view_->RedrawCount(loose), 0);
}

}  // namespace

// The program's own formatter: what the messages use, laid out as printf lays it out, and cut to a
// small buffer without writing past it.
TEST(FormatTest, MessagesComeOutAsPrintfWouldWriteThem) {
  struct Case {
    std::string got, expected;
  };
  // Written as a subtraction because 9223372036854775808 does not fit a long long, so the minimum
  // cannot be written as one negated literal.
  const long long big = -9223372036854775807LL - 1;
  // Some directives have fine points: "%.0d" of 0 prints nothing, "%05d" counts the sign in its
  // width and gives "-0042", "%8.3x" of 10 first makes "00a" and then pads it to 8, and "%.2s"
  // cuts the text to two characters.
  const std::vector<Case> cases = {
      {Format("Resource %s not found", "FILE_LST"), "Resource FILE_LST not found"},
      {Format("Layout %s, line %d: %s", "TFORM2", 12, "\"end\" expected"), "Layout TFORM2, line 12: \"end\" expected"},
      {Format("%d%%", 100), "100%"},
      {Format("List index out of bounds (%d)", -1), "List index out of bounds (-1)"},
      {Format("%d %d %i", 0, 2147483647, -2147483647 - 1), "0 2147483647 -2147483648"},
      {Format("%u", 4294967295u), "4294967295"},
      {Format("OLE error %.8x", 0x80004002u), "OLE error 80004002"},
      {Format("OLE error %.8x", 0x5u), "OLE error 00000005"},
      {Format("%X %x", 0xABCDu, 0u), "ABCD 0"},
      {Format("Value must be between %lld and %d", big, 7), "Value must be between -9223372036854775808 and 7"},
      {Format("%llu of %llu", 0ULL, 18446744073709551615ULL), "0 of 18446744073709551615"},
      {Format("%ld", -123456L), "-123456"},
      {Format("\"%c\" expected", '='), "\"=\" expected"},
      {Format("[%5d|%-5d|%05d|%-3s|%3s|%.2s]", -42, 7, -42, "a", "b", "xyz"), "[  -42|7    |-0042|a  |  b|xy]"},
      {Format("%.0d|%.3d|%8.3x", 0, 5, 0xau), "|005|     00a"},
      {Format("%s", ""), ""},
      {Format("no directives"), "no directives"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);

  // Cut to fit: the whole length is returned, the buffer ends in a zero, nothing past it is written.
  auto formatInto = [](char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t length = FormatTo(buffer, size, format, args);
    va_end(args);
    return length;
  };
  // The C++ runtime's range failures come with %zu, through FormatTo only.
  char text[64];
  // Variadic arguments are not converted to what the format expects, so the numbers for %zu must
  // be passed as size_t.
  EXPECT_EQ(formatInto(text, sizeof text, "%s: __pos (which is %zu) > this->size() (which is %zu)", "at", size_t(3), size_t(40)), 51u);
  EXPECT_STREQ(text, "at: __pos (which is 3) > this->size() (which is 40)");
  char buffer[8];
  // The filler makes any write past the given size visible.
  memset(buffer, '#', sizeof buffer);
  // The full text "width=1234" has 10 characters. A size of 6 leaves room for "width" and the
  // zero, so the last two bytes must still be "#".
  EXPECT_EQ(formatInto(buffer, 6, "%s=%d", "width", 1234), 10u);
  // Both strings are built with a length, as the zero in the middle would otherwise end the
  // comparison early.
  EXPECT_EQ(std::string(buffer, 8), std::string("width\0##", 8));
  // With size 0 nothing is written, so a null buffer is allowed and the call just measures the
  // text.
  EXPECT_EQ(formatInto(nullptr, 0, "%llu", 12345ULL), 5u);
  memset(buffer, '#', sizeof buffer);
  // A size of 1 has room for the terminating zero alone.
  EXPECT_EQ(formatInto(buffer, 1, "abc"), 3u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
}
