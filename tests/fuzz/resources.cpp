// The resource table reader over any file: no table, a clean Exception, or a table whose every
// item and name lies inside the file. The bytes are compared through the mapping, so a read
// outside the file would fault or differ. The list reader runs over whatever list the table holds,
// and the payload digests over whatever digest resource it holds, checked against every item.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/posix/ResourceTable.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in memory, opened again by path as the program opens its own file.
  static const int fd = memfd_create("module", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(size == 0 || pwrite(fd, data, size, 0) == ssize_t(size));

  std::unique_ptr<ResourceTable> module;
  try {
    module = ResourceTable::Open(path);
  } catch (const Exception&) {
    return 0;
  }
  FUZZ_CHECK(module->ImageSize() <= size);
  for (const ResourceItem& item : module->Items()) {
    const uint64_t offset = module->OffsetOf(item);
    FUZZ_CHECK(offset >= module->ImageSize() && offset <= size && item.Size <= size - offset);
    FUZZ_CHECK(memcmp(item.Memory, data + offset, item.Size) == 0);
    const unsigned char* base = item.Memory - offset;
    const auto* name = reinterpret_cast<const unsigned char*>(item.Name.data());
    FUZZ_CHECK(name >= base && size_t(name - base) <= size && item.Name.size() <= size - size_t(name - base));
    FUZZ_CHECK(memcmp(name, data + (name - base), item.Name.size()) == 0);
    const ResourceItem* found = module->Find(item.Type, item.Name);
    FUZZ_CHECK(!found || (found->Type == item.Type && found->Name == UpperCaseName(item.Name)));
  }

  const TPayloadDigests digests(module.get());
  FUZZ_CHECK(digests.Present() == (module->Find(RT_RCDATA, TPayloadDigests::ResourceName) != nullptr));
  for (const ResourceItem& item : module->Items()) FUZZ_CHECK(digests.Present() || digests.Matches(item));

  SetMainInstance(module.get());
  try {
    TStringList list;
    LoadResList("file_lst", list);
  } catch (const EResNotFound&) {
  }
  SetMainInstance(nullptr);
  return 0;
}
