#pragma once
// The framework's side of component objects: result codes turned into raised errors, object
// creation by class id, and interface references that release themselves.
#include <string>
#include <utility>

#include "platform/Com.h"
#include "platform/Errors.h"

// One counted reference to an interface, released when the holder goes out of scope, on every
// path. Copies add a reference; moves hand it over.
template <class T>
class TInterfaceRef {
 public:
  TInterfaceRef() = default;
  // Takes a reference of its own to the interface.
  explicit TInterfaceRef(T* interface) : interface_(interface) {
    if (interface_) interface_->AddRef();
  }
  TInterfaceRef(const TInterfaceRef& other) : TInterfaceRef(other.interface_) {}
  TInterfaceRef(TInterfaceRef&& other) noexcept : interface_(std::exchange(other.interface_, nullptr)) {}
  TInterfaceRef& operator=(TInterfaceRef other) noexcept {
    std::swap(interface_, other.interface_);
    return *this;
  }
  ~TInterfaceRef() { Clear(); }

  // Takes over a reference that the caller already counted, as an out parameter hands one back.
  static TInterfaceRef Adopt(T* interface) {
    TInterfaceRef ref;
    ref.interface_ = interface;
    return ref;
  }
  // Releases the reference held, if any, and gives the place where a call may store a new one.
  void** Out() {
    Clear();
    return reinterpret_cast<void**>(&interface_);
  }
  void Clear() {
    if (interface_) std::exchange(interface_, nullptr)->Release();
  }

  T* Get() const { return interface_; }
  T* operator->() const { return interface_; }
  explicit operator bool() const { return interface_ != nullptr; }

 private:
  T* interface_ = nullptr;
};

// The system's text for a result code, or "OLE error %.8x" for a code it has no text for.
std::string OleErrorMessage(HRESULT code);

// Raises EOleSysError with the code's message when the code is a failure.
void OleCheck(HRESULT code);

// Creates an object of the class, in process or in a local server, and gives its IUnknown.
// A failure is raised through OleCheck.
TInterfaceRef<IUnknown> CreateComObject(const CLSID& classId);

// Asks the object for interface T; false and an empty reference when it lacks it.
template <class T>
bool Supports(IUnknown* object, TInterfaceRef<T>& out) {
  out.Clear();
  return object && SUCCEEDED(object->QueryInterface(T::Iid, out.Out())) && out;
}

// Raises EIntfCastError "Interface not supported" for an object that lacks the interface.
[[noreturn]] void RaiseInterfaceNotSupported();

// The object's interface T; raises EIntfCastError when it lacks it.
template <class T, class From>
TInterfaceRef<T> InterfaceCast(const TInterfaceRef<From>& object) {
  TInterfaceRef<T> result;
  if (!Supports<T>(object.Get(), result)) RaiseInterfaceNotSupported();
  return result;
}
