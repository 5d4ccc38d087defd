#pragma once
// The kind of module the Windows tests pack and open: an executable image mapped for its resources.
#include "platform/win32/ImageModule.h"

namespace testing_support {
using TestModule = ImageModule;
}
