#pragma once
// The installer window: the picture, the message area with the introduction and later the
// outcome, the target folder, and the buttons Next, Cancel and (after success) OK.
#include <optional>
#include <string>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Gauges.h"
#include "platform/vcl/StdCtrls.h"

class TInstallLog;
class TUninstallWriter;

// The outcome of one run of the install command; only success is above zero.
enum InstallStatus : int {
  stOk = 1,
  stCopyFailed = -333,
  stLanguageFailed = -444,
  stRegistryFailed = -222,
};

class TForm2 : public TForm {
 public:
  static constexpr char kClassName[] = "TForm2";
  // Builds the window from its layout TFORM2, hidden.
  TForm2();
  const char* ClassName() const override { return kClassName; }

  TBitBtn* BtnDalej;
  TBitBtn* BtnKoniec;
  TGroupBox* GroupBox1;
  TButton* Button1;
  TEdit* Edit1;
  TPanel* Panel1;
  TImage* Image1;
  TPanel* Panel2;
  TGauge* G1;
  TMemo* M1;
  TBitBtn* BtnOK;
  TImage* Image2;

  // Caption from the executable's name, SetupVersion from the payload list.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  // The install command.
  void BtnDalejClick(TObject* Sender);
  // The choice of the target folder.
  void Button1Click(TObject* Sender);
  void BtnKoniecClick(TObject* Sender);
  void BtnOKClick(TObject* Sender);
  // Fills the introduction text and the English captions of this window and of Form3.
  void RG1Click(TObject* Sender);

  // Set by the program entry from the command line before the install command can run: the log of
  // /LOG= (null without one), and for an unattended run the answers nobody is there to give: the
  // agreement counts as accepted and the shortcut dialog as answered Yes (or No with MakeShortcuts
  // false), without showing either.
  TInstallLog* Log = nullptr;
  // The uninstall record of an installer that carries an uninstall program (null for one that does
  // not); the log feeds it, and the install command commits it once its own steps are done.
  TUninstallWriter* Uninstall = nullptr;
  bool Unattended = false;
  bool MakeShortcuts = true;
  // How the install command ended, for the program's exit code: the folder could not be created,
  // or the final InstallStatus; neither is set until it has run.
  bool FolderRefused = false;
  std::optional<InstallStatus> FinalStatus;
};

extern TForm2* Form2;
// The version taken from the payload list by the create event; "_____" until then.
extern std::string SetupVersion;
