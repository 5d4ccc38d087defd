#pragma once
// The JPEG graphic class: decodes a picture with libjpeg into red, green and blue.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/Graphics.h"

class TJPEGImage : public TGraphic {
 public:
  // Decodes the whole picture; raises EInvalidGraphic for damaged or truncated data, so a bad
  // picture is a failure of the caller and never ends the process.
  void LoadFromMemory(const uint8_t* data, size_t size);
};
