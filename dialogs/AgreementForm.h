#pragma once
// What the two agreement dialogs share: their controls and the rule that enables Next.
#include <string>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TAgreementForm : public TForm {
 public:
  TMemo* Memo1 = nullptr;
  TPanel* Panel1 = nullptr;
  TBitBtn* BitBtn1 = nullptr;
  TBitBtn* BitBtn2 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TRadioButton* RadioButton1 = nullptr;
  TRadioButton* RadioButton2 = nullptr;

  // Both radio buttons: Next is enabled exactly while "Accept" is checked.
  void RadioButton1Click(TObject* Sender);

 protected:
  // Builds the dialog from the layout named, hidden: "Do not accept" checked, Next disabled. Called
  // by the dialog's own constructor, where ClassName already gives the class the layout names.
  void Build(const std::string& layout);
};
