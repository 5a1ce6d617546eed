// Replays an editing trace with our library, one change per transaction, then times save,
// load, and applying every change chunk to an empty document; prints each figure, the saved
// size and the peak resident memory.
//   automerge_trace [--json] TRACE.json.gz
#include <automerge/automerge.h>
#include <openssl/sha.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "trace.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

std::string sha256_hex(const automerge::Bytes& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  std::string out;
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

std::string trace_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "automerge_trace: %s\n", message.c_str());
  return 1;
}

// Both benchmark sides use this actor so their saves can be compared byte for byte.
constexpr const char* kActor = "0123456789abcdef0123456789abcdef";

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json = true;
    else
      path = argv[i];
  }
  if (path.empty()) return fail("usage: automerge_trace [--json] TRACE.json.gz");

  auto trace = bench::read_trace(path);
  if (!trace) return fail(trace.error());

  // Replay: one commit per transaction of the trace.
  auto start = Clock::now();
  automerge::Document doc(automerge::ActorId::from_hex(kActor).value());
  auto text = doc.put_object(automerge::ObjId::root(), "text", automerge::ObjType::Text);
  if (!text) return fail("put_object: " + text.error().message);
  if (!trace->start_content.empty()) (void)doc.splice_text(*text, 0, 0, trace->start_content);
  doc.commit();
  std::size_t patch = 0;
  for (const std::uint32_t end : trace->txn_ends) {
    for (; patch < end; ++patch) {
      const auto& p = trace->patches[patch];
      if (auto ok = doc.splice_text(*text, p.position, p.deleted, p.inserted); !ok)
        return fail("splice at patch " + std::to_string(patch) + ": " + ok.error().message);
    }
    doc.commit();
  }
  const double replay_ms = ms_since(start);
  const double replay_peak_mb = peak_rss_mb();
  if (doc.text(*text) != trace->end_content)
    return fail("replayed text differs from the trace's end content");

  start = Clock::now();
  const automerge::Bytes saved = doc.save();
  const double save_ms = ms_since(start);

  start = Clock::now();
  auto loaded = automerge::Document::load(saved);
  const double load_ms = ms_since(start);
  if (!loaded) return fail("load: " + loaded.error().message);
  if (loaded->text(*text) != trace->end_content) return fail("loaded text differs");

  const auto chunks = doc.change_chunks_since({});
  std::size_t chunk_bytes = 0;
  for (const auto& c : chunks) chunk_bytes += c.size();
  start = Clock::now();
  automerge::Document applied;
  auto ok = applied.apply_changes(std::span<const automerge::Bytes>(chunks));
  const double apply_ms = ms_since(start);
  if (!ok) return fail("apply_changes: " + ok.error().message);
  if (applied.text(*text) != trace->end_content) return fail("text from change chunks differs");

  const std::string name = trace_name(path);
  const std::string digest = sha256_hex(saved);
  if (json) {
    std::printf(
        "{\"impl\":\"ours\",\"trace\":\"%s\",\"changes\":%zu,\"replay_ms\":%.1f,\"save_ms\":%.1f,"
        "\"saved_bytes\":%zu,\"save_sha256\":\"%s\",\"load_ms\":%.1f,\"chunks\":%zu,\"chunk_"
        "bytes\":%zu,"
        "\"apply_ms\":%.1f,\"replay_peak_rss_mb\":%.1f,\"peak_rss_mb\":%.1f}\n",
        name.c_str(), doc.changes().size(), replay_ms, save_ms, saved.size(), digest.c_str(),
        load_ms, chunks.size(), chunk_bytes, apply_ms, replay_peak_mb, peak_rss_mb());
  } else {
    std::printf("%s (ours)\n", name.c_str());
    std::printf("  replay, one change per transaction: %.1f ms (%zu changes)\n", replay_ms,
                doc.changes().size());
    std::printf("  save: %.1f ms, %zu bytes (sha256 %s)\n", save_ms, saved.size(), digest.c_str());
    std::printf("  load: %.1f ms\n", load_ms);
    std::printf("  apply %zu change chunks (%zu bytes) to an empty document: %.1f ms\n",
                chunks.size(), chunk_bytes, apply_ms);
    std::printf("  peak resident memory: %.1f MB after replay, %.1f MB overall\n", replay_peak_mb,
                peak_rss_mb());
  }
  return 0;
}
