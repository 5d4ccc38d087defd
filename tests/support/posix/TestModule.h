#pragma once
// The kind of module the posix tests pack and open: the appended resource table.
#include "platform/posix/ResourceTable.h"

namespace testing_support {
using TestModule = ResourceTable;
}
