#pragma once
// The Windows form of a module's resources: the executable image's own resource section, found
// with FindResourceA and read in place from the loaded image.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Resources.h"

class ImageModule final : public ResourceModule {
 public:
  // The running program's own image.
  static std::unique_ptr<ImageModule> Own();
  // Another executable, mapped for its resources only; null when it cannot be loaded.
  static std::unique_ptr<ImageModule> Load(const std::string& path);
  ~ImageModule() override;
  ImageModule(const ImageModule&) = delete;
  ImageModule& operator=(const ImageModule&) = delete;

  const ResourceItem* Find(uint16_t type, std::string_view name) const override;
  bool HasItemsOfType(uint16_t type) const;

 private:
  ImageModule(void* handle, bool owned) : handle_(handle), owned_(owned) {}
  void* handle_;
  bool owned_;
  // Items found so far, so that every look-up of a name gives the same lasting item.
  mutable std::mutex lock_;
  mutable std::map<std::pair<uint16_t, std::string>, ResourceItem> found_;
};
