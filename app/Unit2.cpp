/*
 * Drives the installer's main window, from its introduction text to the result of the install.
 * Showing the window fills in the texts, and Next then runs the whole install in one handler:
 * agreement, target folder, file copy, cleanup, renames, registry value, uninstall record,
 * shortcuts. Each step reads the folder afresh from Edit1, and the result is left in FolderRefused
 * and FinalStatus for the exit code. Form3 must exist before the window is shown, because its
 * captions are set from here too.
 */
#include "app/Unit2.h"

#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"
#include "platform/Files.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Layout.h"
#include "tools/InstallLog.h"
#include "tools/MyTools.h"
#include "tools/UninstallWriter.h"

TForm2* Form2 = nullptr;
std::string SetupVersion = "_____";

// The handlers are registered under their names before the layout is loaded, and the control
// pointers are looked up only afterwards, once the layout's controls exist.
TForm2::TForm2() {
  RegisterHandler("FormCreate", [this](TObject* sender) { FormCreate(sender); });
  RegisterHandler("FormShow", [this](TObject* sender) { FormShow(sender); });
  RegisterHandler("BtnDalejClick", [this](TObject* sender) { BtnDalejClick(sender); });
  RegisterHandler("Button1Click", [this](TObject* sender) { Button1Click(sender); });
  RegisterHandler("BtnKoniecClick", [this](TObject* sender) { BtnKoniecClick(sender); });
  RegisterHandler("BtnOKClick", [this](TObject* sender) { BtnOKClick(sender); });
  LoadLayout(*this, "TFORM2");
  BtnDalej = Control<TBitBtn>("BtnDalej");
  BtnKoniec = Control<TBitBtn>("BtnKoniec");
  GroupBox1 = Control<TGroupBox>("GroupBox1");
  Button1 = Control<TButton>("Button1");
  Edit1 = Control<TEdit>("Edit1");
  Panel1 = Control<TPanel>("Panel1");
  Image1 = Control<TImage>("Image1");
  Panel2 = Control<TPanel>("Panel2");
  G1 = Control<TGauge>("G1");
  M1 = Control<TMemo>("M1");
  BtnOK = Control<TBitBtn>("BtnOK");
  Image2 = Control<TImage>("Image2");
}

void TForm2::FormCreate(TObject*) {
  SetCaption(FileNameNoExt(GetModuleFileNameA()));
  TStringList list;
  LoadResList("file_lst", list);
  // The last entry of the payload list is the version, not a file, so the list must hold at least
  // one entry.
  SetupVersion = list[list.Count() - 1];
}

void TForm2::FormShow(TObject*) { RG1Click(nullptr); }

// Clears the memo first, so showing the window again does not add the introduction twice. The
// sender is not used, which is why FormShow can pass null.
void TForm2::RG1Click(TObject*) {
  TStringList& lines = M1->Lines();
  lines.Clear();
  lines.Add(" ");
  lines.Add(" ");
  lines.Add("This will install service software");
  lines.Add("of security system control panel");
  lines.Add(" ");
  lines.Add("Ravok TORVANE");
  lines.Add(" ");
  lines.Add("- VizarU -");
  lines.Add(" ");
  lines.Add("version " + SetupVersion + " Russian");

  GroupBox1->SetCaption("Target folder:");
  Button1->SetCaption("Browse...");
  BtnDalej->SetCaption("Next");
  BtnKoniec->SetCaption("Cancel");
  Form3->SetCaption("Shorcut");
  Form3->GroupBox1->SetCaption("Create shortcut to program:");
  Form3->CheckBox1->SetCaption("on desktop");
  Form3->CheckBox2->SetCaption("in Menu Start");
  Form3->BitBtn1->SetCaption("Yes");
  Form3->BitBtn2->SetCaption("No");
}

