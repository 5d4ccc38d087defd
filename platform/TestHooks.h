#pragma once
// Faults and stand-ins that tests switch on in the platform layer; every backend implements them.
#include <string>

namespace platform {

// Makes GetSystemDirectoryA fail, so that callers' fallbacks can be exercised.
void SetSystemDirectoryUnavailable(bool unavailable);

// Makes GetModuleFileNameA report another path (a Windows path), so that what the program takes
// from its own file name can be tested; the empty text gives back the real one.
void SetModuleFileName(const std::string& windowsPath);

}  // namespace platform
