// The agreement dialogs through the headless view: every way the English dialog ends and what
// ShowAgreement makes of it, the state kept between showings, the keyboard, and the layouts and
// texts of both dialogs. The Polish dialog must never appear.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Input.h"
#include "tests/support/ProgramTest.h"

using testing_support::ProgramTest;
using V = std::vector<std::string>;

namespace {

class AgreementTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    NewRun();
  }
  void TearDown() override {
    ExpectNoPolishDialog();
    ProgramTest::TearDown();
  }
  // The program as start-up leaves it, the installer window shown; the agreement is then shown
  // from there, as the install command shows it.
  void NewRun() {
    ExpectNoPolishDialog();
    ProgramTest::NewRun();
  }
  // Whatever happened in the run, the Polish dialog never became visible.
  void ExpectNoPolishDialog() {
    if (!view_) return;
    const V& log = view_->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "show FormLicencja"), 0) << "the Polish dialog was shown";
  }
  // ShowAgreement with the steps queued: "true", "false", or "open" when the steps ran out with
  // the dialog still waiting.
  std::string Agree() {
    try {
      return ShowAgreement() ? "true" : "false";
    } catch (const HeadlessScriptEnded&) {
      return "open";
    }
  }
  // Queues steps written as "Click Name", "Close", "Terminate" or keys ("Tab Enter").
  void Script(const V& steps) {
    for (const std::string& step : steps) {
      if (step.rfind("Click ", 0) == 0) view_->Click(step.substr(6));
      else if (step == "Close") view_->CloseBox();
      else if (step == "Terminate") view_->Then([] { Application->Terminate(); });
      else view_->Key(step);
    }
  }
  static std::string Focus(const TForm& form) { return form.ActiveControl() ? form.ActiveControl()->Name() : "(none)"; }
  // Checks the dialog's state as a step of the script, while it is open.
  void Expect(std::function<void(TFormLicencjaE&)> check) {
    view_->Then([check] { check(*FormLicencjaE); });
  }
};

TEST_F(AgreementTest, EveryWayOutOfTheDialogAndWhatShowAgreementReturns) {
  struct Case {
    V steps;
    int modalResult;
    std::string result;
  };
  const std::vector<Case> cases = {
      // Next, by the mouse and by its access key, once "Accept" is chosen.
      {{"Click RadioButton1", "Click BitBtn1"}, mrYes, "true"},
      {{"Click RadioButton1", "Alt+N"}, mrYes, "true"},
      {{"Click RadioButton1", "Click Memo1", "Alt+N"}, mrYes, "true"},
      // Enter on Next, and on either radio button while Next is enabled.
      {{"Click RadioButton1", "Shift+Tab Shift+Tab", "Enter"}, mrYes, "true"},
      {{"Click RadioButton1", "Click Memo1", "Tab", "Enter"}, mrYes, "true"},
      {{"Click RadioButton1", "Enter"}, mrYes, "true"},
      {{"Tab Tab", "Left", "Enter"}, mrYes, "true"},
      // Cancel: the mouse, its access key, Enter on it; declined or accepted.
      {{"Click BitBtn2"}, mrCancel, "false"},
      {{"Click RadioButton1", "Click BitBtn2"}, mrCancel, "false"},
      {{"Alt+A"}, mrCancel, "false"},
      {{"Click RadioButton1", "Alt+A"}, mrCancel, "false"},
      {{"Tab", "Enter"}, mrCancel, "false"},
      // Esc on a button or a radio button.
      {{"Tab", "Esc"}, mrCancel, "false"},
      {{"Click RadioButton1", "Shift+Tab Shift+Tab", "Esc"}, mrCancel, "false"},
      {{"Tab Tab", "Esc"}, mrCancel, "false"},
      {{"Click RadioButton1", "Esc"}, mrCancel, "false"},
      // The close box, also Alt+F4, and the application told to end.
      {{"Close"}, mrCancel, "false"},
      {{"Click RadioButton1", "Close"}, mrCancel, "false"},
      {{"Click RadioButton1", "Alt+F4"}, mrCancel, "false"},
      {{"Terminate"}, mrCancel, "false"},
      {{"Click RadioButton1", "Terminate"}, mrCancel, "false"},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const std::string& step : c.steps) where += "[" + step + "]";
    NewRun();
    Script(c.steps);
    EXPECT_EQ(Agree(), c.result) << where;
    EXPECT_EQ(FormLicencjaE->ModalResult(), c.modalResult) << where;
    EXPECT_FALSE(FormLicencjaE->Visible()) << where;
    EXPECT_EQ(view_->PendingSteps(), 0u) << where;
    // The installer window takes input again and is otherwise as it was.
    EXPECT_TRUE(Form2->Enabled()) << where;
    EXPECT_TRUE(Form2->Visible()) << where;
    EXPECT_TRUE(Form2->BtnDalej->Enabled()) << where;
    EXPECT_TRUE(view_->MessageBoxes().empty()) << where;
  }
}

