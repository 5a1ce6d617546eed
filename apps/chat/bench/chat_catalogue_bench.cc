// The catalogue of a busy room: 50,000 messages over 20 channels of 3 workspaces, 40 people,
// a voice channel with people in the call. The catalogue reads each channel's message count,
// never a message text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "quen/chat/catalogue.h"
#include "quen/chat/document.h"
#include "quen/chat/messages.h"

namespace {

using namespace quen::chat;

constexpr int kMessages = 50000;
constexpr int kChannels = 20;

// Gets the map named id inside the root map named root_key through map_at, then puts each key and
// value into it. Each put's Status is discarded with a void cast.
void put_entity(Document& doc, std::string_view root_key, const std::string& id,
                std::vector<std::pair<std::string, automerge::ScalarValue>> values) {
  auto root = *map_at(doc, ObjId::root(), root_key);
  auto map = *map_at(doc, root, id);
  for (auto& [key, value] : values) (void)doc.put(map, key, value);
}

Document busy_room() {
  Document doc;
  (void)doc.put(ObjId::root(), std::string("seeded"), true);
  for (int w = 0; w < 3; ++w) {
    put_entity(doc, keys::kWorkspaces, fmt::format("w{}", w),
               {{"name", fmt::format("Space {}", w)}, {"order", int64_t{w}}});
  }
  for (int u = 0; u < 40; ++u) {
    put_entity(doc, keys::kUsers, fmt::format("u{:02}", u),
               {{"name", fmt::format("Person {}", u)}});
  }
  // Channel c sits in workspace c % 3, and odd channels sit in category "k". So c07 is in w1 under
  // k, c06 is in w0 with no category, and only c00 is a voice channel.
  for (int c = 0; c < kChannels; ++c) {
    put_entity(doc, keys::kChannels, fmt::format("c{:02}", c),
               {{"workspace", fmt::format("w{}", c % 3)},
                {"category", c % 2 ? "k" : ""},
                {"name", fmt::format("channel-{}", c)},
                {"kind", c == 0 ? "voice" : "text"},
                {"order", int64_t{c}}});
  }
  put_entity(doc, keys::kCategories, "k", {{"workspace", "w0"}, {"name", "Work"}});
  // The call map of c00 gets empty entries u00 to u04, the five people in the call.
  auto call = *map_at(doc, *map_at(doc, ObjId::root(), keys::kVoice), "c00");
  for (int u = 0; u < 5; ++u) (void)map_at(doc, call, fmt::format("u{:02}", u));
  // Message m goes to channel m % 20 from user m % 40, giving 2,500 messages per channel. For
  // example, m = 1234 lands in c14 from u34.
  for (int m = 0; m < kMessages; ++m) {
    Message message;
    message.id = fmt::format("m{}", m);
    message.author = fmt::format("u{:02}", m % 40);
    message.ts = m;
    message.text = fmt::format("message number {} with a few words of text in it", m);
    (void)append_message(doc, fmt::format("c{:02}", m % kChannels), message);
    // Commits after every 1,000th message, so the saved history is split into 50 changes rather
    // than one.
    if (m % 1000 == 999) doc.commit();
  }
  doc.commit();
  // Loaded from its saved form, as a replica is.
  auto bytes = doc.save();
  return *Document::load(bytes);
}

void BM_ChatCatalogue50kMessages(benchmark::State& state) {
  // Static, so the room is built and reloaded once before the first timed iteration; each
  // iteration then times only chat_registry.
  static Document doc = busy_room();
  for (auto _ : state) {
    auto registry = chat_registry(doc);
    benchmark::DoNotOptimize(registry);
  }
}
BENCHMARK(BM_ChatCatalogue50kMessages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
