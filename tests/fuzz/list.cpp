// The list reading rule over any bytes: the lines it yields, each followed by the break that ended
// it, give back the text up to its first NUL.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/FuzzCheck.h"
#include "tools/MyTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  TStringList list;
  ReadListText(text, size, list);

  const size_t end = size_t(std::find(text, text + size, '\0') - text);
  size_t at = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& line = list[i];
    FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    FUZZ_CHECK(line.size() <= end - at && memcmp(text + at, line.data(), line.size()) == 0);
    at += line.size();
    // The break: CR LF, a lone CR or a lone LF. Only the last line may go without one.
    const size_t lineEnd = at;
    if (at < end && text[at] == '\r') ++at;
    if (at < end && text[at] == '\n') ++at;
    FUZZ_CHECK(at > lineEnd || (i + 1 == list.Count() && at == end));
  }
  FUZZ_CHECK(at == end);
  return 0;
}
