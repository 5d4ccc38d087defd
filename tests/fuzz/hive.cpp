// The hive text parser over any bytes: a clean refusal, or a tree that its text form gives back
// exactly, names, value types and data bytes alike.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/Hive.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool SameKey(const platform::HiveKey& a, const platform::HiveKey& b) {
  if (a.Name() != b.Name() || a.Values().size() != b.Values().size() || a.Subkeys().size() != b.Subkeys().size())
    return false;
  for (size_t i = 0; i < a.Values().size(); ++i) {
    const platform::HiveValue& x = a.Values()[i];
    const platform::HiveValue& y = b.Values()[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
  }
  for (size_t i = 0; i < a.Subkeys().size(); ++i)
    if (!SameKey(*a.Subkeys()[i], *b.Subkeys()[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Hive hive;
  if (!platform::ParseHive(std::string_view(reinterpret_cast<const char*>(data), size), hive)) return 0;
  const std::string text = platform::SerializeHive(hive);
  platform::Hive again;
  FUZZ_CHECK(platform::ParseHive(text, again));
  FUZZ_CHECK(SameKey(hive.root, again.root));
  FUZZ_CHECK(platform::SerializeHive(again) == text);
  return 0;
}