TEST_F(AgreementTest, ItOpensDeclinedWithNextDisabledAndTheFocusInTheText) {
  view_->OnFormShown = [](TForm& form) {
    if (&form != FormLicencjaE) return;
    EXPECT_FALSE(FormLicencjaE->RadioButton1->Checked());
    EXPECT_TRUE(FormLicencjaE->RadioButton2->Checked());
    EXPECT_FALSE(FormLicencjaE->BitBtn1->Enabled());
    EXPECT_TRUE(FormLicencjaE->BitBtn2->Enabled());
    EXPECT_FALSE(Form2->Enabled());  // the installer window waits
    EXPECT_EQ(form.Left(), (1024 - 476) / 2);
    EXPECT_EQ(form.Top(), (768 - 468) / 2);
  };
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(Focus(d), "Memo1");
    EXPECT_EQ(Application->ActiveForm(), &d);
  });
  // In the text Enter and Esc belong to the text; Alt+N cannot press a disabled Next.
  Script({"Enter", "Esc", "Alt+N", "Space"});
  Expect([](TFormLicencjaE& d) { EXPECT_TRUE(d.Visible()); });
  EXPECT_EQ(Agree(), "open");
  EXPECT_EQ(FormLicencjaE->ModalResult(), mrNone);
  EXPECT_EQ(Focus(*FormLicencjaE), "Memo1");
  EXPECT_TRUE(FormLicencjaE->RadioButton2->Checked());
}

TEST_F(AgreementTest, EnterAndEscInTheTextDoNothingEvenWhenAccepted) {
  Script({"Click RadioButton1", "Click Memo1", "Enter", "Esc"});
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(Focus(d), "Memo1");
  });
  EXPECT_EQ(Agree(), "open");
  EXPECT_EQ(FormLicencjaE->ModalResult(), mrNone);
}

TEST_F(AgreementTest, AcceptEnablesNextAndDeclineDisablesItAgain) {
  Script({"Click RadioButton1"});
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.RadioButton1->Checked());
    EXPECT_FALSE(d.RadioButton2->Checked());
    EXPECT_TRUE(d.BitBtn1->Enabled());
  });
  Script({"Click RadioButton2"});
  Expect([](TFormLicencjaE& d) {
    EXPECT_FALSE(d.RadioButton1->Checked());
    EXPECT_TRUE(d.RadioButton2->Checked());
    EXPECT_FALSE(d.BitBtn1->Enabled());
  });
  // Enter on the radio button would press Next, which is disabled now; Alt+N neither.
  Script({"Enter", "Alt+N"});
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(d.ModalResult(), mrNone);
  });
  Script({"Esc"});
  EXPECT_EQ(Agree(), "false");
}

TEST_F(AgreementTest, TabReachesOnlyTheCheckedRadioButtonAndTheArrowsMoveAndCheck) {
  struct Case {
    V steps;
    V focusAfterEach;
    bool nextEnabled;
  };
  const std::vector<Case> cases = {
      // Declined: Next is skipped (disabled), the group is entered at "Do not accept".
      {{"Tab", "Tab", "Tab"}, {"BitBtn2", "RadioButton2", "Memo1"}, false},
      {{"Shift+Tab", "Shift+Tab"}, {"RadioButton2", "BitBtn2"}, false},
      // The arrows go round the group and check what they reach, running the click handler.
      {{"Tab Tab", "Left"}, {"RadioButton2", "RadioButton1"}, true},
      {{"Tab Tab", "Up", "Down"}, {"RadioButton2", "RadioButton1", "RadioButton2"}, false},
      {{"Tab Tab", "Right"}, {"RadioButton2", "RadioButton1"}, true},
      // Accepted: Next is a stop now, and the group is entered at "Accept".
      {{"Click RadioButton1", "Click Memo1", "Tab", "Tab", "Tab", "Tab"}, {"RadioButton1", "Memo1", "BitBtn1", "BitBtn2", "RadioButton1", "Memo1"}, true},
      // Space on the checked button keeps the choice.
      {{"Tab Tab", "Space"}, {"RadioButton2", "RadioButton2"}, false},
  };
  for (const Case& c : cases) {
    std::string where;
    for (const std::string& step : c.steps) where += "[" + step + "]";
    NewRun();
    auto focus = std::make_shared<V>();
    for (const std::string& step : c.steps) {
      Script({step});
      view_->Then([focus] { focus->push_back(Focus(*FormLicencjaE)); });
    }
    EXPECT_EQ(Agree(), "open") << where;
    EXPECT_EQ(*focus, c.focusAfterEach) << where;
    EXPECT_EQ(FormLicencjaE->BitBtn1->Enabled(), c.nextEnabled) << where;
    EXPECT_EQ(FormLicencjaE->RadioButton1->Checked(), c.nextEnabled) << where;
    EXPECT_NE(FormLicencjaE->RadioButton1->Checked(), FormLicencjaE->RadioButton2->Checked()) << where;
  }
}

