/*
 * Reduces the dialog's modal result to accepted or not; start-up must have created it.
 */
#include "dialogs/FormLicencjaE.h"

TFormLicencjaE* FormLicencjaE = nullptr;

bool ShowAgreement() { return FormLicencjaE->ShowModal() == mrYes; }
