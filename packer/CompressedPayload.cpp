#include "packer/CompressedPayload.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>

#include "tools/PayloadStreams.h"

std::string Lzma2Compress(const unsigned char* data, size_t size, uint32_t dictionary) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("the LZMA2 preset is missing");
  options.dict_size = dictionary;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // LZMA2 stores what does not shrink in chunks of its own, a few bytes over the input at most.
  std::string out(size + size / 16 + 4096, '\0');
  size_t used = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, data, size, reinterpret_cast<uint8_t*>(out.data()), &used, out.size()) !=
      LZMA_OK)
    throw std::runtime_error("LZMA2 compression failed");
  out.resize(used);
  return out;
}

CompressedPayload CompressedPayload::Make(const std::vector<Item>& items, const WithBytes& withBytes, unsigned threads) {
  // A job is one stream: a large item alone, or small items one after the other in list order.
  struct Job {
    std::vector<size_t> members;
    uint64_t size = 0;
    bool alone = false;
    std::string compressed;
    bool shrank = false;
  };
  std::vector<Job> jobs;
  Job group;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].size == 0) continue;  // nothing to gain
    if (items[i].size >= StreamTarget) {
      jobs.push_back(Job{{i}, items[i].size, true, {}, false});
      continue;
    }
    group.members.push_back(i);
    group.size += items[i].size;
    if (group.size >= StreamTarget) jobs.push_back(std::move(group)), group = Job{};
  }
  if (!group.members.empty()) jobs.push_back(std::move(group));

  // An item alone whose bytes equal an earlier one's takes that one's stream, so that identical
  // resources stay identical and the installer stores them once.
  std::vector<size_t> sameAs(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    sameAs[j] = j;
    for (size_t e = 0; jobs[j].alone && e < j && sameAs[j] == j; ++e) {
      if (!jobs[e].alone || sameAs[e] != e || jobs[e].size != jobs[j].size) continue;
      bool same = false;
      withBytes(jobs[j].members[0], [&](const unsigned char* p) {
        withBytes(jobs[e].members[0], [&](const unsigned char* q) { same = memcmp(p, q, size_t(jobs[j].size)) == 0; });
      });
      if (same) sameAs[j] = e;
    }
  }

  const auto run = [&](Job& job) {
    if (job.alone) {
      withBytes(job.members[0], [&](const unsigned char* p) {
        // A large item whose first mebibyte does not shrink (a compressed archive, a picture) is
        // taken for one that will not, so that it costs no more than that mebibyte to pack.
        constexpr size_t kSample = 1 << 20;
        if (Lzma2Compress(p, kSample, Dictionary).size() >= kSample - kSample / 100) return;
        job.compressed = Lzma2Compress(p, size_t(job.size), Dictionary);
        job.shrank = job.compressed.size() < job.size;
      });
      return;
    }
    std::string text;
    text.reserve(size_t(job.size));
    for (size_t i : job.members)
      withBytes(i, [&](const unsigned char* p) { text.append(reinterpret_cast<const char*>(p), size_t(items[i].size)); });
    job.compressed = Lzma2Compress(reinterpret_cast<const unsigned char*>(text.data()), text.size(), Dictionary);
    job.shrank = job.compressed.size() < job.size;
  };
  threads = std::max(1u, threads);
  for (size_t start = 0; start < jobs.size();) {
    std::vector<std::future<void>> running;
    for (; start < jobs.size() && running.size() < threads; ++start)
      if (sameAs[start] == start) running.push_back(std::async(std::launch::async, run, std::ref(jobs[start])));
    for (auto& f : running) f.get();
  }

  CompressedPayload out;
  std::vector<TPayloadStreams::StreamText> streams;
  std::vector<TPayloadStreams::ItemText> listed;
  int shared = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    if (!jobs[sameAs[j]].shrank) continue;  // stays raw
    const std::string& compressed = jobs[sameAs[j]].compressed;
    std::string stream;
    if (job.alone) {
      stream = items[job.members[0]].name;
    } else {
      stream = "PAYLOAD." + std::to_string(++shared);
      for (size_t i : job.members) out.inStreams.push_back(items[i].name);
    }
    out.resources.push_back(Resource{stream, compressed});
    streams.push_back({stream, job.size});
    uint64_t offset = 0;
    for (size_t i : job.members) {
      listed.push_back({items[i].name, stream, offset, items[i].size});
      offset += items[i].size;
    }
  }
  if (!listed.empty()) out.index = TPayloadStreams::ResourceText(Dictionary, std::move(streams), std::move(listed));
  return out;
}
