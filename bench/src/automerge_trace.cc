// Replays an editing trace with our library, one change per transaction, then times save,
// load, and applying every change chunk to an empty document; prints each figure, the saved
// size and the peak resident memory.
//   automerge_trace [--json] [--save-to FILE] TRACE.json.gz
// --save-to writes the saved document to FILE (for automerge_history --load-save).
#include <automerge/automerge.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "measure.h"
#include "trace.h"

namespace {

using bench::peak_rss_mb;
using bench::sha256_hex;
using bench::Timer;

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
  std::string path, save_to;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json = true;
    else if (std::strcmp(argv[i], "--save-to") == 0 && i + 1 < argc)
      save_to = argv[++i];
    else
      path = argv[i];
  }
  if (path.empty()) return fail("usage: automerge_trace [--json] [--save-to FILE] TRACE.json.gz");

  auto trace = bench::read_trace(path);
  if (!trace) return fail(trace.error());

  // Replay: one commit per transaction of the trace.
  Timer timer;
  automerge::Document doc(automerge::ActorId::from_hex(kActor).value());
  auto text = doc.put_object(automerge::ObjId::root(), "text", automerge::ObjType::Text);
  if (!text) return fail("put_object: " + text.error().message);
  if (!trace->start_content.empty()) (void)doc.splice_text(*text, 0, 0, trace->start_content);
  // Time 0 on both sides, so the two saves can be compared byte for byte.
  const automerge::CommitOptions no_time{std::nullopt, 0};
  doc.commit(no_time);
  std::size_t patch = 0;
  for (const std::uint32_t end : trace->txn_ends) {
    for (; patch < end; ++patch) {
      const auto& p = trace->patches[patch];
      if (auto ok = doc.splice_text(*text, p.position, p.deleted, p.inserted); !ok)
        return fail("splice at patch " + std::to_string(patch) + ": " + ok.error().message);
    }
    doc.commit(no_time);
  }
  const Timer::Lap replay = timer.lap();
  const double replay_peak_mb = peak_rss_mb();
  if (doc.text(*text) != trace->end_content)
    return fail("replayed text differs from the trace's end content");

  timer = Timer{};
  const automerge::Bytes saved = doc.save();
  const Timer::Lap save = timer.lap();
  if (!save_to.empty()) {
    std::FILE* out = std::fopen(save_to.c_str(), "wb");
    const bool written = out && std::fwrite(saved.data(), 1, saved.size(), out) == saved.size();
    if (out) std::fclose(out);
    if (!written) return fail("cannot write " + save_to);
  }

  timer = Timer{};
  auto loaded = automerge::Document::load(saved);
  const Timer::Lap load = timer.lap();
  if (!loaded) return fail("load: " + loaded.error().message);
  if (loaded->text(*text) != trace->end_content) return fail("loaded text differs");

  const auto chunks = doc.change_chunks_since({});
  std::size_t chunk_bytes = 0;
  for (const auto& c : chunks) chunk_bytes += c.size();
  timer = Timer{};
  automerge::Document applied;
  auto ok = applied.apply_changes(std::span<const automerge::Bytes>(chunks));
  const Timer::Lap apply = timer.lap();
  if (!ok) return fail("apply_changes: " + ok.error().message);
  if (applied.text(*text) != trace->end_content) return fail("text from change chunks differs");

  const std::string name = trace_name(path);
  const std::string digest = sha256_hex(saved);
  if (json) {
    std::printf(
        "{\"impl\":\"ours\",\"trace\":\"%s\",\"changes\":%zu,"
        "\"replay_ms\":%.1f,\"replay_cpu_ms\":%.1f,\"save_ms\":%.1f,\"save_cpu_ms\":%.1f,"
        "\"saved_bytes\":%zu,\"save_sha256\":\"%s\",\"load_ms\":%.1f,\"load_cpu_ms\":%.1f,"
        "\"chunks\":%zu,\"chunk_bytes\":%zu,\"apply_ms\":%.1f,\"apply_cpu_ms\":%.1f,"
        "\"replay_peak_rss_mb\":%.1f,\"peak_rss_mb\":%.1f}\n",
        name.c_str(), doc.changes().size(), replay.wall_ms, replay.cpu_ms, save.wall_ms,
        save.cpu_ms, saved.size(), digest.c_str(), load.wall_ms, load.cpu_ms, chunks.size(),
        chunk_bytes, apply.wall_ms, apply.cpu_ms, replay_peak_mb, peak_rss_mb());
  } else {
    std::printf("%s (ours; wall / cpu)\n", name.c_str());
    std::printf("  replay, one change per transaction: %.1f / %.1f ms (%zu changes)\n",
                replay.wall_ms, replay.cpu_ms, doc.changes().size());
    std::printf("  save: %.1f / %.1f ms, %zu bytes (sha256 %s)\n", save.wall_ms, save.cpu_ms,
                saved.size(), digest.c_str());
    std::printf("  load: %.1f / %.1f ms\n", load.wall_ms, load.cpu_ms);
    std::printf("  apply %zu change chunks (%zu bytes) to an empty document: %.1f / %.1f ms\n",
                chunks.size(), chunk_bytes, apply.wall_ms, apply.cpu_ms);
    std::printf("  peak resident memory: %.1f MB after replay, %.1f MB overall\n", replay_peak_mb,
                peak_rss_mb());
  }
  return 0;
}
