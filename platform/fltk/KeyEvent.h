#pragma once
// The key of the FLTK event being handled, as the framework names keys.
#include "platform/vcl/Input.h"

// False for a key that TKey cannot name (it goes to the focused control as it is).
bool KeyPressOfEvent(TKeyPress& press);
