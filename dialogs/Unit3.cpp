#include "dialogs/Unit3.h"

#include "platform/vcl/Layout.h"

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

// Not built yet: the shortcuts themselves.
void TForm3::BitBtn1Click(TObject*) {}
