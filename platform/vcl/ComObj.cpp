/*
 * Turns result codes into exceptions and creates component objects on top of that. OleCheck is the
 * common gate: it lets successes through and throws failures with the text that OleErrorMessage
 * finds. CreateComObject passes its call through this gate, so its callers never have to look at a
 * code.
 */
#include "platform/vcl/ComObj.h"

#include "platform/Files.h"

namespace {

struct CodeText {
  HRESULT code;
  const char* text;
};

// Texts for the codes this layer and the file layer under it produce.
const CodeText kTexts[] = {
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {E_ACCESSDENIED, "Access is denied"},
    {E_OUTOFMEMORY, "Not enough storage is available to complete this operation"},
    {E_INVALIDARG, "The parameter is incorrect"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
    {STG_E_FILENOTFOUND, "The file could not be found"},
    {STG_E_PATHNOTFOUND, "The path could not be found"},
    {STG_E_ACCESSDENIED, "Access denied"},
    {STG_E_WRITEFAULT, "A disk error occurred during a write operation"},
    {STG_E_MEDIUMFULL, "There is insufficient disk space to complete operation"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "The system cannot find the path specified"},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION),
     "The process cannot access the file because it is being used by another process"},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "There is not enough space on the disk"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "The filename, directory name, or volume label syntax is incorrect"},
};

}  // namespace

std::string OleErrorMessage(HRESULT code) {
  for (const CodeText& entry : kTexts)
    if (entry.code == code) return entry.text;
  // The unsigned cast and eight digits show the code in its usual hexadecimal form: 0x80040155
  // becomes "OLE error 80040155".
  return Format("OLE error %.8x", uint32_t(code));
}

void OleCheck(HRESULT code) {
  // FAILED tests only the sign bit, so S_FALSE and other non-zero successes do not throw.
  if (FAILED(code)) throw EOleSysError(OleErrorMessage(code), code);
}

TInterfaceRef<IUnknown> CreateComObject(const CLSID& classId) {
  TInterfaceRef<IUnknown> object;
  // Out gives the slot where the new, already counted reference is stored, so no AddRef follows.
  // The reference is released by the holder.
  OleCheck(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, object.Out()));
  return object;
}

// Kept out of line so that the InterfaceCast template in the header can share one throw.
void RaiseInterfaceNotSupported() { throw EIntfCastError("Interface not supported"); }
