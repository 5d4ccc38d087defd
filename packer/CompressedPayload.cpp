#include "packer/CompressedPayload.h"

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/PayloadDigests.h"
#include "tools/PayloadStreams.h"

std::string Lzma2Compress(const unsigned char* data, size_t size, uint32_t dictionary, bool x86, uint32_t preset) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, preset)) throw std::runtime_error("the LZMA2 preset is missing");
  options.dict_size = dictionary;
  const lzma_filter plain[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  const lzma_filter branches[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  // LZMA2 stores what does not shrink in chunks of its own, a few bytes over the input at most.
  std::string out(size + size / 16 + 4096, '\0');
  size_t used = 0;
  if (lzma_raw_buffer_encode(x86 ? branches : plain, nullptr, data, size, reinterpret_cast<uint8_t*>(out.data()), &used,
                             out.size()) != LZMA_OK)
    throw std::runtime_error("LZMA2 compression failed");
  out.resize(used);
  return out;
}

namespace {

// Runs work(0) .. work(count - 1) on up to `threads` threads, the lower numbers first.
template <class Work>
void InParallel(size_t count, unsigned threads, const Work& work) {
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t k; (k = next++) < count;) work(k);
  };
  std::vector<std::thread> helpers;
  std::exception_ptr failure;
  std::mutex lock;
  const auto guarded = [&] {
    try {
      run();
    } catch (...) {
      std::lock_guard<std::mutex> hold(lock);
      failure = std::current_exception();
      next = count;
    }
  };
  for (unsigned t = 1; t < std::max(1u, threads) && t < count; ++t) helpers.emplace_back(guarded);
  guarded();
  for (auto& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

CompressedPayload CompressedPayload::Make(const std::vector<Item>& items, const WithBytes& withBytes, unsigned threads) {
  // What each item is: its digest, whether it looks like machine code (a PE or ELF image), and
  // whether it may shrink at all. An item of a mebibyte or more whose first mebibyte does not
  // shrink by 1% (a compressed archive, a picture) is taken for one that will not, and stays raw.
  struct Look {
    uint64_t digest = 0;
    bool code = false, raw = false;
  };
  std::vector<Look> looks(items.size());
  InParallel(items.size(), threads, [&](size_t i) {
    if (items[i].size == 0) {
      looks[i].raw = true;  // nothing to gain
      return;
    }
    withBytes(i, [&](const unsigned char* p) {
      const size_t size = size_t(items[i].size);
      looks[i].digest = TPayloadDigests::DigestOf(p, size);
      looks[i].code = (size >= 64 && p[0] == 'M' && p[1] == 'Z') || (size >= 16 && memcmp(p, "\x7f" "ELF", 4) == 0);
      constexpr size_t kSample = 1 << 20;
      if (size >= kSample) looks[i].raw = Lzma2Compress(p, kSample, 1 << 20, false, 1).size() >= kSample - kSample / 100;
    });
  });

  // Items of identical bytes, in list order of their first: a content that occurs once goes into
  // the solid stream; one that several items share into a stream of its own, decoded again for
  // each of them, so that the solid stream is never decoded twice.
  std::vector<std::vector<size_t>> contents;
  std::map<uint64_t, std::vector<size_t>> byDigest;  // contents of each digest
  for (size_t i = 0; i < items.size(); ++i) {
    if (looks[i].raw) continue;
    size_t found = contents.size();
    for (size_t c : byDigest[looks[i].digest]) {
      const size_t first = contents[c][0];
      if (items[first].size != items[i].size) continue;
      bool same = false;
      withBytes(i, [&](const unsigned char* p) {
        withBytes(first, [&](const unsigned char* q) { same = memcmp(p, q, size_t(items[i].size)) == 0; });
      });
      if (same) {
        found = c;
        break;
      }
    }
    if (found == contents.size()) {
      byDigest[looks[i].digest].push_back(found);
      contents.emplace_back();
    }
    contents[found].push_back(i);
  }

  // A job is one stream: solid (contents that occur once, in list order) or one shared content.
  struct Job {
    std::vector<size_t> members;  // solid: one item per content; shared: every item of the content
    uint64_t size = 0, code = 0;  // decoded bytes, and those of items that look like machine code
    bool shared = false;
    std::string compressed;
    bool shrank = false;
  };
  std::vector<Job> jobs;
  Job solid;
  const auto endSolid = [&] {
    if (!solid.members.empty()) jobs.push_back(std::move(solid));
    solid = Job{};
  };
  for (const std::vector<size_t>& content : contents) {
    const size_t first = content[0];
    const uint64_t size = items[first].size, code = looks[first].code ? size : 0;
    if (content.size() > 1) {
      jobs.push_back(Job{content, size, code, true, {}, false});
      continue;
    }
    if (solid.size > 0 && solid.size + size > StreamLimit) endSolid();
    solid.members.push_back(first);
    solid.size += size;
    solid.code += code;
  }
  endSolid();

  // The branch filter pays on machine code and costs nearly nothing elsewhere; it is used for a
  // stream of which at least an eighth looks like code.
  const auto x86 = [](const Job& job) { return job.code >= job.size / 8; };
  const auto dictionaryOf = [](const Job& job) { return job.shared ? SharedDictionary : Dictionary; };
  // The solid streams are the longest to compress: started first. Each of their encoders takes
  // about eleven times its dictionary, so at most four run at once.
  std::vector<size_t> order(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return jobs[a].size > jobs[b].size; });
  std::atomic<unsigned> large{0};
  std::mutex lock;
  std::condition_variable freed;
  InParallel(order.size(), threads, [&](size_t k) {
    Job& job = jobs[order[k]];
    const bool big = !job.shared;
    if (big) {
      std::unique_lock<std::mutex> hold(lock);
      freed.wait(hold, [&] { return large < 4; });
      ++large;
    }
    struct Release {
      bool big;
      std::atomic<unsigned>& large;
      std::mutex& lock;
      std::condition_variable& freed;
      ~Release() {
        if (!big) return;
        std::lock_guard<std::mutex> hold(lock);
        --large;
        freed.notify_all();
      }
    } release{big, large, lock, freed};
    const uint32_t dictionary = dictionaryOf(job);
    if (job.shared || job.members.size() == 1) {
      withBytes(job.members[0], [&](const unsigned char* p) {
        job.compressed = Lzma2Compress(p, size_t(job.size), dictionary, x86(job));
      });
    } else {
      std::string text;
      text.reserve(size_t(job.size));
      for (size_t i : job.members)
        withBytes(i, [&](const unsigned char* p) { text.append(reinterpret_cast<const char*>(p), size_t(items[i].size)); });
      job.compressed = Lzma2Compress(reinterpret_cast<const unsigned char*>(text.data()), text.size(), dictionary, x86(job));
    }
    job.shrank = job.compressed.size() < job.size;
  });

  CompressedPayload out;
  std::vector<TPayloadStreams::StreamText> streams;
  std::vector<TPayloadStreams::ItemText> listed;
  int number = 0;
  // The solid streams are numbered first, then the shared contents' streams.
  std::stable_partition(jobs.begin(), jobs.end(), [](const Job& job) { return !job.shared; });
  for (const Job& job : jobs) {
    if (!job.shrank) continue;  // its items stay raw
    const std::string stream = "PAYLOAD." + std::to_string(++number);
    out.resources.push_back(Resource{stream, job.compressed});
    streams.push_back({stream, job.size, dictionaryOf(job), x86(job)});
    uint64_t offset = 0;
    for (size_t i : job.members) {
      out.inStreams.push_back(items[i].name);
      listed.push_back({items[i].name, stream, offset, items[i].size});
      if (!job.shared) offset += items[i].size;
    }
  }
  if (!listed.empty()) out.index = TPayloadStreams::ResourceText(std::move(streams), std::move(listed));
  return out;
}
