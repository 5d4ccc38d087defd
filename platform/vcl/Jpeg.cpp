#include "platform/vcl/Jpeg.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/Errors.h"

namespace {

// The library's texts of its message codes, from its own header, in the order of the codes. Its
// version and copyright texts come from a header it does not install; only its command-line tools
// print them, never the decoder.
#ifndef JVERSION
#define JVERSION ""
#endif
#ifndef JCOPYRIGHT_SHORT
#define JCOPYRIGHT_SHORT ""
#endif
#define JMESSAGE(code, string) string,
const char* const kJpegMessages[] = {
#include <jerror.h>
    nullptr};

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

size_t FormatInto(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t length = FormatTo(buffer, size, format, args);
  va_end(args);
  return length;
}

// The message of the current code, as the library's own error manager words it. That manager is
// not linked: it formats with the C runtime's printf, which would be the largest piece of the
// Windows program's runtime.
void FormatMessage(j_common_ptr info, char* buffer) {
  jpeg_error_mgr* err = info->err;
  const char* text = nullptr;
  if (err->msg_code > 0 && err->msg_code <= err->last_jpeg_message) text = err->jpeg_message_table[err->msg_code];
  if (!text) {
    err->msg_parm.i[0] = err->msg_code;
    text = err->jpeg_message_table[0];
  }
  // A message takes either one string or up to eight numbers.
  const char* directive = strchr(text, '%');
  if (directive && directive[1] == 's') {
    FormatInto(buffer, JMSG_LENGTH_MAX, text, err->msg_parm.s);
  } else {
    const int* n = err->msg_parm.i;
    FormatInto(buffer, JMSG_LENGTH_MAX, text, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
  }
}

void ResetErrors(j_common_ptr info) {
  info->err->num_warnings = 0;
  info->err->msg_code = 0;
}

// Every message ends the decoding through OnError, which formats it; nothing is printed.
void OutputMessage(j_common_ptr) {}

// libjpeg would end the process on a fatal error; we leave the decoder by the jump instead.
void OnError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  longjmp(errors->escape, 1);
}

// Warnings come for damaged data that libjpeg would paper over (a truncated file is padded with
// grey); a picture that is not whole counts as damaged.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) OnError(info);
}

// The one function that holds the jump target: nothing here has a destructor, and the caller's
// buffer is only written through a pointer, so the jump skips no clean-up.
bool Decode(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* pixels, char* message) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  memset(&errors.base, 0, sizeof errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  errors.base.output_message = OutputMessage;
  errors.base.format_message = FormatMessage;
  errors.base.reset_error_mgr = ResetErrors;
  errors.base.jpeg_message_table = kJpegMessages;
  errors.base.last_jpeg_message = int(JMSG_LASTMSGCODE) - 1;
  info.err = &errors.base;
  errors.message[0] = '\0';
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    strncpy(message, errors.message, JMSG_LENGTH_MAX - 1);
    message[JMSG_LENGTH_MAX - 1] = '\0';
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const size_t w = info.output_width, h = info.output_height;
  pixels->assign(w * h * 4, 255);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(w * 3), 1);
  while (info.output_scanline < info.output_height) {
    const size_t y = info.output_scanline;
    jpeg_read_scanlines(&info, row, 1);
    uint8_t* out = pixels->data() + y * w * 4;
    for (size_t x = 0; x < w; ++x) memcpy(out + x * 4, row[0] + x * 3, 3);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  *width = int(w);
  *height = int(h);
  return true;
}

}  // namespace

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size) {
  if (size == 0) throw EInvalidGraphic("JPEG error: empty picture");
  char message[JMSG_LENGTH_MAX];
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (!Decode(data, size, &width, &height, &pixels, message)) throw EInvalidGraphic(Format("JPEG error: %s", message));
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
}
