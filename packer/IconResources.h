#pragma once
// The icon of an executable as resources: one RT_ICON per image and the RT_GROUP_ICON directory
// that names them, made from an icon file (.ico) or from a bitmap (.bmp), which becomes one
// opaque image.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint16_t RT_ICON = 3;
constexpr uint16_t RT_GROUP_ICON = 14;

struct IconResources {
  std::vector<std::string> Images;  // RT_ICON 1, 2, ...
  std::string Group;                // RT_GROUP_ICON 1

  // Reads the file's bytes; on failure gives no images and the reason in *fault.
  static IconResources Read(std::string_view file, std::string* fault);
};
