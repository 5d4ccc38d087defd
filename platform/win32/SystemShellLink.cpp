#include "platform/win32/SystemShellLink.h"

#include "platform/ComHooks.h"
#include "platform/win32/WinApi.h"

namespace platform {

using winapi::LinkText;

// The two references are taken over without an AddRef, so the caller must not release them
// afterwards.
SystemShellLink::SystemShellLink(void* link, void* file) : link_(link), file_(file) { NoteComObjectCreated(); }

SystemShellLink::~SystemShellLink() {
  winapi::Release(file_);
  winapi::Release(link_);
  NoteComObjectDestroyed();
}

IUnknown* SystemShellLink::Create(void* link, void* file) {
  // IUnknown is a base of both interfaces, so a direct conversion would be ambiguous; the cast
  // picks the same base that QueryInterface returns for IID_IUnknown.
  return static_cast<IShellLinkA*>(new SystemShellLink(link, file));
}

HRESULT SystemShellLink::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!InterfaceSupported(iid)) return E_NOINTERFACE;
  if (iid == IID_IUnknown || iid == IID_IShellLinkA)
    *object = static_cast<IShellLinkA*>(this);
  else if (iid == IID_IPersistFile || iid == IID_IPersist)
    *object = static_cast<IPersistFile*>(&persist_);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t SystemShellLink::AddRef() { return ++references_; }

uint32_t SystemShellLink::Release() {
  // The count is copied first, because references_ is gone once the object has deleted itself.
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT SystemShellLink::GetPath(char* buffer, int size) { return winapi::LinkGet(link_, LinkText::Path, buffer, size); }
HRESULT SystemShellLink::SetPath(const char* path) { return winapi::LinkSet(link_, LinkText::Path, path); }
HRESULT SystemShellLink::GetArguments(char* buffer, int size) {
  return winapi::LinkGet(link_, LinkText::Arguments, buffer, size);
}
HRESULT SystemShellLink::SetArguments(const char* arguments) {
  return winapi::LinkSet(link_, LinkText::Arguments, arguments);
}
HRESULT SystemShellLink::GetWorkingDirectory(char* buffer, int size) {
  return winapi::LinkGet(link_, LinkText::WorkingDirectory, buffer, size);
}
HRESULT SystemShellLink::SetWorkingDirectory(const char* folder) {
  return winapi::LinkSet(link_, LinkText::WorkingDirectory, folder);
}
HRESULT SystemShellLink::GetDescription(char* buffer, int size) {
  return winapi::LinkGet(link_, LinkText::Description, buffer, size);
}
HRESULT SystemShellLink::SetDescription(const char* description) {
  return winapi::LinkSet(link_, LinkText::Description, description);
}
HRESULT SystemShellLink::GetIconLocation(char* buffer, int size, int* index) {
  return winapi::LinkGetIconLocation(link_, buffer, size, index);
}
HRESULT SystemShellLink::SetIconLocation(const char* iconPath, int index) {
  return winapi::LinkSetIconLocation(link_, iconPath, index);
}
HRESULT SystemShellLink::GetShowCmd(int* showCommand) { return winapi::LinkGetShowCmd(link_, showCommand); }
HRESULT SystemShellLink::SetShowCmd(int showCommand) { return winapi::LinkSetShowCmd(link_, showCommand); }
HRESULT SystemShellLink::GetHotkey(uint16_t* hotkey) { return winapi::LinkGetHotkey(link_, hotkey); }
HRESULT SystemShellLink::SetHotkey(uint16_t hotkey) { return winapi::LinkSetHotkey(link_, hotkey); }

HRESULT SystemShellLink::PersistFile::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_ShellLink;
  return S_OK;
}

HRESULT SystemShellLink::PersistFile::IsDirty() { return winapi::FileIsDirty(link_.file_); }
HRESULT SystemShellLink::PersistFile::Load(const OLECHAR* fileName, uint32_t mode) {
  return winapi::FileLoad(link_.file_, fileName, mode);
}
HRESULT SystemShellLink::PersistFile::Save(const OLECHAR* fileName, bool remember) {
  return winapi::FileSave(link_.file_, fileName, remember);
}
HRESULT SystemShellLink::PersistFile::SaveCompleted(const OLECHAR* fileName) {
  return winapi::FileSaveCompleted(link_.file_, fileName);
}

}  // namespace platform