TEST_F(AgreementTest, TheChoiceIsKeptForTheNextShowing) {
  // Declined and cancelled: back declined, the focus where it was left.
  Script({"Alt+A"});
  EXPECT_EQ(Agree(), "false");
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.RadioButton2->Checked());
    EXPECT_FALSE(d.BitBtn1->Enabled());
    EXPECT_EQ(Focus(d), "Memo1");
  });
  // Accepted, then cancelled with Esc on the radio button: back accepted, Next enabled.
  Script({"Click RadioButton1", "Esc"});
  EXPECT_EQ(Agree(), "false");
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.RadioButton1->Checked());
    EXPECT_TRUE(d.BitBtn1->Enabled());
    EXPECT_EQ(Focus(d), "RadioButton1");
  });
  Script({"Close"});
  EXPECT_EQ(Agree(), "false");
  // Accepted through Next: shown again (the folder could not be made), it opens accepted with
  // the focus on Next, so Enter alone accepts again.
  Script({"Click BitBtn1"});
  EXPECT_EQ(Agree(), "true");
  Expect([](TFormLicencjaE& d) {
    EXPECT_TRUE(d.RadioButton1->Checked());
    EXPECT_FALSE(d.RadioButton2->Checked());
    EXPECT_TRUE(d.BitBtn1->Enabled());
    EXPECT_EQ(Focus(d), "BitBtn1");
  });
  Script({"Enter"});
  EXPECT_EQ(Agree(), "true");
  // The one window was shown each time; nothing rebuilt it.
  const V& log = view_->Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "show FormLicencjaE"), 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "hide FormLicencjaE"), 5);
  EXPECT_EQ(std::count(log.begin(), log.end(), "create FormLicencjaE"), 1);
}

TEST_F(AgreementTest, ThePolishDialogFollowsItsOwnRadioButtonsButIsNeverShown) {
  TFormLicencja& p = *FormLicencja;
  EXPECT_FALSE(p.BitBtn1->Enabled());
  ASSERT_TRUE(p.RadioButton1->OnClick);
  ASSERT_TRUE(p.RadioButton2->OnClick);
  p.RadioButton1->SetChecked(true);
  p.RadioButton1->OnClick(p.RadioButton1);
  EXPECT_TRUE(p.BitBtn1->Enabled());
  p.RadioButton2->SetChecked(true);
  p.RadioButton2->OnClick(p.RadioButton2);
  EXPECT_FALSE(p.BitBtn1->Enabled());
  // Showing the agreement, in every outcome, shows the English one only (checked in TearDown).
  Script({"Click RadioButton1", "Click BitBtn1"});
  EXPECT_EQ(Agree(), "true");
  Script({"Esc"});
  EXPECT_EQ(Agree(), "false");
  EXPECT_FALSE(p.Visible());
}

// --- Layouts and texts --------------------------------------------------------------------------

struct Expected {
  std::string caption;
  int width, height, memoHeight;
  int nextLeft, cancelLeft;
  std::string next, cancel, accept, decline;
  int radioLeft1, radioLeft2, radioTop;
  bool memoTabStop;
  size_t lines, maxWidth;
};

