/*
 * Holds the program's current view as a pointer without owning it.
 */
#include "platform/vcl/View.h"

namespace {
ViewBackend* installed = nullptr;
}

void SetViewBackend(ViewBackend* view) { installed = view; }
ViewBackend* View() { return installed; }
