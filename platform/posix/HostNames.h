#pragma once
// File names on the host are UTF-8, as a Linux desktop expects them; the program's names are
// texts in the system code page. Each name is converted at the boundary, both ways.
#include <string>

namespace platform {

// The host form (UTF-8) of a name or path in the system code page.
std::string HostNameOf(const std::string& name);

// The system code page's form of a host name or path. False when the host name is not valid UTF-8
// or holds a character that the code page lacks; each such character (or each byte of a broken
// sequence) is then "?", a character no file name may hold, so that the name can be shown but
// never opened, and two such names can never be taken for one file.
bool NameFromHost(const std::string& host, std::string& name);

// The form under which names are compared without regard to letter case: every letter of the code
// page in lower case ("É" and "é" are one name, as the target file system has it).
std::string FoldedName(const std::string& name);

}  // namespace platform
