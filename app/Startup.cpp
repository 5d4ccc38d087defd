#include "app/Startup.h"

#include "app/Unit2.h"
#include "dialogs/FormLicencja.h"
#include "dialogs/FormLicencjaE.h"
#include "dialogs/Unit3.h"

void RunSetup() {
  Application->Initialize();
  Application->CreateForm(Form2);
  Application->CreateForm(Form3);
  Application->CreateForm(FormLicencja);
  Application->CreateForm(FormLicencjaE);
  Application->Run();
}
