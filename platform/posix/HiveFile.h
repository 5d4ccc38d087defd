#pragma once
// The hive's file on the host. It is read only when it is a regular file (or a link to one) and is
// changed only by writing a whole new file beside it, checked and flushed, and renaming that over
// it while the lock file beside the hive is held, so that a reader, a second writer or a crash
// sees the old hive or the new one, never a part.
#include <cstdint>
#include <string>

#include "platform/posix/Hive.h"

namespace platform {

class HiveFile {
 public:
  // path: where the hive is looked for, hkcu.reg in the root.
  explicit HiveFile(std::string path);
  ~HiveFile();
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  // Takes the lock file beside the hive and holds it until this object goes; every writer holds
  // it around reading, changing and renaming. A link under the lock's name is refused, never
  // followed.
  uint32_t Lock();

  // Reads the hive into an empty one; a missing file gives the fresh profile's hive. Anything else
  // under the hive's name that is not a regular file, a dangling link included, is refused at once.
  uint32_t Read(Hive& hive);
  // Whether the file last read lacks its owner-write bit, checked by hand so that it binds root too.
  bool ReadOnly() const { return readOnly_; }

  // Makes the text the hive, keeping the mode of the file read. A hive that is a link is changed
  // where the link points and the link stays. On failure the old hive stays and nothing is left.
  uint32_t Replace(const std::string& text);

  // Writes the text as the hive, under the lock, when nothing at all is under the hive's name.
  uint32_t CreateIfMissing(const std::string& text);

 private:
  std::string path_;
  std::string target_;  // the file a change replaces: the path, or where the link at it points
  unsigned mode_ = 0644;
  bool readOnly_ = false;
  int lock_ = -1;
};

}  // namespace platform
