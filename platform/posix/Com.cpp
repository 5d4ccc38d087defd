#include "platform/Com.h"

#include "platform/ComHooks.h"
#include "platform/posix/ShellLink.h"

namespace {

// The apartment of the calling thread: how many CoInitialize calls are not yet balanced.
thread_local int apartmentEntries = 0;

struct ClassEntry {
  const CLSID* id;
  IUnknown* (*create)();
};

const ClassEntry kClasses[] = {
    {&CLSID_ShellLink, &platform::ShellLink::Create},
};

const ClassEntry* FindClass(const CLSID& id) {
  if (!platform::ClassRegistered(id)) return nullptr;
  for (const ClassEntry& entry : kClasses)
    if (*entry.id == id) return &entry;
  return nullptr;
}

}  // namespace

HRESULT CoInitialize(void*) { return ++apartmentEntries == 1 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (apartmentEntries > 0) --apartmentEntries;
}

HRESULT CoCreateInstance(const CLSID& classId, IUnknown* outer, uint32_t context, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (apartmentEntries == 0) return CO_E_NOTINITIALIZED;
  // Every class of ours lives in the process, so a request that excludes in-process servers
  // finds none.
  const ClassEntry* entry = (context & CLSCTX_INPROC_SERVER) ? FindClass(classId) : nullptr;
  if (!entry) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  IUnknown* created = entry->create();
  const HRESULT result = created->QueryInterface(iid, object);
  created->Release();
  return result;
}
