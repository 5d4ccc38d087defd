#pragma once
// The Polish agreement dialog, created at start-up and never shown.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TFormLicencja : public TForm {
 public:
  static constexpr char kClassName[] = "TFormLicencja";
  // Builds the dialog from its layout TFORMLICENCJA, hidden: "Do not accept" checked, Next disabled.
  TFormLicencja();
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

extern TFormLicencja* FormLicencja;
