#include "platform/CodePage.h"
#include "platform/Com.h"
#include "platform/Files.h"
#include "platform/vcl/ComObj.h"
#include "platform/vcl/Registry.h"
#include "tools/InstallLog.h"
#include "tools/MyTools.h"

void CreateShortcut(const std::string& target, const std::string& arguments, const std::string& workingDirectory,
                    const std::string& group, bool onDesktop, TInstallLog* log) {
  // The references and the registry object release themselves on every way out, raised errors included.
  TInterfaceRef<IUnknown> object = CreateComObject(CLSID_ShellLink);
  TInterfaceRef<IShellLinkA> link = InterfaceCast<IShellLinkA>(object);
  TInterfaceRef<IPersistFile> file = InterfaceCast<IPersistFile>(object);
  link->SetArguments(arguments.c_str());
  link->SetPath(target.c_str());
  link->SetWorkingDirectory(workingDirectory.c_str());

  TRegIniFile registry("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer");
  std::string folder = registry.ReadString("Shell Folders", onDesktop ? "Desktop" : "Programs", "");
  // Without its shell folder the shortcut would land at the root of whatever drive is current;
  // it is not made at all instead, and the other one still can be.
  if (folder.empty()) {
    if (log) log->ShortcutSkipped(onDesktop ? "Desktop" : "Programs");
    return;
  }
  if (!onDesktop) {
    folder += "\\" + group;
    // The group is the install's only when it made it (CreateDirectoryA fails for one already there).
    if (CreateDirectoryA(folder) && log) log->FolderCreated(folder);
  }
  const std::string path = folder + "\\" + FileNameNoExt(target) + ".lnk";
  const HRESULT saved = file->Save(platform::WideFromAnsi(path).c_str(), false);
  if (log) log->Shortcut(path, SUCCEEDED(saved));
}
