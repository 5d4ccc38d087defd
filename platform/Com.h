#pragma once
// Our component-object layer: result codes, class and interface ids, reference-counted
// interfaces, and object creation by class id for the calling thread's apartment. The ids are
// the public constants of the component-object binary interface, so saved files and future
// backends agree with the real system.
#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = HRESULT(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005u);
constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001Du);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// The result code that carries a Win32 error code (ERROR_ACCESS_DENIED gives 0x80070005).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code) {
  return code == 0 ? S_OK : HRESULT((code & 0xFFFFu) | 0x80070000u);
}

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

inline constexpr CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

enum : uint32_t {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};

// Show commands a shortcut may start its program with.
enum : int {
  SW_SHOWNORMAL = 1,
  SW_SHOWMAXIMIZED = 3,
  SW_SHOWMINNOACTIVE = 7,
};

// A UTF-16 character, as file names are passed to persistence interfaces.
using OLECHAR = char16_t;

// Every interface derives from IUnknown. An object lives while references to it are held and
// destroys itself when the last one is released; each interface names its id as Iid.
class IUnknown {
 public:
  static constexpr const IID& Iid = IID_IUnknown;
  // Gives a new reference to the interface iid in *object, or null and E_NOINTERFACE.
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  // Both return the count of references after the call.
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IPersist : public IUnknown {
 public:
  static constexpr const IID& Iid = IID_IPersist;
  virtual HRESULT GetClassID(CLSID* classId) = 0;

 protected:
  ~IPersist() = default;
};

class IPersistFile : public IPersist {
 public:
  static constexpr const IID& Iid = IID_IPersistFile;
  // S_OK when the object changed since it was last saved with remember set, else S_FALSE.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(const OLECHAR* fileName, uint32_t mode) = 0;
  // Writes the object to fileName, creating or replacing the file. With remember set the file
  // becomes the object's current file, which a later Save with a null name writes again.
  virtual HRESULT Save(const OLECHAR* fileName, bool remember) = 0;
  virtual HRESULT SaveCompleted(const OLECHAR* fileName) = 0;

 protected:
  ~IPersistFile() = default;
};

// A shortcut to a program or file. Texts are 8-bit, in the system code page; getters copy at most
// size - 1 characters and a terminating zero into the buffer.
class IShellLinkA : public IUnknown {
 public:
  static constexpr const IID& Iid = IID_IShellLinkA;
  virtual HRESULT GetPath(char* buffer, int size) = 0;
  virtual HRESULT SetPath(const char* path) = 0;
  virtual HRESULT GetArguments(char* buffer, int size) = 0;
  virtual HRESULT SetArguments(const char* arguments) = 0;
  virtual HRESULT GetWorkingDirectory(char* buffer, int size) = 0;
  virtual HRESULT SetWorkingDirectory(const char* folder) = 0;
  virtual HRESULT GetDescription(char* buffer, int size) = 0;
  virtual HRESULT SetDescription(const char* description) = 0;
  virtual HRESULT GetIconLocation(char* buffer, int size, int* index) = 0;
  virtual HRESULT SetIconLocation(const char* iconPath, int index) = 0;
  virtual HRESULT GetShowCmd(int* showCommand) = 0;
  virtual HRESULT SetShowCmd(int showCommand) = 0;
  virtual HRESULT GetHotkey(uint16_t* hotkey) = 0;
  virtual HRESULT SetHotkey(uint16_t hotkey) = 0;

 protected:
  ~IShellLinkA() = default;
};

// Joins the calling thread to a single-threaded apartment. S_OK for the first call on the thread,
// S_FALSE when it has joined already; every successful call is balanced by CoUninitialize.
HRESULT CoInitialize(void* reserved = nullptr);
// Leaves the apartment once; harmless on a thread that never joined.
void CoUninitialize();

// Creates an object of the class and puts its interface iid in *object (null on failure).
// CO_E_NOTINITIALIZED when the thread has not called CoInitialize, REGDB_E_CLASSNOTREG for a class
// unknown in the requested context, CLASS_E_NOAGGREGATION for an outer object, E_NOINTERFACE when
// the object lacks the interface.
HRESULT CoCreateInstance(const CLSID& classId, IUnknown* outer, uint32_t context, const IID& iid, void** object);

namespace platform {

// Makes a class unavailable to CoCreateInstance, or available again, so that callers' failure
// paths can be exercised.
void SetClassRegistered(const CLSID& classId, bool registered);
// Makes every object deny the interface, or offer it again.
void SetInterfaceSupported(const IID& iid, bool supported);
// Restores every class and interface that the two calls above took away.
void ResetComHooks();
// How many objects created through CoCreateInstance are alive now.
int LiveComObjects();

}  // namespace platform
