// setup-pack: writes an installer that carries the program's own resources and a payload.
//
//   setup-pack --payload DIR --out FILE [--base INSTALLER] [--resources DIR] [--res NAME=FILE]...
//              [--version-info FILE] [--icon FILE] [--unchecked] [--compress] [--uninstall NAME [--uninstaller FILE]]
//              [--sign CERT.pem KEY.pem | --sign FILE.p12] [--sign-password-file F] [--sign-timestamp URL]
//   setup-pack --list FILE
//   setup-pack --help
//
// The base is a program file with or without a resource table (default: _setup beside this tool),
// or a Windows executable, whose resource section is rewritten; its own resources are kept, a
// payload it carried is replaced whole. The output is the same for the same inputs: nothing depends
// on times, file order on disk or the machine.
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
#include <thread>
#include <vector>

#include "packer/CodeSigning.h"
#include "packer/CompressedPayload.h"
#include "packer/IconResources.h"
#include "packer/PayloadList.h"
#include "packer/PeImage.h"
#include "packer/UninstallOption.h"
#include "packer/VersionBlock.h"
#include "platform/Errors.h"
#include "platform/posix/ResourceTable.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"
#include "tools/PayloadStreams.h"

namespace {

struct Source {
  std::string name;      // upper case
  uint16_t type = RT_RCDATA;
  std::string path;      // host file, or empty for the bytes below
  std::string bytes;     // the item itself, for items the packer makes
  int descriptor = -1;   // open module file with offset, for items taken from the base
  uint64_t offset = 0;
  uint64_t size = 0;
  const unsigned char* memory = nullptr;  // the bytes in the mapped base, for items taken from it
};

const char* const Synopsis =
    "usage: setup-pack --payload DIR --out FILE [--base INSTALLER] [--resources DIR] [--res NAME=FILE]...\n"
    "                  [--version-info FILE] [--icon FILE] [--unchecked] [--compress] [--uninstall NAME [--uninstaller FILE]]\n"
    "                  [--sign CERT.pem KEY.pem | --sign FILE.p12] [--sign-password-file F] [--sign-timestamp URL]\n"
    "       setup-pack --list FILE\n"
    "       setup-pack --help";

const char* const Description =
    "Writes FILE: the program and its own resources from INSTALLER (default: _setup beside this tool;\n"
    "a Windows executable gets its resource section rewritten),\n"
    "one resource per file of each --resources DIR (named after the file up to its first \".\") and per\n"
    "--res pair, and the payload: DIR/file.lst and every file it lists, with a digest of each item that\n"
    "the installer checks as it writes the item. A payload the base carried is replaced whole.\n"
    "  --version-info FILE  the version block, made from the Key=Value lines of FILE\n"
    "  --icon FILE  the executable's icon (a .ico, or a .bmp taken as one opaque image)\n"
    "  --unchecked  pack the list as it stands, refusing nothing, and record no digests\n"
    "  --sign CERT.pem KEY.pem, --sign FILE.p12  sign the Windows installer with osslsigncode (SHA-256); the\n"
    "               key's password from --sign-password-file F (its first line) or $SETUP_SIGN_PASSWORD;\n"
    "               --sign-timestamp URL has the signature timestamped by that server\n"
    "  --compress  store the payload's items compressed (LZMA2, 32 MiB dictionary: the items together in\n"
    "              list order, contents that several items share once each; the x86 branch filter\n"
    "              where much is machine code); an item that does not shrink stays raw\n"
    "  --uninstall NAME  carry an uninstall program, which the install writes into the target folder and\n"
    "               registers under the Uninstall key NAME (the name shown in the list of programs)\n"
    "  --uninstaller FILE  that program (default: setup-uninstall beside this tool for a Linux base,\n"
    "               uninstall.exe beside a Windows base)\n"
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
  if (PeImage::Looks(path)) {
    std::string fault;
    const auto image = PeImage::Open(path, &fault);
    if (!image) Refuse(fault);
    for (const PeResource& r : image->Resources())
      printf("%s %s %u %llu\n", r.Type.IsNumber() ? std::to_string(r.Type.Number).c_str() : r.Type.Display().c_str(),
             r.Name.Display().c_str(), r.Language, (unsigned long long)r.Size);
    return 0;
  }
  try {
    auto module = ResourceTable::Open(path);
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

std::string ReadHostFile(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) Refuse("cannot read " + path + ": " + strerror(errno));
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

// Puts an item's bytes into the output at the given offset.
void PutSource(int fd, uint64_t at, const Source& source) {
  if (source.path.empty() && source.descriptor < 0) {
    if (pwrite(fd, source.bytes.data(), source.bytes.size(), off_t(at)) != ssize_t(source.bytes.size()))
      Refuse("cannot write " + source.name + ": " + strerror(errno));
    return;
  }
  int in = source.descriptor;
  if (in < 0) {
    in = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Refuse("cannot read " + source.path + ": " + strerror(errno));
  }
  CopyInto(fd, at, in, source.offset, source.size, source.path.empty() ? source.name : source.path);
  if (source.descriptor < 0) close(in);
}

// Calls use with the item's bytes: in memory already, or a read-only mapping of its host file.
template <class Use>
auto WithBytes(const Source& source, Use use) {
  if (source.memory || source.path.empty() || source.size == 0)
    return use(source.memory ? source.memory : reinterpret_cast<const unsigned char*>(source.bytes.data()));
  const int fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || uint64_t(info.st_size) < source.size) {
    if (fd >= 0) close(fd);
    Refuse("cannot read " + source.path + ": " + (fd < 0 ? strerror(errno) : "file changed while packing"));
  }
  void* bytes = mmap(nullptr, source.size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) Refuse("cannot read " + source.path + ": " + strerror(errno));
  struct Unmap {
    void* at;
    uint64_t size;
    ~Unmap() { munmap(at, size); }
  } unmap{bytes, source.size};
  return use(static_cast<const unsigned char*>(bytes));
}

// For each item, the first one before it whose bytes are identical (itself when there is none), so
// that equal files under different names are stored once. Only items of a size that another shares
// are read: hashed first, then compared byte by byte with the earlier items of the same digest.
std::vector<size_t> FirstWithSameBytes(const std::vector<const Source*>& sources) {
  std::vector<size_t> first(sources.size());
  std::map<uint64_t, std::vector<size_t>> bySize;
  for (size_t i = 0; i < sources.size(); ++i) {
    first[i] = i;
    bySize[sources[i]->size].push_back(i);
  }
  for (const auto& sized : bySize) {
    // A plain copy, not a structured binding: lambdas below capture it, which clang 14 refuses.
    const auto size = sized.first;
    const auto& group = sized.second;
    if (group.size() < 2) continue;
    std::map<uint64_t, std::vector<size_t>> byDigest;  // the distinct contents seen so far
    for (const size_t i : group) {
      const Source& item = *sources[i];
      std::vector<size_t>& earlier =
          byDigest[WithBytes(item, [&](const unsigned char* p) { return TPayloadDigests::DigestOf(p, size); })];
      for (const size_t e : earlier) {
        const bool same = size == 0 || WithBytes(item, [&](const unsigned char* p) {
          return WithBytes(*sources[e], [&](const unsigned char* q) { return memcmp(p, q, size) == 0; });
        });
        if (same) {
          first[i] = e;
          break;
        }
      }
      if (first[i] == i) earlier.push_back(i);
    }
  }
  return first;
}

using Items = std::map<std::pair<uint16_t, std::string>, Source>;

// A program file with the table appended: the program image, the items, the table, the trailer.
void WriteAppended(int fd, const ResourceTable& base, const std::string& basePath, const Items& items) {
  uint64_t at = base.ImageSize();
  CopyInto(fd, 0, base.Descriptor(), 0, at, basePath);
  std::string table;
  std::string names;
  std::vector<const Source*> sources;
  for (const auto& [key, source] : items) sources.push_back(&source);
  const std::vector<size_t> first = FirstWithSameBytes(sources);
  // Items with the bytes of an earlier one point at that one's bytes.
  std::vector<std::pair<const Source*, uint64_t>> placed;
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& source = *sources[i];
    if (first[i] != i) {
      placed.push_back({&source, placed[first[i]].second});
      continue;
    }
    const uint64_t align = source.size >= resformat::LargeItem ? resformat::LargeAlignment : resformat::SmallAlignment;
    at = (at + align - 1) / align * align;
    PutSource(fd, at, source);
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
  Put64(trailer, base.ImageSize());
  Put64(trailer, tableOffset);
  Put64(trailer, placed.size());
  trailer.append(resformat::Magic, 8);
  const std::string tail = table + names + trailer;
  if (pwrite(fd, tail.data(), tail.size(), off_t(tableOffset)) != ssize_t(tail.size()) ||
      ftruncate(fd, off_t(tableOffset + tail.size())) != 0)
    Refuse(std::string("cannot write the installer: ") + strerror(errno));
}

// A Windows executable with a new resource section: the base's resources but its payload and
// those the items replace (all its icons when a new icon comes), and the items.
void WritePe(int fd, const PeImage& base, const std::set<std::string>& basePayload, const Items& items, bool newIcon) {
  std::vector<PeResource> resources;
  for (const auto& [key, source] : items) {
    PeResource r;
    r.Type = PeResourceId::Of(source.type);
    if (!PeResourceId::FromText(source.name, &r.Name))
      Refuse("the item name " + source.name + " has a character outside ASCII, which Windows upper-cases by the "
             "machine's code page");
    r.Language = LANG_POLISH_DEFAULT;
    r.Size = source.size;
    const Source* from = &source;
    r.WriteAt = [from](int out, uint64_t at) { return PutSource(out, at, *from), std::string(); };
    resources.push_back(std::move(r));
  }
  const size_t added = resources.size();
  std::vector<Source> kept;  // the base's resources that stay, as items for finding equal bytes
  for (const PeResource& r : base.Resources()) {
    if (r.Type == PeResourceId::Of(RT_RCDATA) && !r.Name.IsNumber() && basePayload.count(r.Name.Display())) continue;
    if (newIcon && (r.Type == PeResourceId::Of(RT_ICON) || r.Type == PeResourceId::Of(RT_GROUP_ICON))) continue;
    if (std::any_of(resources.begin(), resources.begin() + long(added),
                    [&](const PeResource& a) { return a.Type == r.Type && a.Name == r.Name; }))
      continue;
    resources.push_back(r);
    Source s;
    s.size = r.Size;
    s.memory = r.Memory;
    kept.push_back(s);
  }
  std::vector<const Source*> sources;
  for (const auto& [key, source] : items) sources.push_back(&source);
  for (const Source& s : kept) sources.push_back(&s);
  const std::vector<size_t> first = FirstWithSameBytes(sources);
  for (size_t i = 0; i < resources.size(); ++i) resources[i].SameBytes = first[i] + 1;
  const std::string fault = base.Write(fd, std::move(resources));
  if (!fault.empty()) Refuse(fault);
}

bool Ascii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

int Pack(int argc, char** argv) {
  std::string payload, out, base, list, versionInfo, icon;
  std::vector<std::string> resourceDirs, resourceFiles;
  bool unchecked = false, compress = false;
  SigningRequest signing;
  std::string signingFault;
  UninstallOption uninstall;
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
    else if (arg == "--version-info") versionInfo = value();
    else if (arg == "--icon") icon = value();
    else if (arg == "--unchecked") unchecked = true;
    else if (arg == "--compress") compress = true;
    else if (arg == "--uninstall") uninstall.On = true, uninstall.DisplayName = value();
    else if (arg == "--uninstaller") uninstall.Program = value();
    else if (arg == "--list") list = value();
    else if (TakeSigningOption(argc, argv, &i, &signing, &signingFault)) continue;
    else if (arg == "--help") return printf("%s\n\n%s", Synopsis, Description) < 0 ? 1 : 0;
    else Refuse("unknown option " + arg + "\n" + Synopsis);
  }
  if (!list.empty()) return List(list);
  if (payload.empty() || out.empty()) Refuse("--payload and --out are needed (or --list FILE)");
  if (!uninstall.On && !uninstall.Program.empty()) Refuse("--uninstaller needs --uninstall");
  if (uninstall.On && !CheckUninstallName(uninstall.DisplayName).empty()) Refuse(CheckUninstallName(uninstall.DisplayName));
  if (base.empty()) base = DefaultBase(argv[0]);
  if (signingFault.empty()) signingFault = FinishSigningRequest(&signing);
  if (!signingFault.empty()) Refuse(signingFault);

