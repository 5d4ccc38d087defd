#pragma once
// Bookkeeping that every backend's component objects share: the count of live objects and the
// classes and interfaces that the test hooks of Com.h took away.
#include <mutex>
#include <vector>

#include "platform/Com.h"

namespace platform {

// Ids taken away by the test hooks, which are set in a file of their own (ComHookSetters.cpp) that
// the programs leave out of their link.
struct ComHooks {
  std::mutex lock;
  std::vector<GUID> hiddenClasses;
  std::vector<GUID> hiddenInterfaces;
};
ComHooks& TheComHooks();

void NoteComObjectCreated();
void NoteComObjectDestroyed();
bool ClassRegistered(const CLSID& classId);
bool InterfaceSupported(const IID& iid);

}  // namespace platform
