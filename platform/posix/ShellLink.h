#pragma once
// The shell-link object that CoCreateInstance gives for CLSID_ShellLink: it holds a shortcut's
// settings and saves them as a shortcut file in the binary shell-link format that the real system
// and independent readers understand.
#include <string>

#include "platform/Com.h"
#include "platform/ComHooks.h"

namespace platform {

class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  // A new object with one reference, owned by the caller.
  static IUnknown* Create();

  HRESULT QueryInterface(const IID& iid, void** object) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  HRESULT GetPath(char* buffer, int size) override;
  HRESULT SetPath(const char* path) override;
  HRESULT GetArguments(char* buffer, int size) override;
  HRESULT SetArguments(const char* arguments) override;
  HRESULT GetWorkingDirectory(char* buffer, int size) override;
  HRESULT SetWorkingDirectory(const char* folder) override;
  HRESULT GetDescription(char* buffer, int size) override;
  HRESULT SetDescription(const char* description) override;
  HRESULT GetIconLocation(char* buffer, int size, int* index) override;
  HRESULT SetIconLocation(const char* iconPath, int index) override;
  HRESULT GetShowCmd(int* showCommand) override;
  HRESULT SetShowCmd(int showCommand) override;
  HRESULT GetHotkey(uint16_t* hotkey) override;
  HRESULT SetHotkey(uint16_t hotkey) override;

  HRESULT GetClassID(CLSID* classId) override;
  HRESULT IsDirty() override;
  HRESULT Load(const OLECHAR* fileName, uint32_t mode) override;
  HRESULT Save(const OLECHAR* fileName, bool remember) override;
  HRESULT SaveCompleted(const OLECHAR* fileName) override;

  // The bytes of the shortcut file for the current settings.
  std::string FileContents() const;

 private:
  ShellLink();
  ~ShellLink();
  HRESULT SetText(std::string& field, const char* text);

  uint32_t references_ = 1;
  std::string path_;
  std::string arguments_;
  std::string workingDirectory_;
  std::string description_;
  std::string iconPath_;
  int iconIndex_ = 0;
  int showCommand_ = SW_SHOWNORMAL;
  uint16_t hotkey_ = 0;
  // What the target was when the path was set: its attributes (0 when missing) and size.
  uint32_t targetAttributes_ = 0;
  uint32_t targetSize_ = 0;
  bool dirty_ = false;
  std::string currentFile_;
};

}  // namespace platform
