// The test hooks of Com.h that take classes and interfaces away, apart from what the backends' objects
// read (ComHooks.cpp), so that the programs, which never set them, do not carry them.
#include <algorithm>

#include "platform/ComHooks.h"

namespace platform {
namespace {

void SetListed(std::vector<GUID>& list, const GUID& id, bool listed) {
  std::lock_guard<std::mutex> guard(TheComHooks().lock);
  const bool there = std::find(list.begin(), list.end(), id) != list.end();
  if (listed && !there) list.push_back(id);
  if (!listed) list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

void SetClassRegistered(const CLSID& classId, bool registered) {
  SetListed(TheComHooks().hiddenClasses, classId, !registered);
}

void SetInterfaceSupported(const IID& iid, bool supported) {
  SetListed(TheComHooks().hiddenInterfaces, iid, !supported);
}

void ResetComHooks() {
  ComHooks& hooks = TheComHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  hooks.hiddenClasses.clear();
  hooks.hiddenInterfaces.clear();
}

}  // namespace platform
