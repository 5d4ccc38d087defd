#pragma once
// The packer's side of compressed payload items (--compress): which items go into shared LZMA2
// streams, which into a stream of their own, which stay raw, and the index the installer reads.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A raw LZMA2 stream (no container) of the bytes, with this dictionary size.
std::string Lzma2Compress(const unsigned char* data, size_t size, uint32_t dictionary);

struct CompressedPayload {
  // The decoder keeps one dictionary of this size: small beside the 64 MiB an install may take.
  static constexpr uint32_t Dictionary = 8u << 20;
  // Small items share a stream until it holds this much; an item of this size or more has its own.
  static constexpr uint64_t StreamTarget = 8u << 20;

  struct Item {
    std::string name;  // upper case
    uint64_t size = 0;
  };
  // Gives an item's bytes to use for the time of the call.
  using WithBytes = std::function<void(size_t item, const std::function<void(const unsigned char*)>& use)>;

  // Resources to store: the shared streams ("PAYLOAD.<n>") and items compressed on their own
  // (under the item's name, in place of its raw bytes).
  struct Resource {
    std::string name;
    std::string bytes;
  };
  std::vector<Resource> resources;
  // Items whose raw bytes are no longer stored: they lie in a shared stream.
  std::vector<std::string> inStreams;
  // The index resource's text; empty when no item shrank.
  std::string index;

  // Compresses the items, given in list order (each name once), on up to `threads` threads.
  static CompressedPayload Make(const std::vector<Item>& items, const WithBytes& withBytes, unsigned threads);
};
