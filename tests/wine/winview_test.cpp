// The Windows view against the system's own windows (under Wine, on a virtual display that
// with-display.sh starts): what each control becomes, how the windows follow the model, and that
// keys, clicks and close requests reach the framework first and failures never cross a window
// procedure.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/TestHooks.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/Layout.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/View.h"
#include "platform/win32/view/WinView.h"
#include "tests/support/TestSupport.h"
#include "tests/wine/support/ViewProbe.h"

using testing_support::EnvironmentTest;
using testing_support::WritePayload;

namespace {

// Keeps a record of its handlers' calls, so a test can see which control was clicked, how often
// and in what order.
class TViewForm : public TForm {
 public:
  static constexpr char kClassName[] = "TViewForm";
  const char* ClassName() const override { return kClassName; }
  explicit TViewForm(const std::string& layout) {
    // The handlers are registered before the layout is loaded, since the layout refers to them by
    // name in its OnClick lines.
    for (const char* name : {"OkClick", "Fail"}) {
      RegisterHandler(name, [this, handler = std::string(name)](TObject* sender) {
        const auto* control = dynamic_cast<TControl*>(sender);
        // An entry reads "OkClick Ok": the handler, then the control that sent the event. It is
        // added before Fail throws, so a failing call is recorded too.
        Calls.push_back(handler + " " + (control ? control->Name() : "-"));
        if (handler == "Fail") throw Exception("Broken handler");
      });
    }
    LoadLayoutText(*this, "TVIEWFORM", layout);
  }
  std::vector<std::string> Calls;
};

// Tests rely on these numbers and names: positions add up through Panel and Group, the gauges are
// 150 pixels wide, and the order of the controls is the order in which Tab visits them. Ok has no
// caption of its own, and "&Other" provides the Alt+O key.
const char* const kLayout = R"(
object Dialog: TViewForm
  Caption = "Café"
  ClientWidth = 400
  ClientHeight = 300
  Position = poScreenCenter
  object Label1: TLabel
    Left = 8
    Top = 8
    Width = 100
    Height = 13
    Caption = "&Name:"
  end
  object Edit: TEdit
    Left = 8
    Top = 24
    Width = 200
    Height = 21
  end
  object Memo: TMemo
    Left = 8
    Top = 50
    Width = 200
    Height = 60
    ReadOnly = true
    Lines = ("one" "two")
  end
  object List: TListBox
    Left = 220
    Top = 8
    Width = 170
    Height = 100
  end
  object Panel: TPanel
    Left = 8
    Top = 120
    Width = 380
    Height = 80
    object Group: TGroupBox
      Left = 4
      Top = 4
      Width = 200
      Height = 70
      Caption = "Group"
      object Radio1: TRadioButton
        Left = 8
        Top = 16
        Width = 100
        Height = 17
        Caption = "One"
        Checked = true
      end
      object Check: TCheckBox
        Left = 8
        Top = 40
        Width = 100
        Height = 17
        Caption = "Check"
      end
    end
    object G1: TGauge
      Left = 220
      Top = 30
      Width = 150
      Height = 20
      ForeColor = clNavy
      BackColor = clWhite
    end
    object G2: TGauge
      Left = 220
      Top = 54
      Width = 150
      Height = 20
      ForeColor = clActiveCaption
      BackColor = clBtnFace
    end
  end
  object Shown: TEdit
    Left = 8
    Top = 210
    Width = 200
    Height = 21
    Text = ""
    ReadOnly = true
    TabStop = false
    Color = clBtnFace
  end
  object Ok: TBitBtn
    Left = 220
    Top = 260
    Width = 75
    Height = 25
    Kind = bkOK
    OnClick = OkClick
  end
  object Broken: TButton
    Left = 310
    Top = 260
    Width = 75
    Height = 25
    Caption = "Broken"
    OnClick = Fail
  end
  object Other: TButton
    Left = 130
    Top = 260
    Width = 75
    Height = 25
    Caption = "&Other"
    OnClick = OkClick
  end
end
)";

class WinViewTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    // One small file and its list are enough here: these tests need the module for its form
    // resources, not for installing.
    const std::string payload = WritePayload(scratch_.Path() + "/payload", {{"a.txt", "a"}}, "a.txt\r\n1.0\r\n");
    ASSERT_EQ(UseModuleFrom(payload, {"--resources", SETUP_SOURCE_DIR "/resources/forms"}), 0);
    // The application takes its title from this name: "Z:\opt\Viewer.exe" gives "Viewer", which
    // the error box and the hidden owner window then show.
    platform::SetModuleFileName("Z:\\opt\\Viewer.exe");
    std::string whyNot;
    view_ = WinView::Open(whyNot);
    ASSERT_TRUE(view_) << whyNot;
    // The view is put in place before the application and its form are created, so that their
    // windows are made by it.
    SetViewBackend(view_.get());
    app_ = std::make_unique<TApplication>();
    form_ = &app_->InsertForm(std::make_unique<TViewForm>(kLayout));
    form_->Show();
    // Handles the messages that showing the form has queued, so each test starts with a form
    // already painted and placed.
    probe::Pump();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the application and its form go while the view
    // still exists, then the backend pointer is cleared, and only then is the view destroyed.
    app_.reset();
    SetViewBackend(nullptr);
    view_.reset();
    platform::SetModuleFileName("");
    EnvironmentTest::TearDown();
  }
  // The name must be one from the layout, because the result of the search is dereferenced without
  // a check.
  TControl& Named(const std::string& name) { return *form_->FindComponent(name); }
  void* Window(const std::string& name) { return probe::WindowOf(Named(name)); }

  std::unique_ptr<WinView> view_;
  std::unique_ptr<TApplication> app_;
  // Owned by app_, so it is not valid after app_ has been reset.
  TViewForm* form_ = nullptr;
};

TEST_F(WinViewTest, EachControlIsAWindowOfItsKindPlacedAsTheLayoutSays) {
  struct Case {
    const char* Control;
    const char* Class;
    const char* Button;  // the kind of a system button
  };
  const std::vector<Case> cases = {
      {"Label1", "Static", ""},         {"Edit", "Edit", ""},
      {"Memo", "Edit", ""},             {"List", "ListBox", ""},
      {"Group", "Button", "group box"}, {"Radio1", "Button", "radio button"},
      {"Check", "Button", "check box"}, {"Ok", "Button", "owner-drawn"},
      {"Broken", "Button", "push"},     {"Panel", "SetupPanel", ""},
      {"G1", "SetupGauge", ""},
  };
  void* form = probe::WindowOf(*form_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    void* window = Window(c.Control);
    // Window class names do not depend on case, so the spelling the system reports may differ from
    // the one in the table.
    EXPECT_EQ(strcasecmp(probe::ClassOf(window).c_str(), c.Class), 0) << probe::ClassOf(window);
    if (*c.Button) EXPECT_EQ(probe::ButtonKind(window), c.Button);
    EXPECT_EQ(probe::Parent(window), form) << "every control is a child of the form's window";
    const probe::Rect r = probe::BoundsInParent(window);
    // Only sizes are compared for every control. Left and Top in the model are relative to the
    // model's parent, which for a nested control is not the parent of its window.
    EXPECT_EQ(r.Width, Named(c.Control).Width());
    EXPECT_EQ(r.Height, Named(c.Control).Height());
  }
  // A control inside containers sits where its parents place it.
  const probe::Rect radio = probe::BoundsInParent(Window("Radio1"));
  // The offsets of Panel, Group and the button itself add up to 20 across and 140 down, since the
  // window hangs directly under the form.
  EXPECT_EQ(radio.Left, 8 + 4 + 8);
  EXPECT_EQ(radio.Top, 120 + 4 + 16);

  EXPECT_EQ(probe::ClientRect(form).Width, 400);
  EXPECT_EQ(probe::ClientRect(form).Height, 300);
  EXPECT_EQ(probe::TextOf(form), "Caf\xc3\xa9");
  // The system's edit control separates lines with CR LF, and no line end follows the last one.
  EXPECT_EQ(probe::TextOf(Window("Memo")), "one\r\ntwo");
  // The layout gives this button no caption, so the text comes from its kind, bkOK.
  EXPECT_EQ(probe::TextOf(Window("Ok")), "OK");
  // The hidden application window owns the form and bears the application's title.
  ASSERT_NE(probe::Owner(form), nullptr);
  EXPECT_EQ(probe::TextOf(probe::Owner(form)), "Viewer");
}

