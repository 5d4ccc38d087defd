#pragma once
// Writes the pieces of one item into a file on a helper thread while the caller reads and checks
// the next piece, so that the system's copy into the file and the caller's work run at once on two
// processors instead of one after the other. The thread is started with the object and joined
// before it is gone; it touches nothing but the file and the pieces handed to it, so the rest of
// the program never sees it. Pieces are written in the order handed over, each once.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/Files.h"
#include "platform/HelperThread.h"

class PieceWriter {
 public:
  // Gives the bytes of the piece of `size` bytes at offset `at` of an item, in a buffer that may be
  // one of `slots` kept for the piece's number modulo slots; null when they cannot be read.
  using Reader = std::function<const unsigned char*(uint64_t at, size_t size, size_t slot)>;

  // Writes an item of `size` bytes in pieces of `piece` bytes: each piece, in order, is read, shown
  // to check, and handed to the helper thread only when check returned true for it, so the bytes
  // checked are the bytes written and a false stops the copy with no later byte written. The next
  // piece is read and checked while the one before is written; `slots` pieces at most are read and
  // not yet written. An item of one piece is written on the caller's thread. *written tells how
  // much was stored.
  static bool Copy(FileHandle& file, uint64_t size, size_t piece, size_t slots, const Reader& read,
                   const PieceCheck& check, uint64_t* written);

  explicit PieceWriter(FileHandle& file);
  // Waits for the pieces handed over and joins the thread.
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Hands a piece over; its bytes must stay as they are until Wait or Finish says it is written.
  // False, with nothing handed over, once a write has failed.
  bool Hand(const unsigned char* bytes, size_t size);
  // Waits until at most `pending` pieces handed over are still to be written, so that the memory
  // of the earlier ones can be used again. False once a write has failed.
  bool Wait(size_t pending);
  // Waits until every piece handed over is written (or a write failed), then ends the thread.
  // *written is the count of bytes stored. A failed write's error code becomes the caller's
  // last error, as if it had written the piece itself.
  bool Finish(uint64_t* written);

 private:
  struct Piece {
    const unsigned char* bytes;
    size_t size;
  };
  void Run();
  // Waits, with the lock held, until done() is true.
  template <typename Done>
  void WaitUntil(Done done) {
    while (!done()) thread_.Wait();
  }

  // The most pieces handed over and not yet written: more than any caller's ring of buffers.
  static constexpr size_t kQueue = 16;
  FileHandle& file_;
  Piece queue_[kQueue] = {};
  size_t handed_ = 0, done_ = 0;  // pieces handed over, pieces written
  uint64_t stored_ = 0;
  bool failed_ = false, closing_ = false;
  uint32_t error_ = 0;
  HelperThread thread_;
};
