#pragma once
// The shortcut dialog: desktop and Start-menu shortcuts to the installed program.
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TForm3 : public TForm {
 public:
  static constexpr char kClassName[] = "TForm3";
  // Builds the dialog from its layout TFORM3, hidden.
  TForm3();
  const char* ClassName() const override { return kClassName; }

  TBitBtn* BitBtn1;
  TGroupBox* GroupBox1;
  TCheckBox* CheckBox1;
  TCheckBox* CheckBox2;
  TBitBtn* BitBtn2;

  // Yes: makes the ticked shortcuts.
  void BitBtn1Click(TObject* Sender);
};

extern TForm3* Form3;
