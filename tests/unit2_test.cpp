// Start-up and the installer window, run through the headless view on installers packed with
// the real packer: caption, version line, failures of the list, layout, keys, closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/TestHooks.h"
#include "platform/headless/HeadlessView.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestSupport.h"

using testing_support::ProgramRunTest;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;
using testing_support::WritePayload;
using V = std::vector<std::string>;

namespace {

// A test packs an installer, calls NewRun for a new application and view, queues steps on view_
// and calls StartUp, which creates the windows and runs those steps. StartUp returns true when the
// installer window was closed, and false when the steps ran out with it still open; that is why
// tests without steps expect false and can then look at the live windows.
class Unit2Test : public ProgramRunTest {
 protected:
  // An installer with its windows and a payload whose list has the text given.
  void Pack(const std::string& listText, bool unchecked = false) { ProgramRunTest::Pack({{"a.txt", "a"}}, listText, unchecked); }
  // The same installer without its list resource.
  void LoseTheList() { DropItem("FILE_LST"); }
  // The version line is the tenth and last of the memo. With any other count the text returned
  // shows up in the failed comparison, in place of an index error.
  std::string Line10() { return Form2->M1->Lines().Count() == 10 ? Form2->M1->Lines()[9] : "(not ten lines)"; }
};

TEST_F(Unit2Test, StartUpCreatesTheFourWindowsInOrderAndShowsOnlyTheInstallerWindow) {
  Pack("a.txt\r\n2.0\r\n");
  NewRun();
  EXPECT_FALSE(StartUp());
  EXPECT_EQ(view_->Log(), (V{"create Form2", "create Form3", "create FormLicencja", "create FormLicencjaE", "show Form2", "script ended"}));
  ASSERT_EQ(app_->Forms().size(), 4u);
  EXPECT_EQ(app_->Forms()[0], Form2);
  EXPECT_EQ(app_->Forms()[1], Form3);
  EXPECT_EQ(app_->Forms()[2], FormLicencja);
  EXPECT_EQ(app_->Forms()[3], FormLicencjaE);
  EXPECT_EQ(app_->MainForm(), Form2);
  EXPECT_TRUE(Form2->Visible());
  EXPECT_FALSE(Form3->Visible());
  EXPECT_FALSE(FormLicencja->Visible());
  EXPECT_FALSE(FormLicencjaE->Visible());
  EXPECT_TRUE(view_->MessageBoxes().empty());
  EXPECT_EQ(app_->Title(), "setup");

  // COM is joined while the application lives and left when it ends.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  app_.reset();
  EXPECT_EQ(Form2, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(Unit2Test, ADamagedSidePictureFailsStartUpWithAMessageAndTheProcessLivesOn) {
  const std::string picture = ReadHostFile(SETUP_SOURCE_DIR "/resources/forms/SidePicture.jpg");
  const std::string cut = scratch_.Path() + "/cut.jpg";
  // A third of the file still begins like a JPEG, so the failure comes from the decoder.
  WriteHostFile(cut, picture.substr(0, picture.size() / 3));
  const std::string payload = WritePayload(scratch_.Path() + "/payload", {{"a.txt", "a"}}, "a.txt\r\n2.0\r\n");
  // Packed directly, since the fixture's Pack has no way to put the cut picture in place of
  // SIDEPICTURE.
  ASSERT_EQ(UseModuleFrom(payload, {"--resources", SETUP_SOURCE_DIR "/resources/forms", "--res", "SIDEPICTURE=" + cut}), 0);
  NewRun();
  try {
    RunSetup();
    ADD_FAILURE() << "started";
  } catch (const Exception& e) {
    // rfind with position 0 tests for a prefix. The line number after it is left open, so that the
    // layout can grow.
    EXPECT_EQ(e.Message.rfind("Layout TFORM2, line ", 0), 0u) << e.Message;
    EXPECT_NE(e.Message.find(": Picture: JPEG error: "), std::string::npos) << e.Message;
  }
  EXPECT_EQ(Form2, nullptr);
}

TEST_F(Unit2Test, TheCaptionIsTheExecutablesFileNameWithoutItsExtension) {
  Pack("a.txt\r\n2.0\r\n");
  struct Case {
    std::string path, caption;
  };
  // Only the last extension goes, so Setup.ru.exe keeps its .ru; a name without a dot stays whole,
  // a dot in the folder plays no part, and upper case is kept.
  for (const Case& c : std::vector<Case>{{"Z:\\opt\\setup.exe", "setup"},
                                         {"Z:\\opt\\Setup.ru.exe", "Setup.ru"},
                                         {"Z:\\opt\\installer", "installer"},
                                         {"C:\\a.b\\SETUP.EXE", "SETUP"}}) {
    platform::SetModuleFileName(c.path);
    NewRun();
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Form2->Caption(), c.caption) << c.path;
  }
}

TEST_F(Unit2Test, TheLastLineOfTheListIsTheVersion) {
  struct Case {
    std::string list, line10;
  };
  // An empty last line is a version too and leaves two spaces in the text. With a single line and
  // no line end, 7.1 is the version and no files are listed.
  for (const Case& c : std::vector<Case>{{"a.txt\r\n2.0\r\n", "version 2.0 Russian"},
                                         {"a.txt\r\n\r\n", "version  Russian"},
                                         {"7.1", "version 7.1 Russian"}}) {
    Pack(c.list);
    NewRun();
    EXPECT_FALSE(StartUp());
    EXPECT_EQ(Line10(), c.line10) << c.list;
    EXPECT_TRUE(view_->MessageBoxes().empty());
  }
}

TEST_F(Unit2Test, AMissingOrEmptyListIsReportedOnceAndTheWindowOpensWithoutAVersion) {
  struct Case {
    const char* what;
    std::string text;
  };
  // With no lines the last index is 0 - 1, which is the -1 in the second message.
  for (const Case& c : std::vector<Case>{{"missing", "Resource file_lst not found."}, {"empty", "List index out of bounds (-1)"}}) {
    if (std::string(c.what) == "missing") {
      Pack("a.txt\r\n2.0\r\n");
      LoseTheList();
    } else {
      Pack("", true);
    }
    NewRun();
    EXPECT_FALSE(StartUp());
    ASSERT_EQ(view_->MessageBoxes().size(), 1u) << c.what;
    const TMessageBox& box = view_->MessageBoxes()[0].Box;
    EXPECT_EQ(box.Title, "setup");
    EXPECT_EQ(box.Text, c.text);
    EXPECT_EQ(box.Type, mtError);
    EXPECT_EQ(box.Buttons, (TMsgDlgButtons{mbOK}));
    // The box comes while the window is being created, before it is shown.
    EXPECT_EQ(view_->Log(), (V{"create Form2", "box setup: " + c.text, "create Form3", "create FormLicencja", "create FormLicencjaE",
                               "show Form2", "script ended"}));
    EXPECT_EQ(Form2->Caption(), "setup");
    // The placeholder stands because reading the version failed; the caption, which does not
    // depend on the list, is right all the same.
    EXPECT_EQ(SetupVersion, "_____");
    EXPECT_EQ(Line10(), "version _____ Russian");
  }
}

TEST_F(Unit2Test, AnInstallerWithoutItsResourceTableSaysSoBeforeAnyWindow) {
  // The test program, opened as the program's own file, carries no table, like an installer cut
  // anywhere; the program entry shows the failure in the default error box and ends.
  SetMainInstance(nullptr);
  NewRun();
  try {
    RunSetup();
    ADD_FAILURE() << "started";
  } catch (const Exception& e) {
    // The message names the path set for the module, not the file of the test program that was
    // really opened.
    EXPECT_EQ(e.Message, "The installer Z:\\opt\\setup.exe is damaged or incomplete");
  }
  EXPECT_EQ(Form2, nullptr);
  // No message box either: the exception reaches the caller, which decides how to show it.
  EXPECT_EQ(view_->Log(), V{});
}

TEST_F(Unit2Test, TheShowEventPutsTheIntroductionAndTheEnglishCaptions) {
  Pack("a.txt\r\n3.5\r\n");
  NewRun();
  // Form3's captions are English by the time the window can first be seen.
  view_->OnFormShown = [](TForm& form) {
    if (&form == Form2) {
      EXPECT_EQ(Form3->Caption(), "Shorcut");
    }
  };
  EXPECT_FALSE(StartUp());
  // The lines that look empty hold one space each. Line10 relies on the count of ten.
  EXPECT_EQ(Form2->M1->Lines().Lines(), (V{" ", " ", "This will install service software", "of security system control panel", " ",
                                           "Ravok TORVANE", " ", "- VizarU -", " ", "version 3.5 Russian"}));
  EXPECT_EQ(Form2->GroupBox1->Caption(), "Target folder:");
  EXPECT_EQ(Form2->Button1->Caption(), "Browse...");
  EXPECT_EQ(Form2->BtnDalej->Caption(), "Next");
  EXPECT_EQ(Form2->BtnKoniec->Caption(), "Cancel");
  EXPECT_EQ(Form3->Caption(), "Shorcut");
  EXPECT_EQ(Form3->GroupBox1->Caption(), "Create shortcut to program:");
  EXPECT_EQ(Form3->CheckBox1->Caption(), "on desktop");
  EXPECT_EQ(Form3->CheckBox2->Caption(), "in Menu Start");
  EXPECT_EQ(Form3->BitBtn1->Caption(), "Yes");
  EXPECT_EQ(Form3->BitBtn2->Caption(), "No");
  // The agreement dialogs keep their own captions.
  EXPECT_EQ(FormLicencjaE->Caption(), "Licence agreement");
  EXPECT_EQ(FormLicencja->RadioButton1->Caption(), "akceptuj\xEA umow\xEA");  // Windows-1250
}

TEST_F(Unit2Test, TheWindowIsLaidOutAsDesigned) {
  Pack("a.txt\r\n2.0\r\n");
  NewRun();
  EXPECT_FALSE(StartUp());
  TForm2& f = *Form2;
  EXPECT_EQ(f.ClientWidth(), 555);
  EXPECT_EQ(f.ClientHeight(), 316);
  // The view's screen is 1024 by 768. Division drops the half: 469 / 2 gives 234.
  EXPECT_EQ(f.Left(), (1024 - 555) / 2);
  EXPECT_EQ(f.Top(), (768 - 316) / 2);
  EXPECT_EQ(f.BorderStyle(), bsSingle);
  EXPECT_EQ(f.BorderIcons(), unsigned(biSystemMenu));
  EXPECT_EQ(ColorToRGB(f.Color()), (TRgb{166, 202, 240}));
  EXPECT_EQ(f.Font().Name, "MS Sans Serif");
  EXPECT_EQ(f.Font().Height, 11);
  ASSERT_NE(f.Icon().Graphic(), nullptr);
  EXPECT_EQ(f.Icon().Graphic()->Width(), 32);

  struct Row {
    TControl* control;
    TControl* parent;
    std::vector<int> bounds;
    bool visible;
  };
  // BtnKoniec and BtnOK have the same bounds, and OK starts hidden: it takes the place of Cancel
  // after a successful install. G1 begins at 210, where M1 ends (1 + 209), and is hidden at first
  // too.
  const std::vector<Row> rows = {
      {f.BtnDalej, &f, {378, 288, 75, 24}, true},        {f.BtnKoniec, &f, {477, 288, 75, 24}, true},
      {f.GroupBox1, &f, {219, 238, 336, 44}, true},      {f.Button1, f.GroupBox1, {254, 13, 78, 25}, true},
      {f.Edit1, f.GroupBox1, {7, 16, 243, 21}, true},    {f.Panel1, &f, {0, 0, 1, 316}, true},
      {f.Panel2, &f, {219, 3, 334, 233}, true},          {f.G1, f.Panel2, {1, 210, 332, 22}, false},
      {f.M1, f.Panel2, {1, 1, 332, 209}, true},          {f.BtnOK, &f, {477, 288, 75, 24}, false},
      {f.Image2, &f, {1, 0, 214, 316}, true},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.control->Parent(), r.parent) << r.control->Name();
    EXPECT_EQ((std::vector<int>{r.control->Left(), r.control->Top(), r.control->Width(), r.control->Height()}), r.bounds)
        << r.control->Name();
    EXPECT_EQ(r.control->Visible(), r.visible) << r.control->Name();
    // Controls without a caption are left out; G1 and M1 have font colours of their own, checked
    // further down.
    if (r.control->HasCaption()) {
      EXPECT_EQ(r.control->Font().Color, clBlack) << r.control->Name();
    }
  }
  EXPECT_EQ(f.Image1->Parent(), f.Panel1);
  EXPECT_TRUE(f.Image1->Picture().Empty());
  ASSERT_NE(f.Image2->Picture().Graphic(), nullptr);
  EXPECT_EQ(f.Image2->Picture().Graphic()->Width(), 212);
  EXPECT_EQ(f.Image2->Picture().Graphic()->Height(), 312);
  EXPECT_EQ(f.Panel1->BevelOuter(), bvLowered);
  EXPECT_EQ(f.Panel1->BevelWidth(), 2);
  EXPECT_EQ(f.Panel2->BevelOuter(), bvLowered);

  EXPECT_TRUE(f.BtnDalej->Default());
  EXPECT_EQ(f.BtnDalej->Glyph().ResourceName(), "NEXTARROW");
  EXPECT_EQ(f.BtnKoniec->Kind(), bkCancel);
  EXPECT_TRUE(f.BtnKoniec->Cancel());
  EXPECT_EQ(f.BtnOK->Kind(), bkOK);
  EXPECT_EQ(f.BtnOK->Caption(), "OK");
  // Next and OK are both default buttons. Enter goes to the one that is visible and enabled, so
  // the hidden OK does not compete here.
  EXPECT_TRUE(f.BtnOK->Default());

  EXPECT_EQ(f.Edit1->Text(), "c:\\Program Files\\Ravok\\TORVANE");
  EXPECT_TRUE(f.Edit1->ReadOnly());
  EXPECT_FALSE(f.Edit1->TabStop());
  EXPECT_EQ(f.Edit1->Color(), clBtnFace);

  EXPECT_EQ(f.G1->Progress(), 0);
  EXPECT_EQ(f.G1->Kind(), gkHorizontalBar);
  EXPECT_EQ(f.G1->BorderStyle(), bsNone);
  EXPECT_EQ(f.G1->ForeColor(), clActiveCaption);
  EXPECT_EQ(f.G1->BackColor(), clBtnFace);
  EXPECT_EQ(f.G1->Font().Color, clWhite);
  EXPECT_EQ(f.G1->Font().Style, unsigned(fsBold));

  EXPECT_TRUE(f.M1->ReadOnly());
  EXPECT_EQ(f.M1->Alignment(), taCenter);
  EXPECT_TRUE(f.M1->WordWrap());
  EXPECT_EQ(f.M1->ScrollBars(), ssNone);
  EXPECT_EQ(f.M1->Color(), clSkyBlue);
  EXPECT_EQ(f.M1->Font().Color, clBlue);
  EXPECT_EQ(f.M1->Font().Height, 13);
  EXPECT_EQ(f.M1->Font().Style, unsigned(fsBold));

  // The focus starts on Next; Tab visits Cancel, Browse, the memo and comes back, never the edit box.
  EXPECT_EQ(f.ActiveControl(), f.BtnDalej);
  V order;
  for (int i = 0; i < 4; ++i) {
    // PressKey acts at once, as the event loop has ended by now; Key would queue a step for the
    // next Run. Four presses make a full round.
    view_->PressKey("Tab");
    order.push_back(f.ActiveControl()->Name());
  }
  EXPECT_EQ(order, (V{"BtnKoniec", "Button1", "M1", "BtnDalej"}));
}

TEST_F(Unit2Test, EscTheCloseBoxAndAltF4CloseTheWindowAndNothingIsInstalled) {
  Pack("a.txt\r\n2.0\r\n");
  // The last way starts from the memo, which takes Enter and Esc for itself but has to let Alt+F4
  // through.
  for (const std::string way : {"Esc", "close", "Alt+F4", "Click BtnKoniec", "Alt+F4 in M1"}) {
    NewRun();
    if (way == "close") view_->CloseBox();
    else if (way == "Click BtnKoniec") view_->Click("BtnKoniec");
    else if (way == "Alt+F4 in M1") view_->Click("M1").Key("Alt+F4");
    else view_->Key(way);
    EXPECT_TRUE(StartUp()) << way;
    EXPECT_FALSE(Form2->Visible()) << way;
    EXPECT_TRUE(view_->MessageBoxes().empty()) << way;
  }
  // The parent folder is asked for, so even an empty folder made on the way would show.
  EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\Ravok"), INVALID_FILE_ATTRIBUTES);
  HKEY locales = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Borland\\Locales", 0, KEY_READ, &locales), ERROR_FILE_NOT_FOUND);
}

TEST_F(Unit2Test, TheMemoTakesEnterAndEscItself) {
  Pack("a.txt\r\n2.0\r\n");
  NewRun();
  // With the focus on Next, Enter would press it and Esc would press Cancel. The window still
  // open, with the focus still in the memo, shows that neither happened.
  view_->Click("M1").Key("Enter Esc");
  EXPECT_FALSE(StartUp());
  EXPECT_TRUE(Form2->Visible());
  EXPECT_EQ(Form2->ActiveControl(), Form2->M1);
}

TEST_F(Unit2Test, AfterTheOutcomeTheButtonsThatAreLeftDecide) {
  Pack("a.txt\r\n2.0\r\n");
  // The buttons as a successful install leaves them.
  const auto succeeded = [] {
    Form2->BtnDalej->SetEnabled(false);
    Form2->Button1->SetEnabled(false);
    Form2->BtnKoniec->Hide();
    Form2->BtnOK->Show();
  };
  // Succeeded: OK is the default button and no cancel button is visible.
  NewRun();
  // The first Esc finds no visible cancel button, the second goes to the memo. Tab passes over the
  // hidden Cancel and the disabled Browse on its way there.
  view_->Then(succeeded).Key("Esc Tab Esc");
  EXPECT_FALSE(StartUp());
  EXPECT_TRUE(Form2->Visible());
  EXPECT_EQ(Form2->ActiveControl(), Form2->M1);  // Tab from the disabled Next finds the memo first
  view_->Click("BtnOK");
  EXPECT_TRUE(view_->Run());  // the loop again, on the same window: OK closes it
  EXPECT_FALSE(Form2->Visible());

  NewRun();
  view_->Then(succeeded).Key("Enter");
  EXPECT_TRUE(StartUp());

  // Failed: Next and Browse are disabled, Enter does nothing, Esc presses Exit.
  NewRun();
  // OK stays hidden here, so with Next disabled no default button is left for Enter. BtnKoniec
  // keeps its role as cancel button under the new caption, which is why Esc still closes the
  // window.
  view_->Then([] {
        Form2->BtnDalej->SetEnabled(false);
        Form2->Button1->SetEnabled(false);
        Form2->BtnKoniec->SetCaption("Exit");
      })
      .Key("Enter");
  EXPECT_FALSE(StartUp());
  EXPECT_TRUE(Form2->Visible());
  view_->Key("Esc");
  EXPECT_TRUE(view_->Run());
}

}  // namespace
