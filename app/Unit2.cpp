#include "app/Unit2.h"

#include "dialogs/Unit3.h"
#include "platform/Files.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Layout.h"
#include "tools/MyTools.h"

TForm2* Form2 = nullptr;
std::string SetupVersion = "_____";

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
  SetupVersion = list[list.Count() - 1];
}

void TForm2::FormShow(TObject*) { RG1Click(nullptr); }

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

// Not built yet: the agreement, the folder, the payload, the language switch and the outcome.
void TForm2::BtnDalejClick(TObject*) {}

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
  if (SelectDirectory(start, sdAllowCreate | sdPerformCreate | sdPrompt, 0)) Edit1->SetText(start);
}

void TForm2::BtnKoniecClick(TObject*) { Close(); }

void TForm2::BtnOKClick(TObject*) { Close(); }
