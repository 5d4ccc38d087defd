#include "dialogs/FormLicencjaE.h"

#include "platform/vcl/Layout.h"

TFormLicencjaE* FormLicencjaE = nullptr;

TFormLicencjaE::TFormLicencjaE() {
  RegisterHandler("RadioButton1Click", [this](TObject* sender) { RadioButton1Click(sender); });
  LoadLayout(*this, "TFORMLICENCJAE");
  Memo1 = Control<TMemo>("Memo1");
  Panel1 = Control<TPanel>("Panel1");
  BitBtn1 = Control<TBitBtn>("BitBtn1");
  BitBtn2 = Control<TBitBtn>("BitBtn2");
  GroupBox1 = Control<TGroupBox>("GroupBox1");
  RadioButton1 = Control<TRadioButton>("RadioButton1");
  RadioButton2 = Control<TRadioButton>("RadioButton2");
}

void TFormLicencjaE::RadioButton1Click(TObject*) { BitBtn1->SetEnabled(RadioButton1->Checked()); }

bool ShowAgreement() { return FormLicencjaE->ShowModal() == mrYes; }
