#pragma once
// Maps Windows paths of the emulated environment to host paths. Components are matched without
// regard to the code page's letter case and stored on the host in UTF-8 (HostNames.h); each
// folder's names are read once into a table and kept up to date, so that the common path costs a
// couple of stat calls and no folder scan.
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace platform {

struct ResolvedPath {
  bool ok = false;           // false: malformed path or missing drive (error in code)
  uint32_t code = 0;         // Windows error code when !ok
  std::string host;          // host path; missing trailing components keep the case given
  std::string parentHost;    // host path of the folder that holds the last component
  std::string name;          // last component as found (existing case) or as given
  bool exists = false;       // the whole path exists
  bool parentExists = false; // every component but the last exists
  bool isRoot = false;       // the path names a drive root
  struct stat info {};       // of the path, when it exists
};

ResolvedPath Resolve(const std::string& windowsPath);

// The host path of a Windows path as written: every component in the case given, nothing looked
// up but the drive. False for a malformed path or a drive that does not exist.
bool HostPathAsWritten(const std::string& windowsPath, std::string& host);

// Keep the folder tables in step with changes this process makes.
void NoteCreated(const std::string& parentHost, const std::string& name);
void NoteRemoved(const std::string& parentHost, const std::string& name);
void ForgetFolderTables();
// Counts the calls of ForgetFolderTables, so that what is kept beside the tables goes with them.
uint64_t FolderTablesGeneration();

// False for a path component that holds a character no Windows file name may hold.
bool ValidName(const std::string& component);

// The host name of the entry of a folder that matches the name without regard to case, or the
// name's host form when the folder has none. folderInfo is the folder's stat; its names are read
// through descriptor when it is one (an open folder), else by its path.
std::string HostNameIn(const std::string& folderHost, const struct stat& folderInfo, int descriptor, const std::string& name);

// The current directory as a Windows path ("C:\", "Z:\home\me").
std::string CurrentDirectory();
void SetCurrentDirectory(const std::string& windowsPath);

}  // namespace platform
