// setup-pack: writes an installer that carries the program's own resources and a payload.
//
//   setup-pack --payload DIR --out FILE [--base INSTALLER] [--resources DIR] [--res NAME=FILE]... [--unchecked]
//   setup-pack --list FILE
//   setup-pack --help
//
// The base is a program file with or without a resource table (default: _setup beside this tool);
// its own resources are kept, a payload it carried is replaced whole. The output is the same for the
// same inputs: nothing depends on times, file order on disk or the machine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "packer/PayloadList.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"

namespace {

struct Source {
  std::string name;      // upper case
  uint16_t type = RT_RCDATA;
  std::string path;      // host file, or empty for bytes in text
  int descriptor = -1;   // open module file with offset, for items taken from the base
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string text = {};  // the bytes, for an item made here
};

const char* const Synopsis =
    "usage: setup-pack --payload DIR --out FILE [--base INSTALLER] [--resources DIR] [--res NAME=FILE]...\n"
    "                  [--unchecked]\n"
    "       setup-pack --list FILE\n"
    "       setup-pack --help";

const char* const Description =
    "Writes FILE: the program and its own resources from INSTALLER (default: _setup beside this tool),\n"
    "one resource per file of each --resources DIR (named after the file up to its first \".\") and per\n"
    "--res pair, and the payload: DIR/file.lst and every file it lists, with a digest of each item that\n"
    "the installer checks as it writes the item. A payload the base carried is replaced whole.\n"
    "  --unchecked  pack the list as it stands, refusing nothing, and record no digests\n"
    "  --list FILE  print the resource table of FILE: type, name, language and size of each item\n";

struct Refusal {
  std::string message;
};

// Ends the run with a message; the half-written output is removed on the way out.
[[noreturn]] void Refuse(const std::string& message) { throw Refusal{message}; }

bool RegularFile(const std::string& path, uint64_t* size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  if (size) *size = uint64_t(info.st_size);
  return true;
}

bool SameContents(const std::string& a, const std::string& b) {
  FILE* fa = fopen(a.c_str(), "rb");
  FILE* fb = fopen(b.c_str(), "rb");
  bool same = fa && fb;
  char ba[65536], bb[65536];
  while (same) {
    const size_t na = fread(ba, 1, sizeof ba, fa), nb = fread(bb, 1, sizeof bb, fb);
    if (na != nb || memcmp(ba, bb, na) != 0) same = false;
    if (na == 0) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperCaseName(std::string(1, x)) == UpperCaseName(std::string(1, y));
         });
}

// The payload file of an entry. Components are matched without regard to letter case when the
// exact name is missing, as the installed files will be on their target file system.
std::string HostFileOf(const std::string& folder, const std::string& entry) {
  std::string path = folder;
  size_t start = 0;
  for (size_t i = 0; i <= entry.size(); ++i) {
    if (i != entry.size() && entry[i] != '\\' && entry[i] != '/') continue;
    std::string part = entry.substr(start, i - start);
    start = i + 1;
    struct stat info;
    if (!part.empty() && stat((path + "/" + part).c_str(), &info) != 0) {
      if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
          if (SameIgnoringCase(e->d_name, part)) {
            part = e->d_name;
            break;
          }
        closedir(d);
      }
    }
    path += "/" + part;
  }
  return path;
}

void Put16(std::string& out, uint16_t v) { out += char(v & 0xFF), out += char(v >> 8); }
void Put32(std::string& out, uint32_t v) { for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF); }
void Put64(std::string& out, uint64_t v) { for (int i = 0; i < 8; ++i) out += char((v >> (8 * i)) & 0xFF); }

void CopyInto(int out, uint64_t at, int in, uint64_t from, uint64_t size, const std::string& what) {
  loff_t src = loff_t(from), dst = loff_t(at);
  while (size > 0) {
    ssize_t n = copy_file_range(in, &src, out, &dst, size, 0);
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      char buffer[1 << 16];
      n = pread(in, buffer, std::min<uint64_t>(size, sizeof buffer), src);
      if (n > 0 && pwrite(out, buffer, size_t(n), dst) != n) n = -1;
      if (n > 0) src += n, dst += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Refuse("cannot copy " + what + ": " + (n == 0 ? "file changed while packing" : strerror(errno)));
    size -= uint64_t(n);
  }
}

