#pragma once
// The packer's side of compressed payload items (--compress): which items go into the solid
// LZMA2 stream, which contents that several items share get a small stream of their own, which
// items stay raw, and the index the installer reads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A raw LZMA2 stream (no container) of the bytes, with this dictionary size and preset, behind the
// x86 branch filter when x86 is true.
std::string Lzma2Compress(const unsigned char* data, size_t size, uint32_t dictionary, bool x86 = false, uint32_t preset = 6);

struct CompressedPayload {
  // The solid stream's dictionary: the largest a reader accepts. Executables of a payload often
  // share code farther apart than 8 MiB (a 100 MiB payload of program files came out 1.25 times
  // larger with 8 MiB than with 32 MiB).
  static constexpr uint32_t Dictionary = 32u << 20;
  // A shared content's stream: small, since it is one file, and so that its decoder fits beside
  // the solid stream's within the reader's bound.
  static constexpr uint32_t SharedDictionary = 8u << 20;
  // A solid stream ends once it holds this much, so that a large payload is packed on several
  // threads and no resource grows past what an executable can hold.
  static constexpr uint64_t StreamLimit = 256u << 20;

  struct Item {
    std::string name;  // upper case
    uint64_t size = 0;
  };
  // Gives an item's bytes to use for the time of the call; called from several threads at once.
  using WithBytes = std::function<void(size_t item, const std::function<void(const unsigned char*)>& use)>;

  // Resources to store: the streams ("PAYLOAD.<n>").
  struct Resource {
    std::string name;
    std::string bytes;
  };
  std::vector<Resource> resources;
  // Items whose raw bytes are no longer stored: they lie in a stream.
  std::vector<std::string> inStreams;
  // The index resource's text; empty when no item shrank.
  std::string index;

  // Compresses the items, given in list order (each name once), on up to `threads` threads.
  static CompressedPayload Make(const std::vector<Item>& items, const WithBytes& withBytes, unsigned threads);
};