TEST_F(WinViewTest, TheWindowsFollowTheModel) {
  auto& edit = static_cast<TEdit&>(Named("Edit"));
  edit.SetText("C:\\Tools");
  // The arguments are a start and a length, while the system reports a start and an end: 3 and 2
  // become 3 and 5.
  edit.SetSelection(3, 2);
  auto& list = static_cast<TListBox&>(Named("List"));
  list.SetItems({"a", "b", "c"});
  list.SetItemIndex(2);
  static_cast<TCheckBox&>(Named("Check")).SetChecked(true);
  Named("Broken").SetEnabled(false);
  Named("Group").Hide();
  Named("Label1").SetCaption("Other");
  probe::Pump();

  EXPECT_EQ(probe::TextOf(Window("Edit")), "C:\\Tools");
  EXPECT_EQ(probe::EditSelectionStart(Window("Edit")), 3);
  EXPECT_EQ(probe::EditSelectionEnd(Window("Edit")), 5);
  EXPECT_EQ(probe::ListCount(Window("List")), 3);
  EXPECT_EQ(probe::ListSelection(Window("List")), 2);
  EXPECT_TRUE(probe::Checked(Window("Check")));
  EXPECT_FALSE(probe::Enabled(Window("Broken")));
  // Hiding a container hides what it holds.
  EXPECT_FALSE(probe::Visible(Window("Group")));
  // The system would not do this by itself, as Radio1's window is a child of the form and not of
  // Group's window. The view has to carry the hiding down to it.
  EXPECT_FALSE(probe::Visible(Window("Radio1")));
  EXPECT_TRUE(probe::Visible(Window("G1")));
  EXPECT_EQ(probe::TextOf(Window("Label1")), "Other");
}

TEST_F(WinViewTest, KeysAndClicksReachTheFrameworkFirst) {
  // Tab moves the focus by the framework's order, and the system's focus follows it.
  form_->SetActiveControl(&Named("Edit"));
  probe::Pump();
  // Label1 comes before Edit in the layout and cannot take the focus, so the next stop after Edit
  // is Memo.
  probe::Key(Window("Edit"), 0x09);  // Tab
  EXPECT_EQ(form_->ActiveControl(), &Named("Memo"));
  EXPECT_TRUE(probe::HasFocus(Window("Memo")));

  // Typing into the edit box goes through the framework, which keeps the text.
  form_->SetActiveControl(&Named("Edit"));
  probe::Pump();
  // One letter in three encodings: U+00E9 in the message, the single byte E9 in the framework's
  // text, and the two bytes C3 A9 when the probe reads the window as UTF-8.
  probe::Character(Window("Edit"), L'\u00e9');
  probe::Character(Window("Edit"), L'x');
  EXPECT_EQ(static_cast<TEdit&>(Named("Edit")).Text(), "\xe9x");
  EXPECT_EQ(probe::TextOf(Window("Edit")), "\xc3\xa9x");
  probe::Key(Window("Edit"), 0x08);  // Backspace
  EXPECT_EQ(static_cast<TEdit&>(Named("Edit")).Text(), "\xe9");

  // A click of the system's button is the framework's click.
  probe::Click(Window("Ok"));
  // The whole list is compared, so a click delivered twice, once by the system and once by the
  // framework, would show as a second entry.
  EXPECT_EQ(form_->Calls, (std::vector<std::string>{"OkClick Ok"}));
  // Enter presses the default button (OK of kind bkOK) from a control that is no button.
  form_->SetActiveControl(&Named("Edit"));
  probe::Pump();
  probe::Key(Window("Edit"), 0x0D);  // Enter
  EXPECT_EQ(form_->Calls, (std::vector<std::string>{"OkClick Ok", "OkClick Ok"}));
  // The system's check box does not check itself: the framework does, and the box follows.
  probe::Click(Window("Check"));
  EXPECT_TRUE(static_cast<TCheckBox&>(Named("Check")).Checked());
  EXPECT_TRUE(probe::Checked(Window("Check")));
}

