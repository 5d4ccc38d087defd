#pragma once
// The program's four windows built headless as start-up builds them, from a small payload packed
// with the program's own layouts, under the executable name "setup.exe".
#include <memory>

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/Environment.h"
#include "platform/headless/HeadlessView.h"
#include "platform/vcl/Forms.h"
#include "tests/support/TestSupport.h"

namespace testing_support {

class ProgramTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    platform::SetModuleFileName("Z:\\opt\\setup.exe");
    const std::string payload = WritePayload(scratch_.Path() + "/payload", {{"a.txt", "a"}}, "a.txt\r\n2.0\r\n");
    ASSERT_EQ(UseModuleFrom(payload, {"--resources", SETUP_SOURCE_DIR "/resources/forms"}), 0);
  }
  void TearDown() override {
    app_.reset();
    view_.reset();
    platform::SetModuleFileName("");
    EnvironmentTest::TearDown();
  }
  // A new run: COM joined, the four windows created in their order and, unless told otherwise,
  // the installer window shown (which puts the English captions on Form3).
  void NewRun(bool showInstallerWindow = true) {
    app_.reset();
    view_.reset();
    SetupVersion = "_____";
    view_ = std::make_unique<HeadlessView>();
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    app_->CreateForm(Form2);
    app_->CreateForm(Form3);
    app_->CreateForm(FormLicencja);
    app_->CreateForm(FormLicencjaE);
    if (showInstallerWindow) Form2->Show();
  }

  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<TApplication> app_;
};

}  // namespace testing_support