void ExpectLayout(TForm& form, TMemo& memo, TPanel& panel, TBitBtn& next, TBitBtn& cancel, TGroupBox& group, TRadioButton& accept,
                  TRadioButton& decline, const Expected& e) {
  SCOPED_TRACE(form.Name());
  EXPECT_EQ(form.Caption(), e.caption);
  EXPECT_EQ(form.ClientWidth(), e.width);
  EXPECT_EQ(form.ClientHeight(), e.height);
  EXPECT_EQ(form.BorderStyle(), bsToolWindow);
  EXPECT_EQ(form.Position(), poScreenCenter);
  EXPECT_EQ(form.Font().Name, "MS Sans Serif");
  EXPECT_EQ(form.Font().Height, 11);
  EXPECT_FALSE(form.Visible());

  EXPECT_EQ(memo.Parent(), &form);
  EXPECT_EQ((std::vector<int>{memo.Left(), memo.Top(), memo.Width(), memo.Height()}), (std::vector<int>{0, 0, e.width, e.memoHeight}));
  EXPECT_TRUE(memo.ReadOnly());
  EXPECT_EQ(memo.ScrollBars(), ssVertical);
  EXPECT_FALSE(memo.WordWrap());  // shown as stored
  EXPECT_EQ(memo.Color(), clSkyBlue);
  EXPECT_EQ(ColorToRGB(memo.Color()), (TRgb{166, 202, 240}));
  EXPECT_EQ(memo.Font().Name, "Courier New");
  EXPECT_EQ(memo.Font().Height, 12);
  EXPECT_EQ(memo.Font().Charset, EASTEUROPE_CHARSET);
  EXPECT_EQ(memo.TabStop(), e.memoTabStop);
  EXPECT_EQ(memo.TabOrder(), 0);

  EXPECT_EQ(panel.Parent(), &form);
  EXPECT_EQ(panel.Align(), alBottom);
  EXPECT_EQ((std::vector<int>{panel.Left(), panel.Top(), panel.Width(), panel.Height()}),
            (std::vector<int>{0, e.memoHeight, e.width, 42}));
  EXPECT_EQ(panel.Caption(), "");
  EXPECT_EQ(panel.Color(), clSkyBlue);
  EXPECT_EQ(panel.TabOrder(), 1);

  EXPECT_EQ(next.Parent(), &panel);
  EXPECT_EQ((std::vector<int>{next.Left(), next.Top(), next.Width(), next.Height()}), (std::vector<int>{e.nextLeft, 9, 75, 25}));
  EXPECT_EQ(next.Caption(), e.next);
  EXPECT_TRUE(next.Default());
  EXPECT_FALSE(next.Cancel());
  EXPECT_FALSE(next.Enabled());
  EXPECT_EQ(next.ModalResult(), mrYes);
  EXPECT_FALSE(next.OnClick);
  EXPECT_EQ(next.Glyph().ResourceName(), "NEXTARROW");
  ASSERT_NE(next.Glyph().Graphic(), nullptr);
  EXPECT_EQ(next.Glyph().Graphic()->Width(), 13);
  EXPECT_EQ(next.Glyph().Graphic()->Height(), 13);
  EXPECT_EQ(next.Glyph().Graphic()->Pixels()[3], 0);  // the background is transparent
  EXPECT_EQ(next.Anchors(), unsigned(akTop | akRight));
  EXPECT_EQ(next.TabOrder(), 0);

  EXPECT_EQ(cancel.Parent(), &panel);
  EXPECT_EQ((std::vector<int>{cancel.Left(), cancel.Top(), cancel.Width(), cancel.Height()}), (std::vector<int>{e.cancelLeft, 9, 75, 25}));
  EXPECT_EQ(cancel.Caption(), e.cancel);
  EXPECT_TRUE(cancel.Cancel());
  EXPECT_FALSE(cancel.Default());
  EXPECT_TRUE(cancel.Enabled());
  EXPECT_EQ(cancel.ModalResult(), mrCancel);
  EXPECT_FALSE(cancel.OnClick);
  EXPECT_FALSE(cancel.Glyph().Empty());
  EXPECT_EQ(cancel.Anchors(), unsigned(akTop | akRight));
  EXPECT_EQ(cancel.TabOrder(), 1);

  EXPECT_EQ(group.Parent(), &panel);
  EXPECT_EQ((std::vector<int>{group.Left(), group.Top(), group.Width(), group.Height()}), (std::vector<int>{4, 1, 265, 35}));
  EXPECT_EQ(group.Caption(), "");
  EXPECT_EQ(group.TabOrder(), 2);

  EXPECT_EQ(accept.Parent(), &group);
  EXPECT_EQ((std::vector<int>{accept.Left(), accept.Top(), accept.Width(), accept.Height()}),
            (std::vector<int>{e.radioLeft1, e.radioTop, 113, 17}));
  EXPECT_EQ(accept.Caption(), e.accept);
  EXPECT_FALSE(accept.Checked());
  EXPECT_TRUE(accept.OnClick);
  EXPECT_EQ(decline.Parent(), &group);
  EXPECT_EQ((std::vector<int>{decline.Left(), decline.Top(), decline.Width(), decline.Height()}),
            (std::vector<int>{e.radioLeft2, e.radioTop, 113, 17}));
  EXPECT_EQ(decline.Caption(), e.decline);
  EXPECT_TRUE(decline.Checked());
  EXPECT_TRUE(decline.OnClick);

  // The seven controls are the whole dialog.
  EXPECT_EQ(AllControls(form).size(), 7u);

  // The text: pre-broken and indented with spaces, every line within the width.
  const V& lines = memo.Lines().Lines();
  EXPECT_EQ(lines.size(), e.lines);
  size_t widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    widest = std::max(widest, lines[i].size());
    EXPECT_LE(lines[i].size(), e.maxWidth) << "line " << i + 1;
    EXPECT_EQ(lines[i].find_first_of("\t\r\n"), std::string::npos) << "line " << i + 1;
    EXPECT_TRUE(lines[i].empty() || lines[i].back() != ' ') << "line " << i + 1;
  }
  EXPECT_EQ(widest, e.maxWidth);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  EXPECT_NE(all.find("Ravok"), std::string::npos);
  EXPECT_NE(all.find("VizarU"), std::string::npos);
}