TEST_F(WinViewTest, SystemColoursAreTheSchemeInUseAndFollowItsChange) {
  // The system's numbers for these two colours, written out because its header is kept out of this
  // file.
  constexpr int ActiveCaption = 2, ButtonFace = 15;
  auto& gauge = static_cast<TGauge&>(Named("G2"));
  gauge.SetProgress(50);
  probe::Pump();
  void* bar = Window("G2");
  void* edit = Window("Shown");
  // At x = 190 of 200, in an edit box without text, the pixel is plain background.
  const int editRight = Named("Shown").Width() - 10;
  // The scheme of the prefix first, then one no built-in table holds.
  EXPECT_EQ(probe::PixelAt(bar, 10, 10), probe::SystemColour(ActiveCaption));
  // At half progress the bar covers about 75 of the 150 pixels, so x = 10 lies in the bar and x =
  // 140 in the background, both well away from the percentage in the middle.
  EXPECT_EQ(probe::PixelAt(bar, gauge.Width() - 10, 10), probe::SystemColour(ButtonFace));
  EXPECT_EQ(probe::PixelAt(edit, editRight, 10), probe::SystemColour(ButtonFace));
  // Kept for restoring at the end. The checks in between are EXPECTs, so the session gets its
  // colours back even when one fails.
  const unsigned caption = probe::SystemColour(ActiveCaption), face = probe::SystemColour(ButtonFace);
  probe::SetSystemColour(ActiveCaption, 0x3C8A2E);
  probe::SetSystemColour(ButtonFace, 0xE6D2AA);
  probe::Pump();
  EXPECT_EQ(probe::PixelAt(bar, 10, 10), 0x3C8A2Eu) << "the gauge's bar";
  EXPECT_EQ(probe::PixelAt(bar, gauge.Width() - 10, 10), 0xE6D2AAu) << "the gauge's background";
  EXPECT_EQ(probe::PixelAt(edit, editRight, 10), 0xE6D2AAu) << "a read-only edit box of the button face's colour";
  // The last pixel of the 400 by 300 client area, where no control lies.
  EXPECT_EQ(probe::PixelAt(probe::WindowOf(*form_), 399, 299), 0xE6D2AAu) << "the form";
  probe::SetSystemColour(ActiveCaption, caption);
  probe::SetSystemColour(ButtonFace, face);
  probe::Pump();
}

TEST_F(WinViewTest, ACentredFormIsCentredByItsWholeWindow) {
  const probe::Rect window = probe::ScreenRect(probe::WindowOf(*form_)), area = probe::WorkArea();
  // The caption makes the window taller than its client area of 300. Without that difference the
  // test could not tell centring the window from centring the client area.
  ASSERT_GT(window.Height, 300) << "the window has a caption";
  // Twice the centre is compared, which avoids halves. A window 407 wide on an area of 1024 goes
  // to 308, giving 2 * 308 + 407 = 1023 against 1024, and that one unit of rounding is allowed.
  EXPECT_LE(std::abs(2 * window.Left + window.Width - (2 * area.Left + area.Width)), 1);
  EXPECT_LE(std::abs(2 * window.Top + window.Height - (2 * area.Top + area.Height)), 1);
}

