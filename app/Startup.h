#pragma once
// Start-up of the installer, shared by the program entry and the tests.

// Initialises the application (COM included), creates Form2, Form3, FormLicencja and
// FormLicencjaE in this order, hidden, and runs the message loop until Form2 closes. Needs a
// TApplication and a view; a form that cannot be built raises to the caller.
void RunSetup();
