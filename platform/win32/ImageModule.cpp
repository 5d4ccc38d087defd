#include "platform/win32/ImageModule.h"

#include <algorithm>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ResourceTreeCheck.h"
#include "platform/win32/WinApi.h"

namespace {

HMODULE mainInstance = nullptr;
std::unique_ptr<ImageModule> ownModule;

}  // namespace

std::unique_ptr<ImageModule> ImageModule::Own() {
  return std::unique_ptr<ImageModule>(new ImageModule(winapi::OwnModule(), false));
}

std::unique_ptr<ImageModule> ImageModule::Load(const std::string& path) {
  void* handle = winapi::LoadResourceFile(path.c_str());
  if (!handle) return nullptr;
  return std::unique_ptr<ImageModule>(new ImageModule(handle, true));
}

ImageModule::~ImageModule() {
  if (owned_) winapi::UnloadModule(handle_);
}

const ResourceItem* ImageModule::Find(uint16_t type, std::string_view name) const {
  // The system upper-cases with the machine's code page; our names are ASCII, upper-cased the
  // same way on every machine.
  std::string upper = UpperCaseName(name);
  std::lock_guard<std::mutex> guard(lock_);
  auto key = std::make_pair(type, upper);
  auto it = found_.find(key);
  if (it != found_.end()) return &it->second;
  const unsigned char* memory = nullptr;
  uint32_t size = 0;
  if (!winapi::FindItem(handle_, type, upper.c_str(), &memory, &size)) return nullptr;
  it = found_.emplace(std::move(key), ResourceItem{}).first;
  ResourceItem& item = it->second;
  item.Type = type;
  // FindResourceA does not tell which language it chose; the item keeps language 0.
  item.Name = it->first.second;
  item.Memory = memory;
  item.Size = size;
  item.Module = this;
  return &item;
}

bool ImageModule::HasItemsOfType(uint16_t type) const { return winapi::HasItemsOfType(handle_, type); }

HMODULE HInstance() {
  if (!mainInstance) {
    ownModule = ImageModule::Own();
    // The whole tree is walked once here, so that the system's look-ups never follow a damaged one.
    const unsigned char* image = nullptr;
    uint64_t imageSize = 0, fileSize = 0;
    winapi::OwnImage(&image, &imageSize, &fileSize);
    // The program cannot run without its own items: an image without any was built or packed wrong.
    if (!ResourceTreeSound(image, imageSize, fileSize) || !ownModule->HasItemsOfType(RT_RCDATA)) {
      ownModule.reset();
      throw Exception(Format("The installer %s is damaged or incomplete", GetModuleFileNameA().c_str()));
    }
    mainInstance = ownModule.get();
  }
  return mainInstance;
}

void SetMainInstance(HMODULE module) { mainInstance = module; }