TEST_F(WinViewTest, TheCloseBoxIsTheFrameworksCloseAndEndsTheApplication) {
  probe::Close(probe::WindowOf(*form_));
  EXPECT_TRUE(app_->Terminated());
  EXPECT_TRUE(probe::Visible(probe::WindowOf(*form_)) || !form_->Visible()) << "the framework decides what closing does";
}

TEST_F(WinViewTest, AFailingHandlerGoesToTheDefaultErrorBoxNotAcrossTheWindowProcedure) {
  // The default error box is titled with the application's title; its close box is its OK.
  probe::CloseNextBox("Viewer");
  // The box opens inside this call, which returns only after the timer armed above has closed it.
  // Arming the timer afterwards would leave the test waiting.
  probe::Click(Window("Broken"));
  EXPECT_EQ(form_->Calls, (std::vector<std::string>{"Fail Broken"}));
  EXPECT_FALSE(probe::BoxOpen()) << "the box was answered and is gone";
  // A modal box disables the form while it is open, so the form has to be usable again once the
  // box has gone.
  EXPECT_TRUE(probe::Enabled(probe::WindowOf(*form_)));
}

TEST_F(WinViewTest, TheGaugeIsPaintedAtOnceWithoutAMessageLoop) {
  auto& gauge = static_cast<TGauge&>(Named("G1"));
  void* window = probe::WindowOf(gauge);
  // No message is dispatched between the change and the look at the screen.
  gauge.SetProgress(50);
  // Without a Pump, a gauge that only marked itself for repainting would still show its old
  // colours here, so SetProgress has to paint before it returns. At 50 the bar ends near x = 75,
  // between the two points.
  const unsigned bar = probe::PixelAt(window, 10, 10), rest = probe::PixelAt(window, gauge.Width() - 10, 10);
  gauge.SetProgress(100);
  const unsigned full = probe::PixelAt(window, gauge.Width() - 10, 10);
  // This is clNavy as the probe gives it, with red in the highest of the three bytes.
  EXPECT_EQ(bar, 0x000080u);
  EXPECT_EQ(rest, 0xFFFFFFu);
  EXPECT_EQ(full, 0x000080u);
}

TEST_F(WinViewTest, AltKeysArriveThroughTheFlagOfTheMessage) {
  // The keyboard's own state shows no Alt: the system says it only in the message.
  form_->SetActiveControl(&Named("Edit"));
  probe::Pump();
  // The focus is in Edit, yet the key belongs to the button captioned "&Other". The framework has
  // to recognise it before the edit box can take it as text.
  probe::AltKey(Window("Edit"), 'O');
  EXPECT_EQ(form_->Calls, (std::vector<std::string>{"OkClick Other"}));
  EXPECT_EQ(static_cast<TEdit&>(Named("Edit")).Text(), "") << "Alt+O typed nothing";
  EXPECT_FALSE(app_->Terminated());
  probe::AltKey(Window("Edit"), 0x73);  // F4
  EXPECT_TRUE(app_->Terminated());
}

TEST_F(WinViewTest, AKeyTheFrameworkTakesDoesNotAlsoReachTheControl) {
  form_->SetActiveControl(&Named("Memo"));
  probe::Pump();
  // Counting begins after the pump, so messages left over from the change of focus are not
  // included.
  probe::WatchKeys(Window("Memo"));
  probe::Key(Window("Memo"), 0x09);  // Tab: the framework's, to the next control
  EXPECT_EQ(form_->ActiveControl(), &Named("List"));
  // A count of zero covers both the key press and the tab character that could have followed it.
  EXPECT_EQ(probe::KeysReached(Window("Memo")), 0);
  EXPECT_EQ(probe::TextOf(Window("Memo")), "one\r\ntwo");
  // A key the framework leaves, an arrow, is the memo's own to scroll by.
  form_->SetActiveControl(&Named("Memo"));
  probe::Pump();
  probe::Key(Window("Memo"), 0x28);  // Down
  // The counter was not reset, so 1 means that the arrow alone arrived. It makes no character, and
  // its release is not counted.
  EXPECT_EQ(probe::KeysReached(Window("Memo")), 1);
}

