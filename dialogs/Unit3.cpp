#include "dialogs/Unit3.h"

#include <string>

#include "app/Unit2.h"
#include "platform/vcl/Layout.h"
#include "tools/MyTools.h"

TForm3* Form3 = nullptr;

TForm3::TForm3() {
  RegisterHandler("BitBtn1Click", [this](TObject* sender) { BitBtn1Click(sender); });
  LoadLayout(*this, "TFORM3");
  BitBtn1 = Control<TBitBtn>("BitBtn1");
  GroupBox1 = Control<TGroupBox>("GroupBox1");
  CheckBox1 = Control<TCheckBox>("CheckBox1");
  CheckBox2 = Control<TCheckBox>("CheckBox2");
  BitBtn2 = Control<TBitBtn>("BitBtn2");
}

// The modal result is OK before this runs, so the dialog closes even when a shortcut fails; a
// failure of the desktop shortcut leaves the Start-menu one unmade.
void TForm3::BitBtn1Click(TObject*) {
  const std::string target = Form2->Edit1->Text();
  if (CheckBox1->Checked()) CreateShortcut(target + "\\VizarU.exe", " ", target, "Ravok", true, Form2->Log);
  if (CheckBox2->Checked()) CreateShortcut(target + "\\VizarU.exe", " ", target, "Ravok", false, Form2->Log);
}
