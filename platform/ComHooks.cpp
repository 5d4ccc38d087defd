/*
 * Keeps the process-wide state behind component creation: an atomic count of live objects and two
 * lists of hidden ids under one mutex. The lists name what is taken away, so an id nobody touched
 * counts as available. That is why the two setters pass their flag on inverted.
 */
#include "platform/ComHooks.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::atomic<int> liveObjects{0};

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

// Takes no lock itself; the caller must already hold the hooks' mutex, which a thread cannot lock
// twice.
bool Listed(std::vector<GUID>& list, const GUID& id) { return std::find(list.begin(), list.end(), id) != list.end(); }

void SetListed(std::vector<GUID>& list, const GUID& id, bool listed) {
  std::lock_guard<std::mutex> guard(TheHooks().lock);
  // An id is stored at most once, so hiding it twice needs only one restore.
  if (listed && !Listed(list, id)) list.push_back(id);
  if (!listed) list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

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

bool ClassRegistered(const CLSID& classId) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  return !Listed(hooks.hiddenClasses, classId);
}

bool InterfaceSupported(const IID& iid) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  return !Listed(hooks.hiddenInterfaces, iid);
}

}  // namespace platform
