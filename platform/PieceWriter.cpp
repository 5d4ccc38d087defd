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

PieceWriter::PieceWriter(FileHandle& file) : file_(file), thread_([this] { Run(); }) {}

PieceWriter::~PieceWriter() {
  if (thread_.joinable()) Finish(nullptr);
}

void PieceWriter::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return done_ < handed_ || closing_; });
    if (done_ == handed_) return;
    const Piece piece = queue_[done_ % kQueue];
    hold.unlock();
    uint64_t stored = 0;
    const bool ok = WriteFile(file_, piece.bytes, piece.size, &stored);
    // The system's error is this thread's own; it is carried to the caller's thread in Finish.
    const uint32_t error = ok ? 0 : GetLastError();
    hold.lock();
    stored_ += stored;
    if (!ok) {
      failed_ = true;
      error_ = error;
      // What was handed over after the failed piece is dropped: the file ends where the write failed.
      done_ = handed_;
      changed_.notify_all();
      return;
    }
    ++done_;
    changed_.notify_all();
  }
}

bool PieceWriter::Hand(const unsigned char* bytes, size_t size) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return handed_ - done_ < kQueue || failed_; });
  if (failed_) return false;
  queue_[handed_ % kQueue] = Piece{bytes, size};
  ++handed_;
  changed_.notify_all();
  return true;
}

bool PieceWriter::Wait(size_t pending) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return handed_ - done_ <= pending || failed_; });
  return !failed_;
}

bool PieceWriter::Finish(uint64_t* written) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
    changed_.notify_all();
  }
  thread_.join();
  if (written) *written = stored_;
  if (failed_) SetLastError(error_);
  return !failed_;
}