// The digest of the first size bytes of a file, as the installer will compute it of the item.
uint64_t DigestOfFile(const std::string& path, uint64_t size) {
  if (size == 0) return TPayloadDigests::DigestOf("", 0);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || uint64_t(info.st_size) < size) {
    if (fd >= 0) close(fd);
    Refuse("cannot read " + path + ": " + (fd < 0 ? strerror(errno) : "file changed while packing"));
  }
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) Refuse("cannot read " + path + ": " + strerror(errno));
  const uint64_t digest = TPayloadDigests::DigestOf(bytes, size);
  munmap(bytes, size);
  return digest;
}

// A new file beside out, made for us alone: a link or file planted under any name is never
// followed or reused. It gets the mode a new program file gets.
int CreateTemporary(const std::string& out, std::string* path) {
  std::string name = out + ".tmp.XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Refuse("cannot write a temporary file beside " + out + ": " + strerror(errno));
  *path = name;
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, 0755 & ~mask) != 0) {
    const int error = errno;
    close(fd);
    unlink(name.c_str());
    Refuse("cannot write " + name + ": " + strerror(error));
  }
  return fd;
}

int List(const std::string& path) {
  try {
    auto module = ResourceModule::Open(path);
    for (const ResourceItem& item : module->Items())
      printf("%u %.*s %u %llu\n", item.Type, int(item.Name.size()), item.Name.data(), item.Language,
             (unsigned long long)item.Size);
  } catch (const Exception& e) {
    Refuse(e.Message);
  }
  return 0;
}

std::string DefaultBase(const char* argv0) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv0);
  return path.substr(0, path.rfind('/') + 1) + "_setup";
}

}  // namespace