  std::unique_ptr<ResourceTable> baseModule;
  std::unique_ptr<PeImage> peBase;
  if (PeImage::Looks(base)) {
    std::string fault;
    peBase = PeImage::Open(base, &fault);
    if (!peBase) Refuse("base " + fault);
  } else {
    try {
      baseModule = ResourceTable::Open(base);
    } catch (const Exception& e) {
      Refuse("base " + base + ": " + e.Message);
    }
    if (signing.Wanted()) Refuse("--sign signs Windows installers; the base " + base + " is a Linux one");
  }

  // The base's own resources stay; the payload it carried (its list and the items the list names) goes.
  std::set<std::string> basePayload = {TPayloadDigests::ResourceName};
  for (const std::string& name : UninstallItemNames()) basePayload.insert(name);
  std::string_view oldList;
  if (peBase) {
    for (const PeResource& r : peBase->Resources())
      if (r.Type == PeResourceId::Of(RT_RCDATA) && r.Name.Display() == "FILE_LST" && oldList.empty())
        oldList = std::string_view(reinterpret_cast<const char*>(r.Memory), r.Size);
  } else if (const ResourceItem* item = baseModule->Find(RT_RCDATA, "FILE_LST")) {
    oldList = std::string_view(reinterpret_cast<const char*>(item->Memory), item->Size);
  }
  if (oldList.data()) {
    TStringList lines;
    ReadListText(oldList.data(), oldList.size(), lines);
    basePayload.insert("FILE_LST");
    for (int i = 0; i + 1 < lines.Count(); ++i) basePayload.insert(UpperCaseName(ResourceNameOf(lines[i])));
  }
  // A compressed payload's index and shared streams go with it.
  const auto compressedPart = [](std::string_view name) {
    const std::string_view prefix = "PAYLOAD.";
    if (name.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = name.substr(prefix.size());
    return name == TPayloadStreams::ResourceName ||
           (!rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }));
  };
  if (peBase) {
    for (const PeResource& r : peBase->Resources())
      if (r.Type == PeResourceId::Of(RT_RCDATA) && !r.Name.IsNumber() && compressedPart(r.Name.Display()))
        basePayload.insert(r.Name.Display());
  } else {
    for (const ResourceItem& item : baseModule->Items())
      if (item.Type == RT_RCDATA && compressedPart(item.Name)) basePayload.insert(std::string(item.Name));
  }
  Items items;
  std::set<std::string> ownNames = {"TFORM2", "TFORM3", "TFORMLICENCJA", "TFORMLICENCJAE"};
  if (peBase) {
    for (const PeResource& r : peBase->Resources())
      if (!(r.Type == PeResourceId::Of(RT_RCDATA) && basePayload.count(r.Name.Display()))) ownNames.insert(r.Name.Display());
  } else {
    for (const ResourceItem& item : baseModule->Items()) {
      if (item.Type == RT_RCDATA && basePayload.count(std::string(item.Name))) continue;
      Source s{std::string(item.Name), item.Type, "", "", baseModule->Descriptor(), baseModule->OffsetOf(item), item.Size,
               item.Memory};
      items[{item.Type, s.name}] = s;
    }
  }
  auto addOwn = [&](const std::string& name, const std::string& path) {
    uint64_t size;
    if (!RegularFile(path, &size)) Refuse("resource file " + path + " is missing");
    Source s{UpperCaseName(name), RT_RCDATA, path, "", -1, 0, size};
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
  // Made by the packer: the version block and the icon, numbered as a resource compiler would.
  const auto addMade = [&](uint16_t type, const std::string& name, std::string bytes) {
    Source s{name, type, "", std::move(bytes), -1, 0, 0};
    s.size = s.bytes.size();
    items[{type, name}] = s;
  };
  if (!versionInfo.empty()) {
    std::string fault;
    const std::string block = VersionBlock(ReadHostFile(versionInfo), &fault);
    if (!fault.empty()) Refuse("version file " + versionInfo + ": " + fault);
    addMade(RT_VERSION, "#1", block);
  }
  if (!icon.empty()) {
    std::string fault;
    IconResources made = IconResources::Read(ReadHostFile(icon), &fault);
    if (!fault.empty()) Refuse("icon " + icon + " " + fault);
    if (!peBase)
      for (auto it = items.begin(); it != items.end();)
        it = it->first.first == RT_ICON || it->first.first == RT_GROUP_ICON ? items.erase(it) : std::next(it);
    for (size_t i = 0; i < made.Images.size(); ++i) addMade(RT_ICON, "#" + std::to_string(i + 1), made.Images[i]);
    addMade(RT_GROUP_ICON, "#1", made.Group);
  }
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
  for (size_t i = 0; peBase && !unchecked && i < checked.entries.size(); ++i)
    if (!Ascii(checked.entries[i]))
      Refuse(Format("entry %d \"%s\" has a character outside ASCII, which Windows upper-cases by the machine's code "
                    "page, so the item might never be found", int(i + 1), checked.entries[i].c_str()));
  for (const auto& [name, item] : checked.items) {
    uint64_t size = 0;
    RegularFile(item.file, &size);
    items[{RT_RCDATA, name}] = Source{name, RT_RCDATA, item.file, "", -1, 0, size};
  }
  std::vector<std::string> digested;
  for (const auto& [name, item] : checked.items) digested.push_back(name);
  if (uninstall.On) {
    const std::string tool = DefaultBase(argv[0]);
    std::string why;
    // The uninstall program is signed before it is packed in, so that the copy the install writes
    // carries the same signature as the installer; the signed copy lives in a folder of our own.
    std::string signedCopy;
    if (signing.Wanted()) {
      if (uninstall.Program.empty())
        uninstall.Program = DefaultUninstallProgram(tool.substr(0, tool.rfind('/') + 1), base, bool(peBase));
      char folder[] = "/tmp/setup-pack.XXXXXX";
      if (!mkdtemp(folder)) Refuse(std::string("cannot make a temporary folder: ") + strerror(errno));
      signedCopy = std::string(folder) + "/uninstall.exe";
      const std::string fault =
          SignExecutable(signing, SigningDescription(versionInfo.empty() ? "" : ReadHostFile(versionInfo), out),
                         uninstall.Program, signedCopy);
      if (!fault.empty()) {
        rmdir(folder);
        Refuse("signing the uninstall program " + uninstall.Program + ": " + fault);
      }
      uninstall.Program = signedCopy;
    }
    for (const auto& [name, bytes] : PackUninstaller(uninstall, checked.entries, base, bool(peBase), tool.substr(0, tool.rfind('/') + 1), &why))
      addMade(RT_RCDATA, name, bytes), digested.push_back(name);
    if (!signedCopy.empty()) {
      unlink(signedCopy.c_str());
      rmdir(signedCopy.substr(0, signedCopy.rfind('/')).c_str());
    }
    if (!why.empty()) Refuse(why);
  }
  if (!unchecked) {
    std::map<std::string, uint64_t> digests;
    for (const std::string& name : digested) {
      const Source& source = items[{RT_RCDATA, name}];
      digests[name] = WithBytes(source, [&](const unsigned char* p) { return TPayloadDigests::DigestOf(p, source.size); });
    }
    const std::string text = TPayloadDigests::ResourceText(digests);
    const std::string name = TPayloadDigests::ResourceName;
    items[{RT_RCDATA, name}] = Source{name, RT_RCDATA, "", text, -1, 0, text.size()};
  }

  if (compress) {
    // The items in list order, each once; the list itself stays raw, since it is read as it stands.
    std::vector<CompressedPayload::Item> order;
    std::set<std::string> seen = {"FILE_LST"};
    for (const std::string& entry : checked.entries) {
      const std::string name = UpperCaseName(ResourceNameOf(entry));
      if (checked.items.count(name) && seen.insert(name).second) order.push_back({name, items[{RT_RCDATA, name}].size});
    }
    const CompressedPayload packed = CompressedPayload::Make(
        order, [&](size_t i, const std::function<void(const unsigned char*)>& use) {
          WithBytes(items[{RT_RCDATA, order[i].name}], [&](const unsigned char* p) { use(p); return 0; });
        }, std::max(1u, std::thread::hardware_concurrency()));
    for (const std::string& name : packed.inStreams) items.erase({RT_RCDATA, name});
    for (const CompressedPayload::Resource& r : packed.resources)
      items[{RT_RCDATA, r.name}] = Source{r.name, RT_RCDATA, "", r.bytes, -1, 0, r.bytes.size()};
    if (!packed.index.empty()) {
      const std::string name = TPayloadStreams::ResourceName;
      items[{RT_RCDATA, name}] = Source{name, RT_RCDATA, "", packed.index, -1, 0, packed.index.size()};
    }
  }

  // Write: the program image, the items, the table, the trailer; then rename into place.
  std::string tmp;
  const int fd = CreateTemporary(out, &tmp);
  struct Cleanup {
    std::string path;
    bool keep = false;
    ~Cleanup() { if (!keep) unlink(path.c_str()); }
  } cleanup{tmp};
  if (peBase)
    WritePe(fd, *peBase, basePayload, items, !icon.empty());
  else
    WriteAppended(fd, *baseModule, base, items);
  if (close(fd) != 0) Refuse("cannot write " + tmp + ": " + strerror(errno));
  // Signed last, in the temporary file: a failed signing leaves no output.
  if (signing.Wanted()) {
    const std::string fault = SignExecutable(
        signing, SigningDescription(versionInfo.empty() ? "" : ReadHostFile(versionInfo), out), tmp, tmp);
    if (!fault.empty()) Refuse(fault);
  }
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
