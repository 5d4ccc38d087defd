// Compressed payloads: what the packer stores with --compress, installs of raw, compressed and
// mixed payloads byte for byte, and damaged compressed items failing their own entry.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tools/MyTools.h"
#include "tools/PayloadDigests.h"
#include "tools/PayloadStreams.h"

using namespace testing_support;

namespace {

// Text that compresses as program documentation does: words of a small vocabulary in an order
// that never quite repeats.
std::string Text(size_t size, uint64_t seed) {
  static const char* const words[] = {"install", "the ", "file", "folder", "program", "registry", "value", "\r\n",
                                      "shortcut", "desktop", "language", "module", "version", "1.0.85", "of ", "a "};
  std::string out;
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 7;
  while (out.size() < size) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    out += words[x % 16];
    out += ' ';
  }
  out.resize(size);
  return out;
}

// Bytes that no compressor shrinks, different for each seed.
std::string Noise(size_t size, uint64_t seed) {
  std::string out(size, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = char(x >> 32);
  }
  return out;
}

std::string HostPathOf(const std::string& entry) {
  std::string path = entry;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

class PayloadStreamsTest : public EnvironmentTest {
 protected:
  // In list order: items that go into the solid stream (one of several pieces, one of random bytes
  // that the stream still carries), a small and a large item each with a copy later (a stream of
  // its own for each content, stored once), an empty one, a large one of random bytes (stays raw),
  // and the list itself.
  const std::vector<std::pair<std::string, std::string>> files_ = {
      {"readme.txt", Text(10000, 1)},          {"Docs\\manual.txt", Text(700 << 10, 2)},
      {"empty.dat", ""},                       {"noise.bin", Noise(300 << 10, 5)},
      {"big.txt", Text((9 << 20) + 3, 3)},     {"random.bin", Noise((8 << 20) + 5, 6)},
      {"copy of readme.txt", Text(10000, 1)},  {"Docs\\big copy.txt", Text((9 << 20) + 3, 3)},
      {"last.txt", Text(5000, 4)}};

  std::string List() const {
    std::string list;
    for (const auto& [entry, bytes] : files_) list += entry + "\r\n";
    return list + "file.lst\r\n1.0\r\n";
  }
  std::string WriteFiles(const std::string& name) const {
    std::map<std::string, std::string> files(files_.begin(), files_.end());
    return WritePayload(scratch_.Path() + "/" + name, files, List());
  }
  // The RT_RCDATA items of the program's module.
  std::map<std::string, std::string> Items() const {
    std::map<std::string, std::string> items;
    for (const ResourceItem& item : module_->Items())
      if (item.Type == RT_RCDATA) items[std::string(item.Name)] = std::string(reinterpret_cast<const char*>(item.Memory), item.Size);
    return items;
  }
  // Packs these payload resources as they stand (the list, the digests, the index, the streams, the
  // raw items) into the program's module, as a hand-made or damaged installer would carry them.
  void UseItems(const std::map<std::string, std::string>& items) {
    const std::string folder = scratch_.Path() + "/made" + std::to_string(++made_);
    WritePayload(folder, {}, items.at("FILE_LST"));
    std::vector<std::string> args = {"--unchecked"};
    for (const auto& [name, bytes] : items) {
      if (name == "FILE_LST" || name.rfind("TFORM", 0) == 0) continue;
      const std::string file = folder + "-" + name;
      WriteHostFile(file, bytes);
      args.push_back("--res");
      args.push_back(name + "=" + file);
    }
    ASSERT_EQ(UseModuleFrom(folder, args), 0);
  }
  // Installs into a fresh folder; the count of entries written whole, in list order, before the
  // first that is not (all of them when every file is right), and that nothing after it was made.
  size_t InstallAndCountWhole(bool* installed) {
    const std::string folder = "C:\\T" + std::to_string(++target_);
    EXPECT_TRUE(ForceDirectories(folder));
    TGauge gauge;
    *installed = InstallFiles(folder, gauge);
    const std::string host = Host("drive_c/T" + std::to_string(target_) + "/");
    size_t whole = 0;
    while (whole < files_.size() && ReadHostFile(host + HostPathOf(files_[whole].first)) == files_[whole].second) ++whole;
    for (size_t later = whole + 1; later < files_.size(); ++later) {
      struct stat info;
      EXPECT_NE(stat((host + HostPathOf(files_[later].first)).c_str(), &info), 0) << files_[later].first << " was written";
    }
    // The gauge counts the list's own entry too, written last.
    EXPECT_EQ(size_t(gauge.Progress()), whole + (whole == files_.size() ? 1 : 0));
    return whole;
  }
  int made_ = 0, target_ = 0;
};

TEST_F(PayloadStreamsTest, RawCompressedAndMixedPayloadsInstallByteForByte) {
  const std::string payload = WriteFiles("payload");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {{"raw", {}}, {"compressed", {"--compress"}}, {"compressed, unchecked", {"--compress", "--unchecked"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(UseModuleFrom(payload, c.args), 0);
    const auto items = Items();
    if (c.args.empty()) {
      // Without the option the payload is stored as before: every item raw, nothing more.
      EXPECT_EQ(items.count(TPayloadStreams::ResourceName), 0u);
      EXPECT_EQ(items.count("PAYLOAD.1"), 0u);
      EXPECT_EQ(items.at("BIG_TXT"), files_[4].second);
    } else {
      const TPayloadStreams streams(module_.get());
      ASSERT_TRUE(streams.Present());
      // The items whose bytes occur once share the solid stream in list order; each content that
      // two items share is a stream of its own, stored once for both; random bytes and the list
      // stay raw.
      for (const char* name : {"README_TXT", "DOCS_MANUAL_TXT", "NOISE_BIN", "BIG_TXT", "COPY_OF_README_TXT",
                               "DOCS_BIG_COPY_TXT", "LAST_TXT"}) {
        EXPECT_EQ(items.count(name), 0u) << name;
        ASSERT_NE(streams.Find(name), nullptr) << name;
      }
      for (const char* name : {"DOCS_MANUAL_TXT", "NOISE_BIN", "LAST_TXT"})
        EXPECT_EQ(streams.Find(name)->In->Name, "PAYLOAD.1") << name;
      EXPECT_EQ(streams.Find("noise_bin")->Offset, 700u << 10);
      EXPECT_EQ(streams.Find("LAST_TXT")->Offset, (700u << 10) + (300u << 10));
      for (const auto& [first, copy] : {std::pair{"README_TXT", "COPY_OF_README_TXT"}, {"BIG_TXT", "DOCS_BIG_COPY_TXT"}}) {
        EXPECT_NE(streams.Find(first)->In->Name, "PAYLOAD.1") << first;
        EXPECT_EQ(streams.Find(first)->In, streams.Find(copy)->In) << first;
        EXPECT_EQ(streams.Find(copy)->Offset, 0u) << copy;
        EXPECT_LE(streams.Find(first)->In->Dictionary, 8u << 20) << first;
      }
      EXPECT_EQ(streams.Find("BIG_TXT")->In->Name, "PAYLOAD.3");
      EXPECT_LT(items.at("PAYLOAD.3").size(), files_[4].second.size() / 2);
      EXPECT_FALSE(streams.Find("BIG_TXT")->In->X86);
      EXPECT_EQ(streams.Find("RANDOM_BIN"), nullptr);
      EXPECT_EQ(items.at("RANDOM_BIN"), files_[5].second);
      EXPECT_EQ(streams.Find("EMPTY_DAT"), nullptr);
      EXPECT_EQ(streams.Find("FILE_LST"), nullptr);
      EXPECT_EQ(items.count(TPayloadDigests::ResourceName), c.args.size() == 1 ? 1u : 0u);
    }
    bool installed = false;
    EXPECT_EQ(InstallAndCountWhole(&installed), files_.size());
    EXPECT_TRUE(installed);
    // One item at a time, out of order, each with a decoder of its own.
    ASSERT_TRUE(ForceDirectories("C:\\One"));
    EXPECT_TRUE(ExtractResFile(module_.get(), "C:\\One\\", "LAST_TXT", "last.txt"));
    EXPECT_EQ(ReadHostFile(Host("drive_c/One/last.txt")), files_[8].second);
  }
}

// Machine code (a PE image here) goes behind the x86 branch filter, which turns its calls' relative
// targets into absolute ones; the install gives back the bytes as they were.
TEST_F(PayloadStreamsTest, MachineCodeGoesBehindTheBranchFilterAndInstallsByteForByte) {
  std::string code = "MZ";
  uint64_t x = 5;
  while (code.size() < (600 << 10)) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // A few instructions, then a call of one of 64 routines by its distance from the next byte.
    code += "\x55\x8b\xec\x83\xec";
    code += char(x & 0x3c);
    const uint32_t target = 0x1000 + uint32_t((x >> 8) % 64) * 0x40, next = uint32_t(code.size() + 5);
    const uint32_t distance = target - next;
    code += '\xe8';
    for (int b = 0; b < 4; ++b) code += char(distance >> (8 * b));
  }
  const std::map<std::string, std::string> files = {{"tool.exe", code}, {"notes.txt", Text(20000, 9)}};
  ASSERT_EQ(UseModuleFrom(WritePayload(scratch_.Path() + "/code", files, "tool.exe\r\nnotes.txt\r\n1.0\r\n"), {"--compress"}), 0);
  const TPayloadStreams streams(module_.get());
  ASSERT_NE(streams.Find("TOOL_EXE"), nullptr);
  EXPECT_TRUE(streams.Find("TOOL_EXE")->In->X86);
  EXPECT_EQ(streams.Find("NOTES_TXT")->In, streams.Find("TOOL_EXE")->In);
  ASSERT_TRUE(ForceDirectories("C:\\X"));
  TGauge gauge;
  EXPECT_TRUE(InstallFiles("C:\\X", gauge));
  EXPECT_TRUE(ReadHostFile(Host("drive_c/X/tool.exe")) == code);
  EXPECT_TRUE(ReadHostFile(Host("drive_c/X/notes.txt")) == files.at("notes.txt"));
}

TEST_F(PayloadStreamsTest, WhatDoesNotShrinkStaysRawAndAnInstallerOfItReadsAsBefore) {
  const std::string random = Noise(3 << 20, 1);
  ASSERT_EQ(UseModuleFrom(WritePayload(scratch_.Path() + "/random", {{"a.bin", random}, {"b.bin", Noise(1000, 2)}},
                                       "a.bin\r\nb.bin\r\n1.0\r\n"),
                          {"--compress"}),
            0);
  const auto items = Items();
  EXPECT_EQ(items.count(TPayloadStreams::ResourceName), 0u);
  EXPECT_EQ(items.at("A_BIN"), random);
  ASSERT_TRUE(ForceDirectories("C:\\R"));
  TGauge gauge;
  EXPECT_TRUE(InstallFiles("C:\\R", gauge));
  EXPECT_TRUE(ReadHostFile(Host("drive_c/R/a.bin")) == random);
}

TEST_F(PayloadStreamsTest, RepackingACompressedInstallerReplacesItsPayloadWhole) {
  ASSERT_EQ(UseModuleFrom(WriteFiles("payload"), {"--compress"}), 0);
  const std::string first = module_->HostPath();
  const std::string out = scratch_.Path() + "/again.exe";
  ASSERT_EQ(RunPacker({"--base", first, "--payload", WritePayload(scratch_.Path() + "/small", {{"x.txt", "x"}}, "x.txt\r\n1.0\r\n"),
                       "--out", out}),
            0);
  auto again = ResourceTable::Open(out);
  for (const ResourceItem& item : again->Items())
    EXPECT_TRUE(item.Name.rfind("PAYLOAD.", 0) != 0 || item.Name == TPayloadDigests::ResourceName) << item.Name;
}

// Each damage fails the entry where it shows: the entries before it are written whole, the
// failing one is not, nothing after it is made, and the install fails; never a crash, a hang or a
// success. With the digests the decoded bytes are checked too; without them the decoder alone
// must tell a stream that is cut, too long or of another size than the index says.
TEST_F(PayloadStreamsTest, ADamagedCompressedItemFailsItsOwnEntry) {
  ASSERT_EQ(UseModuleFrom(WriteFiles("payload"), {"--compress"}), 0);
  const std::map<std::string, std::string> good = Items();
  // The good index as the packer wrote it, kept apart from the module, which each case replaces.
  std::vector<TPayloadStreams::StreamText> goodStreams;
  std::vector<TPayloadStreams::ItemText> goodItems;
  {
    const TPayloadStreams streams(module_.get());
    for (const TPayloadStreams::Item& item : streams.Items()) {
      goodItems.push_back({std::string(item.Name), std::string(item.In->Name), item.Offset, item.Size});
      if (std::none_of(goodStreams.begin(), goodStreams.end(), [&](const auto& e) { return e.Name == item.In->Name; }))
        goodStreams.push_back({std::string(item.In->Name), item.In->Size, item.In->Dictionary, item.In->X86});
    }
    ASSERT_EQ(TPayloadStreams::ResourceText(goodStreams, goodItems), good.at(TPayloadStreams::ResourceName));
  }
  // The index made again with one change.
  const auto index = [&](const std::function<void(std::vector<TPayloadStreams::StreamText>&,
                                                  std::vector<TPayloadStreams::ItemText>&)>& change) {
    auto s = goodStreams;
    auto i = goodItems;
    change(s, i);
    return TPayloadStreams::ResourceText(s, i);
  };
  const auto sizeOf = [&](const char* name, int64_t by) {
    return index([=](auto&, auto& items) {
      for (auto& item : items)
        if (item.Name == name) item.Size = uint64_t(int64_t(item.Size) + by);
    });
  };
  using Items = std::map<std::string, std::string>;
  struct Damage {
    const char* what;
    std::function<void(Items&)> make;
    std::vector<size_t> fails;  // the entry that fails, or those where it may show
    bool decoderAlone;      // also caught with no digests
  } damages[] = {
      {"a flipped byte in the solid stream's first item", [](Items& m) { m["PAYLOAD.1"][40] ^= 0x10; }, {1}, false},
      {"the solid stream cut in the middle", [](Items& m) { m["PAYLOAD.1"].resize(m["PAYLOAD.1"].size() / 2); }, {1, 3}, true},
      {"the solid stream without its end mark", [](Items& m) { m["PAYLOAD.1"].pop_back(); }, {8}, true},
      {"bytes after the solid stream's end", [](Items& m) { m["PAYLOAD.1"] += '\0'; }, {8}, true},
      {"the solid stream empty", [](Items& m) { m["PAYLOAD.1"].clear(); }, {1}, true},
      {"the solid stream missing", [](Items& m) { m.erase("PAYLOAD.1"); }, {1}, true},
      {"a flipped byte in a shared content's stream", [](Items& m) { m["PAYLOAD.3"][m["PAYLOAD.3"].size() / 2] ^= 1; }, {4}, false},
      {"a shared content's stream cut", [](Items& m) { m["PAYLOAD.3"].resize(1000); }, {4}, true},
      {"a small shared content's stream without its end mark", [](Items& m) { m["PAYLOAD.2"].pop_back(); }, {0}, true},
      {"a small shared content's stream missing", [](Items& m) { m.erase("PAYLOAD.2"); }, {0}, true},
      {"an item one byte longer than stored", [&](Items& m) { m[TPayloadStreams::ResourceName] = sizeOf("NOISE_BIN", 1); }, {3}, false},
      {"an item one byte shorter than stored", [&](Items& m) { m[TPayloadStreams::ResourceName] = sizeOf("NOISE_BIN", -1); }, {3}, false},
      {"the last item one byte shorter, so the stream holds more than its items",
       [&](Items& m) { m[TPayloadStreams::ResourceName] = sizeOf("LAST_TXT", -1); }, {0}, true},
      {"a stream's item longer than the stream",
       [&](Items& m) {
         m[TPayloadStreams::ResourceName] = index([](auto& s, auto& items) {
           for (auto& e : s) e.Size += e.Name == "PAYLOAD.1" ? 1 : 0;
           for (auto& item : items) item.Size += item.Name == "LAST_TXT" ? 1 : 0;
         });
       },
       {8}, true},
      {"a dictionary smaller than the streams need",
       [&](Items& m) {
         m[TPayloadStreams::ResourceName] = index([](auto& s, auto&) {
           for (auto& e : s) e.Dictionary = 4096;
         });
       },
       {0, 1, 3, 4}, true},
      {"the branch filter told for a stream without it",
       [&](Items& m) {
         m[TPayloadStreams::ResourceName] = index([](auto& s, auto&) {
           for (auto& e : s) e.X86 = e.X86 || e.Name == "PAYLOAD.1";
         });
       },
       {1, 3}, false},
      {"a flipped byte in the index", [](Items& m) { m[TPayloadStreams::ResourceName][20] ^= 1; }, {0}, true},
      {"no index", [](Items& m) { m.erase(TPayloadStreams::ResourceName); }, {0}, true},
  };
  for (const bool digests : {true, false}) {
    for (const Damage& d : damages) {
      if (!digests && !d.decoderAlone) continue;
      SCOPED_TRACE(std::string(d.what) + (digests ? ", with digests" : ", without digests"));
      Items items = good;
      if (!digests) items.erase(TPayloadDigests::ResourceName);
      d.make(items);
      UseItems(items);
      bool installed = true;
      const size_t whole = InstallAndCountWhole(&installed);
      EXPECT_NE(std::find(d.fails.begin(), d.fails.end(), whole), d.fails.end()) << "failed at entry " << whole;
      EXPECT_FALSE(installed);
    }
  }
  // The good resources packed the same way install whole, so each failure above is the damage's.
  for (const bool digests : {true, false}) {
    Items items = good;
    if (!digests) items.erase(TPayloadDigests::ResourceName);
    UseItems(items);
    bool installed = false;
    EXPECT_EQ(InstallAndCountWhole(&installed), files_.size());
    EXPECT_TRUE(installed);
  }
}
