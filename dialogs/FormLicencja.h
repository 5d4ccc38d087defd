#pragma once
// The Polish agreement dialog, created at start-up and never shown.
#include "dialogs/AgreementForm.h"

class TFormLicencja : public TAgreementForm {
 public:
  static constexpr char kClassName[] = "TFormLicencja";
  // Builds the dialog from its layout TFORMLICENCJA.
  TFormLicencja() { Build("TFORMLICENCJA"); }
  const char* ClassName() const override { return kClassName; }
};

extern TFormLicencja* FormLicencja;
