#pragma once
// Bookkeeping that every backend's component objects share: the count of live objects and the
// classes and interfaces that the test hooks of Com.h took away.
#include "platform/Com.h"

namespace platform {

void NoteComObjectCreated();
void NoteComObjectDestroyed();
bool ClassRegistered(const CLSID& classId);
bool InterfaceSupported(const IID& iid);

}  // namespace platform
