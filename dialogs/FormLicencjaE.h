#pragma once
// The English agreement dialog, shown before anything is installed.
#include "dialogs/AgreementForm.h"

class TFormLicencjaE : public TAgreementForm {
 public:
  static constexpr char kClassName[] = "TFormLicencjaE";
  // Builds the dialog from its layout TFORMLICENCJAE.
  TFormLicencjaE() { Build("TFORMLICENCJAE"); }
  const char* ClassName() const override { return kClassName; }
};

extern TFormLicencjaE* FormLicencjaE;

// Shows FormLicencjaE modally; true only when it was left through Next (modal result Yes). The
// choice stays in the dialog for its next showing.
bool ShowAgreement();