TEST_F(AgreementTest, BothDialogsAreLaidOutAsDesignedWithTheirTexts) {
  TFormLicencjaE& e = *FormLicencjaE;
  ExpectLayout(e, *e.Memo1, *e.Panel1, *e.BitBtn1, *e.BitBtn2, *e.GroupBox1, *e.RadioButton1, *e.RadioButton2,
               {"Licence agreement", 476, 468, 426, 289, 388, "&Next", "C&ancel", "Accept", "Do not accept", 12, 143, 12, true, 81, 62});
  EXPECT_EQ(e.BitBtn1->AccessKey(), 'N');
  EXPECT_EQ(e.BitBtn2->AccessKey(), 'A');
  EXPECT_EQ(e.BitBtn2->Kind(), bkCustom);
  EXPECT_EQ(e.BitBtn2->Glyph().ResourceName(), "CANCELGLYPHS");
  EXPECT_EQ(e.BitBtn2->NumGlyphs(), 2);  // a second image for the disabled state
  ASSERT_NE(e.BitBtn2->Glyph().Graphic(), nullptr);
  EXPECT_EQ(e.BitBtn2->Glyph().Graphic()->Width(), 2 * e.BitBtn2->Glyph().Graphic()->Height());
  // The English text is plain ASCII.
  for (const std::string& line : e.Memo1->Lines().Lines())
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << line;

  TFormLicencja& p = *FormLicencja;
  ExpectLayout(p, *p.Memo1, *p.Panel1, *p.BitBtn1, *p.BitBtn2, *p.GroupBox1, *p.RadioButton1, *p.RadioButton2,
               {"Umowa licencyjna", 521, 466, 424, 334, 433, "&Dalej", "Anuluj", "akceptuj\xEA umow\xEA", "nie akceptuj\xEA", 9, 142, 13,
                false, 86, 71});
  EXPECT_EQ(p.BitBtn1->AccessKey(), 'D');
  EXPECT_EQ(p.BitBtn2->Kind(), bkCancel);
  EXPECT_EQ(p.BitBtn2->Glyph().ResourceName(), "BKCANCEL");
  // The Polish text is held in code page 1250 and uses the language's own letters.
  std::string all;
  for (const std::string& line : p.Memo1->Lines().Lines()) all += line;
  for (const char* letter : {"\xB9", "\xE6", "\xEA", "\xB3", "\xF1", "\xF3", "\x9C", "\x9F", "\xBF"})
    EXPECT_NE(all.find(letter), std::string::npos) << "letter " << int(static_cast<unsigned char>(letter[0]));
  EXPECT_EQ(all.find("\xC4"), std::string::npos);  // no UTF-8 lead byte of a Polish letter left over
  EXPECT_EQ(all.find("\xC5"), std::string::npos);
}

}  // namespace
