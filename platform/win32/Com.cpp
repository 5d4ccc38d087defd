/*
 * Serves a single COM class, the shell link, by wrapping the system's object in the program's own
 * interface types.
 */
#include "platform/Com.h"

#include "platform/ComHooks.h"
#include "platform/win32/SystemShellLink.h"
#include "platform/win32/WinApi.h"

HRESULT CoInitialize(void*) { return winapi::ComEnter(); }

void CoUninitialize() { winapi::ComLeave(); }

HRESULT CoCreateInstance(const CLSID& classId, IUnknown* outer, uint32_t context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The program's interfaces are ours, so only the classes that we adapt can be handed out.
  if (!(classId == CLSID_ShellLink) || !platform::ClassRegistered(classId)) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  void* link = nullptr;
  void* file = nullptr;
  const HRESULT made = winapi::CreateShellLink(context, &link, &file);
  if (FAILED(made)) return made;
  IUnknown* created = platform::SystemShellLink::Create(link, file);
  // QueryInterface takes a reference for the caller and Release drops the one from Create, so a
  // refused iid destroys the wrapper and releases link and file with it.
  const HRESULT result = created->QueryInterface(iid, object);
  created->Release();
  return result;
}
