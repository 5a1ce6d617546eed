// Benchmarks of histories other than a replayed trace, with our library; prints the figures as
// one JSON line (the keys automerge_trace uses) for bench/compare.mjs.
//   automerge_history DIR
//     DIR from bench/make_shapes.mjs (save.bin, changes.bin, text.txt, made by the reference):
//     times loading the save, applying every change chunk to an empty document in one call,
//     and saving that document
//   automerge_history --reverse N
//     N changes of one typed character each, applied to an empty document one call per change,
//     newest first: all but the last wait for their dependencies
//   automerge_history --paste-send MIB FILE, then automerge_history --paste-receive FILE
//     one text insert of MIB MiB in one change: made and committed (its chunks written to
//     FILE), then applied to an empty document; each prints its memory per character
//   automerge_history --map-reads N
//     N records in ten maps keyed by record id, then every record read key by key
//   automerge_history --hot-keys N
//     N rounds of one change each that overwrite one map key, increment one counter and
//     overwrite one list element; then reads of the three, save, load and applying the
//     change chunks: every write and read of a key overwritten N times
//   automerge_history --load-save FILE ROUNDS
//     loads the saved document FILE and saves it again, ROUNDS times, printing each round's
//     figures: a steady process to profile loading and saving alone
#include <automerge/automerge.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measure.h"

namespace {

using automerge::Bytes;
using bench::peak_rss_mb;
using bench::Timer;

int fail(const std::string& message) {
  std::fprintf(stderr, "automerge_history: %s\n", message.c_str());
  return 1;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The text object every benchmark document keeps under the root key "text".
std::string text_of(const automerge::Document& doc) {
  auto text = doc.get(automerge::ObjId::root(), std::string("text"));
  return text && text->is_object ? doc.text(text->obj_id) : std::string();
}

int history(const std::string& dir) {
  std::string save_file, changes_file, expected;
  if (!read_file(dir + "/save.bin", save_file) || !read_file(dir + "/changes.bin", changes_file) ||
      !read_file(dir + "/text.txt", expected))
    return fail(dir + ": save.bin, changes.bin or text.txt missing (see bench/make_shapes.mjs)");

  Timer timer;
  auto loaded = automerge::Document::load(bytes_of(save_file));
  const Timer::Lap load = timer.lap();
  if (!loaded) return fail("load: " + loaded.error().message);
  if (text_of(*loaded) != expected) return fail("loaded text differs from the reference's");

  timer = Timer{};
  automerge::Document applied;
  auto ok = applied.apply_changes(bytes_of(changes_file));
  const Timer::Lap apply = timer.lap();
  if (!ok) return fail("apply_changes: " + ok.error().message);
  if (applied.queued_changes() != 0 || text_of(applied) != expected)
    return fail("text from change chunks differs from the reference's");

  timer = Timer{};
  const Bytes saved = applied.save();
  const Timer::Lap save = timer.lap();

  std::string name = dir.substr(dir.find_last_of('/') + 1);
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"%s\",\"changes\":%zu,\"save_ms\":%.1f,\"save_cpu_ms\":%.1f,"
      "\"saved_bytes\":%zu,\"save_sha256\":\"%s\",\"load_ms\":%.1f,\"load_cpu_ms\":%.1f,"
      "\"chunk_bytes\":%zu,\"apply_ms\":%.1f,\"apply_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
      name.c_str(), applied.changes().size(), save.wall_ms, save.cpu_ms, saved.size(),
      bench::sha256_hex(saved).c_str(), load.wall_ms, load.cpu_ms, changes_file.size(),
      apply.wall_ms, apply.cpu_ms, peak_rss_mb());
  return 0;
}

int reverse(std::size_t n) {
  automerge::Document doc(automerge::ActorId::from_hex("0123456789abcdef0123456789abcdef").value());
  auto text = doc.put_object(automerge::ObjId::root(), "text", automerge::ObjType::Text);
  if (!text) return fail("put_object: " + text.error().message);
  const automerge::CommitOptions no_time{std::nullopt, 0};
  doc.commit(no_time);
  for (std::size_t i = 1; i < n; ++i) {
    (void)doc.splice_text(*text, i - 1, 0, "x");
    doc.commit(no_time);
  }
  const auto chunks = doc.change_chunks_since({});

  Timer timer;
  automerge::Document applied;
  for (std::size_t i = chunks.size(); i-- > 0;) {
    if (auto ok = applied.apply_changes(std::span<const Bytes>(&chunks[i], 1)); !ok)
      return fail("apply_changes: " + ok.error().message);
  }
  const Timer::Lap apply = timer.lap();
  if (applied.queued_changes() != 0 || applied.changes().size() != chunks.size())
    return fail("not every change applied");
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"reverse-%zu\",\"changes\":%zu,\"chunks\":%zu,"
      "\"apply_ms\":%.1f,\"apply_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
      n, chunks.size(), chunks.size(), apply.wall_ms, apply.cpu_ms, peak_rss_mb());
  return 0;
}

