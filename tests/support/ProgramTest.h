#pragma once
// Tests of the whole program run headless. ProgramRunTest gives fresh runs of start-up under the
// executable name "setup.exe" with installers packed by the real packer; ProgramTest also packs a
// small payload and builds the program's four windows as start-up builds them.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/TestHooks.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class ProgramRunTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    platform::SetModuleFileName("Z:\\opt\\setup.exe");
  }
  void TearDown() override {
    app_.reset();
    view_.reset();
    platform::SetModuleFileName("");
    EnvironmentTest::TearDown();
  }
  // Makes the program an installer of the files and list text given, with the program's own
  // layouts; unchecked lets the list name items that are not there.
  void Pack(const std::map<std::string, std::string>& files, const std::string& listText, bool unchecked = false) {
    const std::string payload = WritePayload(scratch_.Path() + "/payload" + std::to_string(++packs_), files, listText);
    std::vector<std::string> args = {"--resources", SETUP_SOURCE_DIR "/resources/forms"};
    if (unchecked) args.push_back("--unchecked");
    ASSERT_EQ(UseModuleFrom(payload, args), 0);
  }
  // A new run of the program: view, application and the program-wide state.
  HeadlessView& NewRun() {
    app_.reset();
    view_.reset();
    SetupVersion = "_____";
    view_ = std::make_unique<HeadlessView>();
    app_ = std::make_unique<TApplication>();
    return *view_;
  }
  // Start-up with the script given so far: true when the installer window closed, false when the
  // script ran out with the window open.
  bool StartUp() {
    try {
      RunSetup();
      return true;
    } catch (const HeadlessScriptEnded&) {
      return false;
    }
  }

  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<TApplication> app_;
  int packs_ = 0;
};

class ProgramTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    Pack({{"a.txt", "a"}}, "a.txt\r\n2.0\r\n");
  }
  // A new run: COM joined, the four windows created in their order and, unless told otherwise,
  // the installer window shown (which puts the English captions on Form3).
  void NewRun(bool showInstallerWindow = true) {
    ProgramRunTest::NewRun();
    app_->Initialize();
    app_->CreateForm(Form2);
    app_->CreateForm(Form3);
    app_->CreateForm(FormLicencja);
    app_->CreateForm(FormLicencjaE);
    if (showInstallerWindow) Form2->Show();
  }
};

}  // namespace testing_support
