#include "platform/PieceWriter.h"

#include <algorithm>

bool PieceWriter::Copy(FileHandle& file, uint64_t size, size_t piece, size_t slots, const Reader& read,
                       const PieceCheck& check, uint64_t* written) {
  if (written) *written = 0;
  if (size <= piece) {
    const unsigned char* bytes = read(0, size_t(size), 0);
    return bytes && check(bytes, size_t(size)) && WriteFile(file, bytes, size, written);
  }
  PieceWriter writer(file);
  bool ok = true;
  uint64_t done = 0;
  for (size_t index = 0; ok && done < size; ++index) {
    const size_t n = size_t(std::min<uint64_t>(piece, size - done));
    // The slot about to be read into is free once at most slots - 1 pieces wait to be written.
    const unsigned char* bytes = writer.Wait(slots - 1) ? read(done, n, index % slots) : nullptr;
    ok = bytes && check(bytes, n) && writer.Hand(bytes, n);
    done += n;
  }
  return writer.Finish(written) && ok;
}

PieceWriter::PieceWriter(FileHandle& file)
    : file_(file), thread_([](void* writer) { static_cast<PieceWriter*>(writer)->Run(); }, this) {}

PieceWriter::~PieceWriter() {
  if (thread_.Joinable()) Finish(nullptr);
}

void PieceWriter::Run() {
  thread_.Lock();
  for (;;) {
    WaitUntil([this] { return done_ < handed_ || closing_; });
    if (done_ == handed_) break;
    const Piece piece = queue_[done_ % kQueue];
    thread_.Unlock();
    uint64_t stored = 0;
    const bool ok = WriteFile(file_, piece.bytes, piece.size, &stored);
    // The system's error is this thread's own; it is carried to the caller's thread in Finish.
    const uint32_t error = ok ? 0 : GetLastError();
    thread_.Lock();
    stored_ += stored;
    if (!ok) {
      failed_ = true;
      error_ = error;
      // What was handed over after the failed piece is dropped: the file ends where the write failed.
      done_ = handed_;
      thread_.NotifyAll();
      break;
    }
    ++done_;
    thread_.NotifyAll();
  }
  thread_.Unlock();
}

bool PieceWriter::Hand(const unsigned char* bytes, size_t size) {
  thread_.Lock();
  WaitUntil([this] { return handed_ - done_ < kQueue || failed_; });
  const bool ok = !failed_;
  if (ok) {
    queue_[handed_ % kQueue] = Piece{bytes, size};
    ++handed_;
    thread_.NotifyAll();
  }
  thread_.Unlock();
  return ok;
}

bool PieceWriter::Wait(size_t pending) {
  thread_.Lock();
  WaitUntil([&] { return handed_ - done_ <= pending || failed_; });
  const bool ok = !failed_;
  thread_.Unlock();
  return ok;
}

bool PieceWriter::Finish(uint64_t* written) {
  thread_.Lock();
  closing_ = true;
  thread_.NotifyAll();
  thread_.Unlock();
  thread_.Join();
  if (written) *written = stored_;
  if (failed_) SetLastError(error_);
  return !failed_;
}
