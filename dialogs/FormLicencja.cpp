/*
 * Holds the dialog's global pointer, which start-up passes to CreateForm.
 */
#include "dialogs/FormLicencja.h"

TFormLicencja* FormLicencja = nullptr;
