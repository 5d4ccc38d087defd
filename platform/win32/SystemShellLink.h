#pragma once
// The system's shell-link object behind our IShellLinkA and IPersistFile: ours are not the
// component-object binary interface, so each call is passed on to the system's object. The
// IPersistFile is a member that shares the object's references rather than a second base class,
// which would bring the C++ runtime's code for classes of several bases into the program.
#include "platform/Com.h"

namespace platform {

class SystemShellLink final : public IShellLinkA {
 public:
  // Adopts the system object's two interfaces; a new object with one reference, owned by the caller.
  static IUnknown* Create(void* link, void* file);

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

  class PersistFile final : public IPersistFile {
   public:
    explicit PersistFile(SystemShellLink& link) : link_(link) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return link_.QueryInterface(iid, object); }
    uint32_t AddRef() override { return link_.AddRef(); }
    uint32_t Release() override { return link_.Release(); }
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT Load(const OLECHAR* fileName, uint32_t mode) override;
    HRESULT Save(const OLECHAR* fileName, bool remember) override;
    HRESULT SaveCompleted(const OLECHAR* fileName) override;

   private:
    SystemShellLink& link_;
  };

 private:
  SystemShellLink(void* link, void* file);
  ~SystemShellLink();

  PersistFile persist_{*this};
  uint32_t references_ = 1;
  void* link_;
  void* file_;
};

}  // namespace platform
