#include "platform/posix/ShellLink.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/posix/PathTable.h"

namespace platform {

namespace {

// Header flags saying which parts follow the fixed-size header.
enum : uint32_t {
  kHasLinkInfo = 0x02,
  kHasName = 0x04,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr uint32_t kDriveFixed = 3;
// The volume serial number recorded for every drive, with the drive letter in its low byte.
constexpr uint32_t kVolumeSerial = 0x5E7A1D00;
// Counted strings hold at most this many UTF-16 units.
constexpr size_t kMaxCountedString = 0xFFFF;

class Writer {
 public:
  void U16(uint16_t value) {
    bytes_.push_back(char(value & 0xFF));
    bytes_.push_back(char(value >> 8));
  }
  void U32(uint32_t value) {
    U16(uint16_t(value & 0xFFFF));
    U16(uint16_t(value >> 16));
  }
  void Guid(const GUID& id) {
    U32(id.Data1);
    U16(id.Data2);
    U16(id.Data3);
    bytes_.append(reinterpret_cast<const char*>(id.Data4), 8);
  }
  void Zeros(size_t count) { bytes_.append(count, '\0'); }
  void Text(const std::string& text) {
    bytes_ += text;
    bytes_.push_back('\0');
  }
  // A string-data entry: count of UTF-16 units, then the units, no terminator.
  void CountedString(const std::string& text) {
    const std::u16string wide = WideFromAnsi(text);
    U16(uint16_t(wide.size()));
    for (char16_t unit : wide) U16(uint16_t(unit));
  }
  std::string& Bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// The target as an absolute path: a path without a drive letter is taken from the current
// directory, as the system does when a shortcut is given one.
std::string FullPath(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]))) return path;
  const std::string current = GetCurrentDirectoryA();
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return current.substr(0, 2) + path;
  return current + (!current.empty() && current.back() == '\\' ? "" : "\\") + path;
}

std::string LinkInfo(const std::string& target) {
  const char drive = char(toupper(static_cast<unsigned char>(target[0])));
  Writer volume;
  volume.U32(0x11);  // size: four fields and the empty label
  volume.U32(kDriveFixed);
  volume.U32(kVolumeSerial | uint32_t(static_cast<unsigned char>(drive)));
  volume.U32(0x10);  // offset of the label
  volume.Text("");

  const uint32_t volumeOffset = kLinkInfoHeaderSize;
  const uint32_t basePathOffset = volumeOffset + uint32_t(volume.Bytes().size());
  const uint32_t suffixOffset = basePathOffset + uint32_t(target.size()) + 1;
  const uint32_t size = suffixOffset + 1;

  Writer info;
  info.U32(size);
  info.U32(kLinkInfoHeaderSize);
  info.U32(kVolumeIdAndLocalBasePath);
  info.U32(volumeOffset);
  info.U32(basePathOffset);
  info.U32(0);  // no network location
  info.U32(suffixOffset);
  info.Bytes() += volume.Bytes();
  info.Text(target);
  info.Text("");  // the base path is the whole target, so the common suffix is empty
  return info.Bytes();
}

HRESULT CopyOut(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return E_INVALIDARG;
  const size_t count = std::min(text.size(), size_t(size) - 1);
  memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return S_OK;
}

HRESULT ResultOfLastError() {
  const uint32_t code = GetLastError();
  return code == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(code);
}

// Creates or replaces the file with the bytes in one write. A file that could not be written
// whole is removed rather than left as a truncated shortcut.
HRESULT WriteWholeFile(const std::string& path, const std::string& bytes) {
  FileHandle file = CreateFileA(path);
  if (!file.Valid()) return ResultOfLastError();
  uint64_t written = 0;
  if (!WriteFile(file, bytes.data(), bytes.size(), &written)) {
    const HRESULT result = ResultOfLastError();
    CloseHandle(file);
    DeleteFileA(path);
    return result;
  }
  if (!CloseHandle(file)) {
    const HRESULT result = ResultOfLastError();
    DeleteFileA(path);
    return result;
  }
  return S_OK;
}

}  // namespace

ShellLink::ShellLink() { NoteComObjectCreated(); }

ShellLink::~ShellLink() { NoteComObjectDestroyed(); }

IUnknown* ShellLink::Create() { return static_cast<IShellLinkA*>(new ShellLink()); }

HRESULT ShellLink::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!InterfaceSupported(iid)) return E_NOINTERFACE;
  // IUnknown always gives the same pointer, the object's identity.
  if (iid == IID_IUnknown || iid == IID_IShellLinkA)
    *object = static_cast<IShellLinkA*>(this);
  else if (iid == IID_IPersistFile || iid == IID_IPersist)
    *object = static_cast<IPersistFile*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

uint32_t ShellLink::AddRef() { return ++references_; }

uint32_t ShellLink::Release() {
  const uint32_t left = --references_;
  if (left == 0) delete this;
  return left;
}

