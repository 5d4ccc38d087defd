#pragma once
// Writes RT_RCDATA items into a copy of a Windows executable with the system's own resource
// updater, so that Windows tests can make installers at run time without the host's packer.
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Copies base to out and adds each (upper-case name, bytes) item at language 1045; false on failure.
// An empty item is written as one zero byte.
bool WriteResourceModule(const std::string& base, const std::string& out,
                         const std::vector<std::pair<std::string, std::string>>& items);

}  // namespace testing_support
