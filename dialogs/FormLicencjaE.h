#pragma once
// The English agreement dialog, shown before anything is installed.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFormLicencjaE : public TForm {
 public:
  static constexpr char kClassName[] = "TFormLicencjaE";
  // Builds the dialog from its layout TFORMLICENCJAE, hidden: "Do not accept" checked, Next disabled.
  TFormLicencjaE();
  const char* ClassName() const override { return kClassName; }

  TMemo* Memo1;
  TPanel* Panel1;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;
  TGroupBox* GroupBox1;
  TRadioButton* RadioButton1;
  TRadioButton* RadioButton2;

  // Both radio buttons: Next is enabled exactly while "Accept" is checked.
  void RadioButton1Click(TObject* Sender);
};

extern TFormLicencjaE* FormLicencjaE;

// Shows FormLicencjaE modally; true only when it was left through Next (modal result Yes). The
// choice stays in the dialog for its next showing.
bool ShowAgreement();