HRESULT ShellLink::SetText(std::string& field, const char* text) {
  if (!text) return E_INVALIDARG;
  const size_t length = strlen(text);
  if (length > kMaxCountedString) return E_INVALIDARG;
  field.assign(text, length);
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetPath(char* buffer, int size) {
  const HRESULT result = CopyOut(path_, buffer, size);
  return SUCCEEDED(result) && path_.empty() ? S_FALSE : result;
}

HRESULT ShellLink::SetPath(const char* path) {
  if (!path) return E_INVALIDARG;
  path_ = *path ? FullPath(path) : std::string();
  targetAttributes_ = 0;
  targetSize_ = 0;
  if (!path_.empty()) {
    const ResolvedPath target = Resolve(path_);
    if (target.ok && target.exists) {
      targetAttributes_ = GetFileAttributesA(path_);
      if (targetAttributes_ == INVALID_FILE_ATTRIBUTES) targetAttributes_ = 0;
      if (S_ISREG(target.info.st_mode)) targetSize_ = uint32_t(target.info.st_size);
    }
  }
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetArguments(char* buffer, int size) { return CopyOut(arguments_, buffer, size); }
HRESULT ShellLink::SetArguments(const char* arguments) { return SetText(arguments_, arguments); }
HRESULT ShellLink::GetWorkingDirectory(char* buffer, int size) { return CopyOut(workingDirectory_, buffer, size); }
HRESULT ShellLink::SetWorkingDirectory(const char* folder) { return SetText(workingDirectory_, folder); }
HRESULT ShellLink::GetDescription(char* buffer, int size) { return CopyOut(description_, buffer, size); }
HRESULT ShellLink::SetDescription(const char* description) { return SetText(description_, description); }

HRESULT ShellLink::GetIconLocation(char* buffer, int size, int* index) {
  if (!index) return E_INVALIDARG;
  *index = iconIndex_;
  return CopyOut(iconPath_, buffer, size);
}

HRESULT ShellLink::SetIconLocation(const char* iconPath, int index) {
  const HRESULT result = SetText(iconPath_, iconPath);
  if (SUCCEEDED(result)) iconIndex_ = index;
  return result;
}

HRESULT ShellLink::GetShowCmd(int* showCommand) {
  if (!showCommand) return E_INVALIDARG;
  *showCommand = showCommand_;
  return S_OK;
}

HRESULT ShellLink::SetShowCmd(int showCommand) {
  showCommand_ = showCommand;
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetHotkey(uint16_t* hotkey) {
  if (!hotkey) return E_INVALIDARG;
  *hotkey = hotkey_;
  return S_OK;
}

HRESULT ShellLink::SetHotkey(uint16_t hotkey) {
  hotkey_ = hotkey;
  dirty_ = true;
  return S_OK;
}

HRESULT ShellLink::GetClassID(CLSID* classId) {
  if (!classId) return E_POINTER;
  *classId = CLSID_ShellLink;
  return S_OK;
}

HRESULT ShellLink::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT ShellLink::Load(const OLECHAR*, uint32_t) { return E_NOTIMPL; }

HRESULT ShellLink::Save(const OLECHAR* fileName, bool remember) {
  std::string path;
  if (!fileName) {
    if (currentFile_.empty()) return E_INVALIDARG;
    path = currentFile_;
  } else if (!AnsiFromWide(fileName, path)) {
    // The file layer names files in the code page; a name it cannot spell names no file.
    return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  }
  const HRESULT result = WriteWholeFile(path, FileContents());
  if (FAILED(result)) return result;
  if (remember) {
    currentFile_ = path;
    dirty_ = false;
  }
  return S_OK;
}

HRESULT ShellLink::SaveCompleted(const OLECHAR*) { return S_OK; }

std::string ShellLink::FileContents() const {
  uint32_t flags = kIsUnicode;
  if (!path_.empty()) flags |= kHasLinkInfo;
  if (!description_.empty()) flags |= kHasName;
  if (!workingDirectory_.empty()) flags |= kHasWorkingDir;
  if (!arguments_.empty()) flags |= kHasArguments;
  if (!iconPath_.empty()) flags |= kHasIconLocation;
  // Readers treat any other show command as a normal window, so that is what is written.
  const bool knownShow = showCommand_ == SW_SHOWNORMAL || showCommand_ == SW_SHOWMAXIMIZED ||
                         showCommand_ == SW_SHOWMINNOACTIVE;

  Writer out;
  out.U32(kHeaderSize);
  out.Guid(CLSID_ShellLink);
  out.U32(flags);
  out.U32(targetAttributes_);
  out.Zeros(3 * 8);  // creation, access and write times: unknown, which keeps the file reproducible
  out.U32(targetSize_);
  out.U32(uint32_t(iconIndex_));
  out.U32(uint32_t(knownShow ? showCommand_ : SW_SHOWNORMAL));
  out.U16(hotkey_);
  out.Zeros(2 + 4 + 4);  // reserved

  if (flags & kHasLinkInfo) out.Bytes() += LinkInfo(path_);
  if (flags & kHasName) out.CountedString(description_);
  if (flags & kHasWorkingDir) out.CountedString(workingDirectory_);
  if (flags & kHasArguments) out.CountedString(arguments_);
  if (flags & kHasIconLocation) out.CountedString(iconPath_);
  out.U32(0);  // terminal block: no extra data
  return out.Bytes();
}

}  // namespace platform