// Resident memory now, in MB.
double rss_mb() {
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// One text insert of `mib` MiB of ASCII in one change, committed, its change chunk written to
// `out`. Prints the time and the memory per character of the sending side.
int paste_send(std::size_t mib, const std::string& out) {
  const double base_mb = rss_mb();
  std::string pasted(mib << 20, 'a');
  for (std::size_t i = 0; i < pasted.size(); ++i) pasted[i] = static_cast<char>('a' + i * 7 % 26);
  automerge::Document doc(automerge::ActorId::from_hex("0123456789abcdef0123456789abcdef").value());
  auto text = doc.put_object(automerge::ObjId::root(), "text", automerge::ObjType::Text);
  if (!text) return fail("put_object: " + text.error().message);
  const automerge::CommitOptions no_time{std::nullopt, 0};
  doc.commit(no_time);
  Timer timer;
  if (auto ok = doc.splice_text(*text, 0, 0, pasted); !ok)
    return fail("splice_text: " + ok.error().message);
  doc.commit(no_time);
  const Timer::Lap replay = timer.lap();
  const auto chunks = doc.change_chunks_since({});
  {
    std::ofstream file(out, std::ios::binary);
    for (const auto& c : chunks) file.write(reinterpret_cast<const char*>(c.data()), c.size());
    if (!file) return fail("cannot write " + out);
  }
  const double per_char = (peak_rss_mb() - base_mb) * 1024 * 1024 / pasted.size();
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"paste-%zuMiB-send\",\"changes\":%zu,"
      "\"replay_ms\":%.1f,\"replay_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f,"
      "\"bytes_per_char\":%.0f}\n",
      mib, chunks.size(), replay.wall_ms, replay.cpu_ms, peak_rss_mb(), per_char);
  return 0;
}

// Applies the change chunks of paste_send to an empty document; prints the time and the
// memory per character of the receiving side.
int paste_receive(const std::string& in) {
  std::string chunks;
  if (!read_file(in, chunks)) return fail("cannot read " + in);
  const double base_mb = rss_mb();
  Timer timer;
  automerge::Document doc;
  if (auto ok = doc.apply_changes(bytes_of(chunks)); !ok)
    return fail("apply_changes: " + ok.error().message);
  const Timer::Lap apply = timer.lap();
  const std::size_t chars = text_of(doc).size();
  const double per_char = (peak_rss_mb() - base_mb) * 1024 * 1024 / static_cast<double>(chars);
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"paste-%zuMiB-receive\",\"changes\":%zu,"
      "\"apply_ms\":%.1f,\"apply_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f,"
      "\"bytes_per_char\":%.0f}\n",
      chars >> 20, doc.changes().size(), apply.wall_ms, apply.cpu_ms, peak_rss_mb(), per_char);
  return 0;
}

// Reading a library of `n` records the way a catalogue does: ten maps keyed by record id (long
// ids with a shared prefix), each record read one key at a time from each map.
int map_reads(std::size_t n) {
  automerge::Document doc(automerge::ActorId::from_hex("0123456789abcdef0123456789abcdef").value());
  std::vector<automerge::ObjId> maps;
  for (int m = 0; m < 10; ++m) {
    auto map = doc.put_object(automerge::ObjId::root(), "field" + std::to_string(m),
                              automerge::ObjType::Map);
    if (!map) return fail("put_object: " + map.error().message);
    maps.push_back(*map);
  }
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) {
    char hex[65];
    for (int k = 0; k < 64; ++k) hex[k] = "0123456789abcdef"[(i * 2654435761u >> (k % 28)) % 16];
    hex[64] = 0;
    ids.push_back("records.record:" + std::to_string(i) + hex);
    for (auto& map : maps)
      (void)doc.put(map, ids.back(), std::string("{\"value\":") + std::to_string(i) + "}");
  }
  doc.commit();
  Timer timer;
  std::size_t found = 0;
  for (const auto& id : ids)
    for (auto& map : maps) found += doc.get(map, id).has_value() ? 1 : 0;
  const Timer::Lap read = timer.lap();
  if (found != ids.size() * maps.size()) return fail("a record is missing");
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"map-reads-%zu\",\"changes\":1,\"read_ms\":%.1f,"
      "\"read_cpu_ms\":%.1f,\"reads\":%zu,\"peak_rss_mb\":%.1f}\n",
      n, read.wall_ms, read.cpu_ms, found, peak_rss_mb());
  return 0;
}