int Pack(int argc, char** argv) {
  std::string payload, out, base, list;
  std::vector<std::string> resourceDirs, resourceFiles;
  bool unchecked = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Refuse(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--payload") payload = value();
    else if (arg == "--out") out = value();
    else if (arg == "--base") base = value();
    else if (arg == "--resources") resourceDirs.push_back(value());
    else if (arg == "--res") resourceFiles.push_back(value());
    else if (arg == "--unchecked") unchecked = true;
    else if (arg == "--list") list = value();
    else if (arg == "--help") return printf("%s\n\n%s", Synopsis, Description) < 0 ? 1 : 0;
    else Refuse("unknown option " + arg + "\n" + Synopsis);
  }
  if (!list.empty()) return List(list);
  if (payload.empty() || out.empty()) Refuse("--payload and --out are needed (or --list FILE)");
  if (base.empty()) base = DefaultBase(argv[0]);

  std::unique_ptr<ResourceModule> baseModule;
  try {
    baseModule = ResourceModule::Open(base);
  } catch (const Exception& e) {
    Refuse("base " + base + ": " + e.Message);
  }

  // The base's own resources stay; the payload it carried (its list and the items the list names) goes.
  std::set<std::string> basePayload = {TPayloadDigests::ResourceName};
  if (const ResourceItem* oldList = baseModule->Find(RT_RCDATA, "FILE_LST")) {
    TStringList lines;
    ReadListText(reinterpret_cast<const char*>(oldList->Memory), oldList->Size, lines);
    basePayload.insert("FILE_LST");
    for (int i = 0; i + 1 < lines.Count(); ++i) basePayload.insert(UpperCaseName(ResourceNameOf(lines[i])));
  }
  std::map<std::pair<uint16_t, std::string>, Source> items;
  for (const ResourceItem& item : baseModule->Items()) {
    if (item.Type == RT_RCDATA && basePayload.count(std::string(item.Name))) continue;
    Source s{std::string(item.Name), item.Type, "", item.FileDescriptor, item.Offset, item.Size};
    items[{item.Type, s.name}] = s;
  }
  auto addOwn = [&](const std::string& name, const std::string& path) {
    uint64_t size;
    if (!RegularFile(path, &size)) Refuse("resource file " + path + " is missing");
    Source s{UpperCaseName(name), RT_RCDATA, path, -1, 0, size};
    items[{RT_RCDATA, s.name}] = s;
  };
  for (const std::string& dir : resourceDirs) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    } else {
      Refuse("resource folder " + dir + " cannot be read");
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) addOwn(name.substr(0, name.find('.')), dir + "/" + name);
  }
  for (const std::string& option : resourceFiles) {
    const size_t eq = option.find('=');
    if (eq == std::string::npos || eq == 0) Refuse("--res takes NAME=FILE, not " + option);
    addOwn(option.substr(0, eq), option.substr(eq + 1));
  }
  std::set<std::string> ownNames = {"TFORM2", "TFORM3", "TFORMLICENCJA", "TFORMLICENCJAE"};
  for (const auto& [key, source] : items) ownNames.insert(source.name);

  // The payload: the list itself and one item per entry.
  const std::string listPath = payload + "/file.lst";
  uint64_t listSize;
  if (!RegularFile(listPath, &listSize)) Refuse("the payload folder has no file.lst: " + listPath);
  std::string text;
  {
    FILE* f = fopen(listPath.c_str(), "rb");
    char buffer[65536];
    size_t n;
    while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    if (f) fclose(f);
  }
  const PayloadFolder folder{[&](const std::string& entry) { return HostFileOf(payload, entry); },
                             [](const std::string& file) { return RegularFile(file, nullptr); }, SameContents};
  const PayloadList checked = PayloadList::Read(text, listPath, ownNames, folder, unchecked);
  if (!checked.refusal.empty()) Refuse(checked.refusal);
  for (const auto& [name, item] : checked.items) {
    uint64_t size = 0;
    RegularFile(item.file, &size);
    items[{RT_RCDATA, name}] = Source{name, RT_RCDATA, item.file, -1, 0, size};
  }
  if (!unchecked) {
    std::map<std::string, uint64_t> digests;
    for (const auto& [name, item] : checked.items) digests[name] = DigestOfFile(item.file, items[{RT_RCDATA, name}].size);
    const std::string text = TPayloadDigests::ResourceText(digests);
    const std::string name = TPayloadDigests::ResourceName;
    items[{RT_RCDATA, name}] = Source{name, RT_RCDATA, "", -1, 0, text.size(), text};
  }

  // Write: the program image, the items, the table, the trailer; then rename into place.
  std::string tmp;
  const int fd = CreateTemporary(out, &tmp);
  struct Cleanup {
    std::string path;
    bool keep = false;
    ~Cleanup() { if (!keep) unlink(path.c_str()); }
  } cleanup{tmp};
  uint64_t at = baseModule->ImageSize();
  CopyInto(fd, 0, baseModule->Descriptor(), 0, at, base);
  std::string table;
  std::string names;
  std::vector<std::pair<const Source*, uint64_t>> placed;
  for (const auto& [key, source] : items) {
    const uint64_t align = source.size >= resformat::LargeItem ? resformat::LargeAlignment : resformat::SmallAlignment;
    at = (at + align - 1) / align * align;
    if (source.descriptor < 0 && source.path.empty()) {
      if (pwrite(fd, source.text.data(), source.text.size(), off_t(at)) != ssize_t(source.text.size()))
        Refuse("cannot write " + tmp + ": " + strerror(errno));
    } else {
      int in = source.descriptor;
      if (in < 0) {
        in = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) Refuse("cannot read " + source.path + ": " + strerror(errno));
      }
      CopyInto(fd, at, in, source.offset, source.size, source.path.empty() ? source.name : source.path);
      if (source.descriptor < 0) close(in);
    }
    placed.push_back({&source, at});
    at += source.size;
  }
  const uint64_t tableOffset = at;
  const uint64_t namesOffset = tableOffset + placed.size() * resformat::EntrySize;
  for (const auto& [source, offset] : placed) {
    Put16(table, source->type);
    Put16(table, LANG_POLISH_DEFAULT);
    Put32(table, uint32_t(source->name.size()));
    Put64(table, namesOffset + names.size());
    Put64(table, offset);
    Put64(table, source->size);
    names += source->name;
  }
  std::string trailer(resformat::Magic, 8);
  Put64(trailer, baseModule->ImageSize());
  Put64(trailer, tableOffset);
  Put64(trailer, placed.size());
  trailer.append(resformat::Magic, 8);
  const std::string tail = table + names + trailer;
  if (pwrite(fd, tail.data(), tail.size(), off_t(tableOffset)) != ssize_t(tail.size()) ||
      ftruncate(fd, off_t(tableOffset + tail.size())) != 0 || close(fd) != 0)
    Refuse("cannot write " + tmp + ": " + strerror(errno));
  if (rename(tmp.c_str(), out.c_str()) != 0) Refuse("cannot write " + out + ": " + strerror(errno));
  cleanup.keep = true;
  return 0;
}

int main(int argc, char** argv) {
  try {
    return Pack(argc, argv);
  } catch (const Refusal& refusal) {
    fprintf(stderr, "setup-pack: %s\n", refusal.message.c_str());
    return 1;
  }
}