TEST_F(WinViewTest, AMessageBoxAnswersWithTheButtonTheKeysChose) {
  using probe::Stroke;
  struct Case {
    const char* what;
    TMsgDlgButtons buttons;
    // A stroke is written as key, Shift, Alt: {0x09, true} is Shift+Tab and {0x73, false, true} is
    // Alt+F4.
    std::vector<Stroke> keys;
    int result;
  } cases[] = {
      {"Enter on Yes", {mbYes, mbNo}, {{0x0D}}, mrYes},
      {"Right, then Enter: the focused No", {mbYes, mbNo}, {{0x27}, {0x0D}}, mrNo},
      {"Right, then Space", {mbYes, mbNo}, {{0x27}, {0x20}}, mrNo},
      {"Tab, then Enter", {mbYes, mbNo, mbCancel}, {{0x09}, {0x0D}}, mrNo},
      {"Shift+Tab, then Enter: backwards to the last", {mbYes, mbNo, mbCancel}, {{0x09, true}, {0x0D}}, mrCancel},
      {"Tab, Shift+Tab, then Enter", {mbYes, mbNo, mbCancel}, {{0x09}, {0x09, true}, {0x0D}}, mrYes},
      {"Alt+F4: as the close box", {mbYes, mbNo, mbCancel}, {{0x73, false, true}}, mrCancel},
      {"Alt+N", {mbYes, mbNo, mbCancel}, {{'N', false, true}}, mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Armed before the call, because MessageDlg returns only when the box has been answered. The
    // focus starts on the first button, so Enter alone gives mrYes, and Shift+Tab from there wraps
    // round to Cancel.
    probe::PressInNextBox(c.keys);
    EXPECT_EQ(MessageDlg("Replace the file?", mtConfirmation, c.buttons, 0), c.result);
    EXPECT_FALSE(probe::BoxOpen());
  }
}

TEST_F(WinViewTest, TheGaugesPercentageIsDrawnInItsColoursOverTheBarAndTheRest) {
  auto& gauge = static_cast<TGauge&>(Named("G1"));
  // The font is copied, changed and set again as a whole, so its other properties stay as they
  // were.
  TFont font = gauge.Font();
  font.Color = clRed;
  gauge.SetFont(font);
  gauge.SetProgress(50);
  probe::Pump();
  const std::vector<unsigned> pixels = probe::Pixels(probe::WindowOf(gauge));
  // An ASSERT, because the loops below index the pixels by the gauge's own width and height.
  ASSERT_EQ(pixels.size(), size_t(gauge.Width() * gauge.Height()));
  // Counted inside the border: the bar is the left half, the rest the right half.
  std::map<unsigned, int> bar, rest;
  for (int y = 1; y < gauge.Height() - 1; ++y)
    for (int x = 1; x < gauge.Width() - 1; ++x) {
      const unsigned colour = pixels[size_t(y * gauge.Width() + x)];
      // Each pixel is counted under its colour for its half: of 150 columns, those below 75 belong
      // to the bar. A colour that never occurs reads as 0 later on.
      ++(x < gauge.Width() / 2 ? bar : rest)[colour];
    }
  // "50%" stands over both: in the font's colour over the navy bar, in the bar's colour over white.
  EXPECT_GT(bar[0xFF0000], 0) << "no text in the font's colour over the bar";
  EXPECT_GT(rest[0x000080], 0) << "no text in the bar's colour over the rest";
  // Each text colour stays on its own side: no red may stand over the rest and no white over the
  // bar, so the percentage changes colour exactly where the bar ends.
  EXPECT_EQ(rest[0xFF0000], 0);
  EXPECT_EQ(bar[0xFFFFFF], 0);
  // The text covers less of each half than the background does, which shows that the two colours
  // have not been swapped.
  EXPECT_GT(bar[0x000080], bar[0xFF0000]);
  EXPECT_GT(rest[0xFFFFFF], rest[0x000080]);
}

}  // namespace
