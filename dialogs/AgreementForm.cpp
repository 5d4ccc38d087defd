/*
 * Builds either agreement dialog from the layout it is given and keeps Next in step with the radio
 * buttons.
 */
#include "dialogs/AgreementForm.h"

#include "platform/vcl/Layout.h"

void TAgreementForm::Build(const std::string& layout) {
  RegisterHandler("RadioButton1Click", [this](TObject* sender) { RadioButton1Click(sender); });
  LoadLayout(*this, layout);
  Memo1 = Control<TMemo>("Memo1");
  Panel1 = Control<TPanel>("Panel1");
  BitBtn1 = Control<TBitBtn>("BitBtn1");
  BitBtn2 = Control<TBitBtn>("BitBtn2");
  GroupBox1 = Control<TGroupBox>("GroupBox1");
  RadioButton1 = Control<TRadioButton>("RadioButton1");
  RadioButton2 = Control<TRadioButton>("RadioButton2");
}

// Reads the state of RadioButton1, not the sender, so one handler serves both buttons.
void TAgreementForm::RadioButton1Click(TObject*) { BitBtn1->SetEnabled(RadioButton1->Checked()); }