void TForm2::BtnDalejClick(TObject*) {
  // Unattended is tested first, so the agreement dialog is never opened in a silent run.
  const bool accepted = Unattended || ShowAgreement();
  if (Log) Log->Agreement(accepted, Unattended);
  if (!accepted) return;
  // Starts as a failure and becomes stOk only when InstallFiles succeeds. The later steps run
  // either way, and each one that fails overwrites the value, so the last failure is the one
  // reported: a failed copy followed by a failed registry write ends as stRegistryFailed.
  InstallStatus status = stCopyFailed;
  if (Log) Log->TargetFolder(Edit1->Text());
  std::vector<std::string> made;
  if (!DirectoryExists(Edit1->Text())) ForceDirectories(Edit1->Text(), &made);
  // Only the folders made here are the install's to remove again, never one that was there before.
  if (Log)
    for (const std::string& folder : made) Log->FolderCreated(folder);
  // Success is judged by whether the folder exists now, not by what ForceDirectories returned.
  if (!DirectoryExists(Edit1->Text())) {
    FolderRefused = true;
    if (Log) Log->FolderNotCreated(Edit1->Text());
    // Returns with the buttons still enabled and FinalStatus untouched, so another folder can be
    // chosen and Next pressed again.
    MessageDlg("Unable to create folder: " + Edit1->Text() + ". " + "\r" + "Chose another one.", mtError, {mbOK}, 0);
    return;
  }
  // Clears the mark of an earlier refused attempt, which the exit code would otherwise report
  // ahead of FinalStatus.
  FolderRefused = false;
  TStringList& lines = M1->Lines();
  lines.Clear();
  for (int i = 0; i < 4; ++i) lines.Add(" ");
  lines.Add("Copy files to target folder...");
  G1->Show();
  if (InstallFiles(Edit1->Text(), *G1, Log)) status = stOk;

  // What earlier versions left: modules the payload no longer has, and the libraries of an earlier
  // install, which would stop the renames below.
  for (const char* leftover : {"\\Mirax64.dll", "\\Zenta64.dll", "\\Mirax64.cnt", "\\Mirax64.hlp", "\\VizarU.dll", "\\ZentaX.dll"}) {
    // A failed delete is only logged, since on a first install these files are normally absent.
    // Windows ignores case in file names, so deleting VizarU.dll also makes room for vizarU.dll.
    const bool deleted = DeleteFileA(Edit1->Text() + leftover);
    if (Log) Log->Deleted(Edit1->Text() + leftover, deleted, GetLastError());
  }
  for (const char* module : {"\\vizarU", "\\ZentaX"}) {
    const bool renamed = MoveFileA(Edit1->Text() + module + ".ru", Edit1->Text() + module + ".dll");
    if (Log) Log->Renamed(Edit1->Text() + module + ".ru", Edit1->Text() + module + ".dll", renamed, GetLastError());
    if (!renamed) status = stLanguageFailed;
  }
  // The VCL runtime looks up a program's full path under this key to find the extension of its
  // language module. For C:\App the value is named C:\App\vizarU.exe and holds DLL, which leads to
  // the vizarU.dll renamed above.
  const bool registered = WriteRegString("SOFTWARE\\Borland\\Locales", Edit1->Text() + "\\vizarU.exe", "DLL");
  if (Log) Log->RegistryValue("SOFTWARE\\Borland\\Locales", Edit1->Text() + "\\vizarU.exe", "DLL", registered);
  if (!registered) status = stRegistryFailed;
  // Set before the shortcuts are made, so their outcome does not alter it.
  FinalStatus = status;
  // Whatever the outcome, what was written can be removed again; before the shortcuts, which the
  // record then takes in as they are made.
  if (Uninstall) Uninstall->Commit(SetupVersion, Log);

  if (status > 0) {
    lines.Clear();
    for (int i = 0; i < 4; ++i) lines.Add(" ");
    lines.Add("VIZARU installed successfully.");
    if (Log) Log->Outcome("VIZARU installed successfully.");
    if (!Unattended) Form3->ShowModal();
    else if (MakeShortcuts) HandleEvent([] { Form3->BitBtn1Click(Form3->BitBtn1); });
    BtnDalej->SetEnabled(false);
    Button1->SetEnabled(false);
    BtnKoniec->Hide();
    BtnOK->Show();
  } else {
    switch (status) {
      case stCopyFailed:
        lines.Add("Errors encountered during copying.");
        break;
      case stLanguageFailed:
        lines.Add("Errors encountered during installing Russian language version.");
        break;
      case stRegistryFailed:
        lines.Add("Errors encountered during creating registry keys.");
        break;
      case stOk:
        break;
    }
    lines.Add("Setup failed.");
    // Joins the last two memo lines, the reason and the closing line, as in "Errors encountered
    // during copying. Setup failed."
    if (Log) Log->Outcome(lines[lines.Count() - 2] + " " + lines[lines.Count() - 1]);
    BtnDalej->SetEnabled(false);
    Button1->SetEnabled(false);
    BtnKoniec->SetCaption("Exit");
  }
}

void TForm2::Button1Click(TObject*) {
  std::string start;
  if (DirectoryExists(Edit1->Text())) start = Edit1->Text();
  else start = GetSystemDir().substr(0, 3);
  if (start.empty()) start = "c:\\";
  // The current directory comes back on every way out, also when the picker raises.
  struct RestoreDirectory {
    const std::string saved = GetCurrentDirectoryA();
    ~RestoreDirectory() { SetCurrentDirectoryA(saved); }
  } restore;
  SetCurrentDirectoryA(start);
  // The picker takes its starting folder from this variable and puts the choice back into it;
  // Edit1 changes only when a folder was confirmed.
  if (SelectDirectory(start, sdAllowCreate | sdPerformCreate | sdPrompt, 0)) Edit1->SetText(start);
}

void TForm2::BtnKoniecClick(TObject*) { Close(); }

void TForm2::BtnOKClick(TObject*) { Close(); }
