#include "platform/Com.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/posix/ShellLink.h"

namespace {

// The apartment of the calling thread: how many CoInitialize calls are not yet balanced.
thread_local int apartmentEntries = 0;

std::atomic<int> liveObjects{0};

struct ClassEntry {
  const CLSID* id;
  IUnknown* (*create)();
};

const ClassEntry kClasses[] = {
    {&CLSID_ShellLink, &platform::ShellLink::Create},
};

// Ids taken away by the test hooks.
struct Hooks {
  std::mutex lock;
  std::vector<GUID> hiddenClasses;
  std::vector<GUID> hiddenInterfaces;
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

bool Listed(std::vector<GUID>& list, const GUID& id) { return std::find(list.begin(), list.end(), id) != list.end(); }

void SetListed(std::vector<GUID>& list, const GUID& id, bool listed) {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  if (listed && !Listed(list, id)) list.push_back(id);
  if (!listed) list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

const ClassEntry* FindClass(const CLSID& id) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  if (Listed(hooks.hiddenClasses, id)) return nullptr;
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

namespace platform {

void SetClassRegistered(const CLSID& classId, bool registered) {
  SetListed(TheHooks().hiddenClasses, classId, !registered);
}

void SetInterfaceSupported(const IID& iid, bool supported) {
  SetListed(TheHooks().hiddenInterfaces, iid, !supported);
}

void ResetComHooks() {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  hooks.hiddenClasses.clear();
  hooks.hiddenInterfaces.clear();
}

int LiveComObjects() { return liveObjects.load(); }

void NoteComObjectCreated() { ++liveObjects; }
void NoteComObjectDestroyed() { --liveObjects; }

bool InterfaceSupported(const IID& iid) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  return !Listed(hooks.hiddenInterfaces, iid);
}

}  // namespace platform
