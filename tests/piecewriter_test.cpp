// Writing an item in pieces while the next piece is read and checked on the caller's thread: every
// byte written was checked first, in order, and whatever stops the copy (a refused piece, a piece
// that cannot be read) leaves the file holding exactly the pieces before it, with none written
// after the call has returned.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/PieceWriter.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class PieceWriterTest : public EnvironmentTest {
 protected:
  const std::string folder_ = "C:\\PieceWriterTest";
  const std::string path_ = folder_ + "\\piece.bin";
  void SetUp() override {
    EnvironmentTest::SetUp();
    ASSERT_TRUE(ForceDirectories(folder_));
  }
  void TearDown() override {
    DeleteFileA(path_);
    EnvironmentTest::TearDown();
  }
  std::string Written() {
    std::string contents;
    EXPECT_TRUE(ReadFileToString(path_, contents));
    return contents;
  }
};

}  // namespace

TEST_F(PieceWriterTest, EveryByteWrittenWasCheckedFirstAndAStopLeavesExactlyThePiecesBeforeIt) {
  constexpr size_t kPiece = 64 << 10;
  const std::string item = Pattern(5 * kPiece + 1000);  // six pieces, the last one short
  constexpr size_t kPieces = 6;
  enum Stop { Refused, Unreadable };
  for (const Stop stop : {Refused, Unreadable}) {
    for (const size_t slots : {size_t(1), size_t(2), size_t(4)}) {
      for (size_t at = 0; at <= kPieces; ++at) {  // the piece that stops the copy; kPieces: none
        SCOPED_TRACE(std::string(stop == Refused ? "refused" : "unreadable") + " piece " + std::to_string(at) + ", " +
                     std::to_string(slots) + " buffers");
        // Each buffer is filled afresh for its piece, as a read from a file is: a buffer filled
        // again before its earlier piece was written puts the later bytes into the file.
        std::vector<std::string> ring(slots, std::string(kPiece, '\0'));
        size_t reads = 0, checks = 0;
        std::string seen;
        const auto read = [&](uint64_t offset, size_t size, size_t slot) -> const unsigned char* {
          if (stop == Unreadable && reads++ == at) return nullptr;
          std::copy(item.begin() + std::ptrdiff_t(offset), item.begin() + std::ptrdiff_t(offset + size), ring[slot].begin());
          return reinterpret_cast<const unsigned char*>(ring[slot].data());
        };
        const auto check = [&](const unsigned char* bytes, size_t size) {
          if (stop == Refused && checks++ == at) return false;
          seen.append(reinterpret_cast<const char*>(bytes), size);
          return true;
        };
        FileHandle file = CreateFileA(path_);
        ASSERT_TRUE(file.Valid());
        uint64_t written = 12345;
        const bool ok = PieceWriter::Copy(file, item.size(), kPiece, slots, read, check, &written);
        // The file is closed at once: a write still running after the call would fail or be lost.
        ASSERT_TRUE(CloseHandle(file));
        const std::string inFile = Written();
        EXPECT_EQ(ok, at == kPieces);
        EXPECT_EQ(seen.size(), std::min(at * kPiece, item.size()));
        EXPECT_TRUE(seen == item.substr(0, seen.size())) << "the pieces were checked out of order";
        EXPECT_TRUE(inFile == seen) << "the file holds " << inFile.size() << " bytes, not the " << seen.size() << " checked";
        EXPECT_EQ(written, seen.size());
      }
    }
  }
}

TEST_F(PieceWriterTest, AnItemOfOnePieceOrNoneIsWrittenOnlyWhenChecked) {
  for (const size_t size : {size_t(0), size_t(1), size_t(4096)}) {
    for (const bool accept : {true, false}) {
      SCOPED_TRACE(std::to_string(size) + (accept ? " bytes, accepted" : " bytes, refused"));
      const std::string item = Pattern(size);
      FileHandle file = CreateFileA(path_);
      ASSERT_TRUE(file.Valid());
      uint64_t written = 12345;
      int checks = 0;
      const bool ok = PieceWriter::Copy(
          file, item.size(), 4096, 4,
          [&](uint64_t offset, size_t, size_t) { return reinterpret_cast<const unsigned char*>(item.data()) + offset; },
          [&](const unsigned char*, size_t length) { return ++checks, length == size && accept; }, &written);
      ASSERT_TRUE(CloseHandle(file));
      EXPECT_EQ(ok, accept);
      EXPECT_EQ(checks, 1);
      EXPECT_TRUE(Written() == (accept ? item : std::string()));
      EXPECT_EQ(written, accept ? size : 0u);
    }
  }
}
