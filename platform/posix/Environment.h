#pragma once
// The emulated Windows user environment: one root folder on the host that holds the drives,
// the current user's hive and shell folders. The posix backend reaches the host only through here.
#include <string>

namespace platform {

// Host path of the root folder: $SETUP_ROOT, or a folder of our own under the user's data folder.
// It is created like a fresh profile on first use.
const std::string& RootFolder();

// Forgets the root so that the next use reads SETUP_ROOT again; tests give each case its own root.
void ResetEnvironment();

// The user's name as the profile folders use it.
std::string UserName();

// Host path of the current user's hive file.
std::string HivePath();

// Resolves a Windows path to a host path, matching existing components without regard to case.
// Missing trailing components keep the case given. Empty when the drive does not exist or the path
// is malformed.
std::string HostPathOf(const std::string& windowsPath);

// The Windows form of a host path: C:\... inside the root's drive_c, Z:\... for anything else.
std::string WindowsPathOf(const std::string& hostPath);

}  // namespace platform
