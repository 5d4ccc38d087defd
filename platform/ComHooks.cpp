#include "platform/ComHooks.h"

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

std::atomic<int> liveObjects{0};

// Takes no lock itself; the caller must already hold the hooks' mutex, which a thread cannot lock
// twice.
bool Listed(std::vector<GUID>& list, const GUID& id) { return std::find(list.begin(), list.end(), id) != list.end(); }

}  // namespace

ComHooks& TheComHooks() {
  static ComHooks hooks;
  return hooks;
}

int LiveComObjects() { return liveObjects.load(); }

void NoteComObjectCreated() { ++liveObjects; }
void NoteComObjectDestroyed() { --liveObjects; }

bool ClassRegistered(const CLSID& classId) {
  ComHooks& hooks = TheComHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  return !Listed(hooks.hiddenClasses, classId);
}

bool InterfaceSupported(const IID& iid) {
  ComHooks& hooks = TheComHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  return !Listed(hooks.hiddenInterfaces, iid);
}

}  // namespace platform