// Keys written over and over (a status field, a cursor, a counter): the cost of a write or a
// read must not grow with the key's history.
int hot_keys(std::size_t n) {
  using automerge::ObjId;
  automerge::Document doc(automerge::ActorId::from_hex("0123456789abcdef0123456789abcdef").value());
  const ObjId root = ObjId::root();
  auto list = doc.put_object(root, "list", automerge::ObjType::List);
  if (!list) return fail("put_object: " + list.error().message);
  (void)doc.insert(*list, 0, automerge::ScalarValue(std::int64_t{0}));
  (void)doc.put(root, "count", automerge::ScalarValue(automerge::Counter{0}));
  const automerge::CommitOptions no_time{std::nullopt, 0};
  doc.commit(no_time);

  Timer timer;
  for (std::size_t i = 1; i <= n; ++i) {
    const auto v = static_cast<std::int64_t>(i);
    if (!doc.put(root, "hot", automerge::ScalarValue(v)) || !doc.increment(root, "count", 1) ||
        !doc.put(*list, std::size_t{0}, automerge::ScalarValue(v)))
      return fail("a write failed");
    doc.commit(no_time);
  }
  const Timer::Lap write = timer.lap();

  timer = Timer{};
  std::size_t found = 0;
  for (std::size_t i = 0; i < n; ++i) {
    found += doc.get(root, std::string("hot")).has_value() ? 1 : 0;
    found += doc.get(root, std::string("count")).has_value() ? 1 : 0;
    found += doc.get(*list, std::size_t{0}).has_value() ? 1 : 0;
  }
  const Timer::Lap read = timer.lap();
  if (found != 3 * n) return fail("a hot key is missing");
  const auto last = automerge::ScalarValue(static_cast<std::int64_t>(n));
  const auto total = automerge::ScalarValue(automerge::Counter{static_cast<std::int64_t>(n)});

  timer = Timer{};
  const Bytes saved = doc.save();
  const Timer::Lap save = timer.lap();

  timer = Timer{};
  auto loaded = automerge::Document::load(saved);
  const Timer::Lap load = timer.lap();
  if (!loaded) return fail("load: " + loaded.error().message);

  std::vector<Bytes> chunks = doc.change_chunks_since({});
  timer = Timer{};
  automerge::Document applied;
  auto ok = applied.apply_changes(chunks);
  const Timer::Lap apply = timer.lap();
  if (!ok) return fail("apply_changes: " + ok.error().message);
  for (const automerge::Document* d : {&*loaded, &applied}) {
    const auto hot = d->get(root, std::string("hot"));
    const auto count = d->get(root, std::string("count"));
    if (!hot || hot->scalar != last || !count || count->scalar != total)
      return fail("a hot key reads back wrong");
  }
  std::printf(
      "{\"impl\":\"ours\",\"trace\":\"hot-keys-%zu\",\"changes\":%zu,\"replay_ms\":%.1f,"
      "\"replay_cpu_ms\":%.1f,\"read_ms\":%.1f,\"read_cpu_ms\":%.1f,\"save_ms\":%.1f,"
      "\"save_cpu_ms\":%.1f,\"saved_bytes\":%zu,\"load_ms\":%.1f,\"load_cpu_ms\":%.1f,"
      "\"apply_ms\":%.1f,\"apply_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
      n, chunks.size(), write.wall_ms, write.cpu_ms, read.wall_ms, read.cpu_ms, save.wall_ms,
      save.cpu_ms, saved.size(), load.wall_ms, load.cpu_ms, apply.wall_ms, apply.cpu_ms,
      peak_rss_mb());
  return 0;
}

int load_save(const std::string& path, std::size_t rounds) {
  std::string save_file;
  if (!read_file(path, save_file)) return fail("cannot read " + path);
  for (std::size_t round = 0; round < rounds; ++round) {
    Timer timer;
    auto loaded = automerge::Document::load(bytes_of(save_file));
    const Timer::Lap load = timer.lap();
    if (!loaded) return fail("load: " + loaded.error().message);
    timer = Timer{};
    const Bytes saved = loaded->save();
    const Timer::Lap save = timer.lap();
    if (saved.size() != save_file.size() ||
        !std::equal(saved.begin(), saved.end(), bytes_of(save_file).begin()))
      std::fprintf(stderr, "automerge_history: round %zu: the re-save differs from %s\n", round,
                   path.c_str());
    std::printf(
        "{\"round\":%zu,\"load_ms\":%.1f,\"load_cpu_ms\":%.1f,\"save_ms\":%.1f,"
        "\"save_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
        round, load.wall_ms, load.cpu_ms, save.wall_ms, save.cpu_ms, peak_rss_mb());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hot-keys") == 0)
    return hot_keys(std::strtoull(argv[2], nullptr, 10));
  if (argc == 3 && std::strcmp(argv[1], "--map-reads") == 0)
    return map_reads(std::strtoull(argv[2], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "--paste-send") == 0)
    return paste_send(std::strtoull(argv[2], nullptr, 10), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--paste-receive") == 0) return paste_receive(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--reverse") == 0)
    return reverse(std::strtoull(argv[2], nullptr, 10));
  if (argc == 4 && std::strcmp(argv[1], "--load-save") == 0)
    return load_save(argv[2], std::strtoull(argv[3], nullptr, 10));
  if (argc == 2) return history(argv[1]);
  return fail(
      "usage: automerge_history DIR | --reverse N | --paste-send MIB FILE | --paste-receive FILE "
      "| --map-reads N | --hot-keys N | --load-save FILE ROUNDS");
}
