// document_latency: the time from an instruction reaching the agent to the agent's answer being
// published, on word-processor documents of 100, 1,000, 10,000 and 100,000 blocks.
//
// A real broker and a real agent (keyword planning, no pause between edits) run as processes;
// this program plays the document's host. For each sample it types a new instruction at the top
// of the document and waits for the agent's first change after it (the answer written in place
// of the instruction), then for the run's history record, so samples do not overlap. The time
// runs from the moment the instruction's change is sent to the moment the answer has been merged
// here; it is taken on this side of the broker, so it includes one hop there and one back.
//
// Besides the wall-clock figures it prints the agent's own processor time (user + system, read
// from /proc) per sample, which a busy machine disturbs far less than the wall clock. After the
// samples the room falls quiet for a few seconds, and the agent's wake-ups (voluntary context
// switches: each return from a wait) and processor time over that stretch show what an idle
// agent costs.
//
// A size written "N+room" puts the document in a busy room: beside it a host holds a chat of
// 50,000 messages over 20 channels and another a library of 20,000 photographs, and the agent
// keeps replicas of both. With many samples (200, say) the figures of the first and the last
// twenty samples and the agent's resident memory before and after show whether latency and
// memory stay flat over a long session; so do the agent's processor time per sample over the
// first and the last twenty ("cpu0 20" and "cpu1 20", whole clock ticks averaged).
//
// Usage: document_latency [samples per size, default 30] [sizes..., default 100 1000 10000
//        100000; "N+room" for a busy room]
// Environment:
//   DOCUMENT_LATENCY_AGENT    the agent program to measure (default: this build's quen-agent),
//                             so that two builds can be run one after the other
//   DOCUMENT_LATENCY_WRAPPER  a command line the agent runs under, split on spaces, e.g.
//                             "valgrind --tool=callgrind --callgrind-out-file=agent.%p"
//   DOCUMENT_LATENCY_IDLE_S   how long the quiet stretch lasts, in seconds (default 5)
//   DOCUMENT_LATENCY_TRACE    set: one line per sample on stderr (the time, how much of it went
//                             into merging the answer here, this program's processor time while
//                             it waited for the answer and merged it, the agent's processor time
//                             so far)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <automerge/automerge.h>

#include "quen/base/content_hash.h"
#include "quen/chat/document.h"
#include "quen/chat/messages.h"
#include "quen/e2e/broker.h"
#include "quen/photos/library.h"
#include "quen/qdoc/doc_mut.h"
#include "quen/qdoc/history.h"
#include "quen/qdoc/model.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quen::e2e::Broker;
using quen::e2e::Peer;

const std::string kApp = "so.quen.word-processor";

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "document_latency: %s\n", why.c_str());
  std::exit(1);
}

automerge::Document document_of(size_t blocks) {
  auto doc = quen::qdoc::model::new_document(automerge::ActorId::random());
  if (!doc) die("cannot create a document");
  auto handle = quen::qdoc::model::open(*doc);
  if (!handle) die("cannot open the new document");
  auto ids = quen::qdoc::model::seeded_id_gen(*doc, *handle);
  quen::qdoc::MutCtx ctx{*doc, *handle, ids};
  std::optional<std::string> after;
  for (size_t i = 0; i < blocks; ++i) {
    auto block = quen::qdoc::DocMut::insert_block(ctx, after, quen::qdoc::kParagraph);
    if (!block) die("cannot add a block");
    auto text = "Paragraph " + std::to_string(i + 1) + " of a long document, with a few words.";
    if (!quen::qdoc::DocMut::splice_text(ctx, *block, 0, 0, text)) die("cannot write a block");
    after = *block;
  }
  quen::qdoc::history::commit_stamped(*doc);
  return std::move(*doc);
}

constexpr int kChatMessages = 50'000;
constexpr int kChatChannels = 20;
constexpr int kLibraryPhotos = 20'000;

void put_chat_entity(automerge::Document& doc, std::string_view root_key, const std::string& id,
                     std::vector<std::pair<std::string, automerge::ScalarValue>> values) {
  auto root = quen::chat::map_at(doc, automerge::ObjId::root(), root_key);
  if (!root) die("cannot write the chat");
  auto map = quen::chat::map_at(doc, *root, id);
  if (!map) die("cannot write the chat");
  for (auto& [key, value] : values) (void)doc.put(*map, key, value);
}

// A busy conversation: three workspaces, forty people, twenty channels, 50,000 messages.
automerge::Document busy_chat() {
  automerge::Document doc;
  (void)doc.put(automerge::ObjId::root(), std::string(quen::chat::keys::kSeeded), true);
  for (int w = 0; w < 3; ++w) {
    put_chat_entity(doc, quen::chat::keys::kWorkspaces, "w" + std::to_string(w),
                    {{"name", "Space " + std::to_string(w)}, {"order", std::int64_t{w}}});
  }
  for (int u = 0; u < 40; ++u) {
    put_chat_entity(doc, quen::chat::keys::kUsers, "u" + std::to_string(u),
                    {{"name", "Person " + std::to_string(u)}});
  }
  for (int c = 0; c < kChatChannels; ++c) {
    put_chat_entity(doc, quen::chat::keys::kChannels, "c" + std::to_string(c),
                    {{"workspace", "w" + std::to_string(c % 3)},
                     {"name", "channel-" + std::to_string(c)},
                     {"kind", "text"},
                     {"order", std::int64_t{c}}});
  }
  for (int m = 0; m < kChatMessages; ++m) {
    quen::chat::Message message;
    message.id = "m" + std::to_string(m);
    message.author = "u" + std::to_string(m % 40);
    message.ts = m;
    message.text = "message number " + std::to_string(m) + " with a few words of text in it";
    if (!quen::chat::append_message(doc, "c" + std::to_string(m % kChatChannels), message))
      die("cannot post a message");
    if (m % 1000 == 999) doc.commit();
  }
  doc.commit();
  return doc;
}

// A library as people keep one: folders, tags, capture times, some people and places, albums.
automerge::Document busy_library() {
  quen::photos::PhotoLibrary library;
  library.photos.reserve(kLibraryPhotos);
  for (int i = 0; i < kLibraryPhotos; ++i) {
    const std::string name = "IMG_" + std::to_string(10000 + i) + ".jpg";
    auto photo =
        quen::photos::new_photo({"/pictures/" + name, name, 4032, 3024, quen::hash_bytes(name)});
    photo.folder = "Trip " + std::to_string(i % 40);
    photo.tags = {"tag " + std::to_string(i % 300), "summer"};
    if (i % 3 == 0) photo.people = {"Person " + std::to_string(i % 50)};
    photo.captured_at = "2024-05-" + std::to_string(10 + i % 18) + "T07:08:09Z";
    if (i % 5 == 0) {
      photo.location = quen::photos::PhotoLocation{43.3, 5.4, "Harbour", {"user", "shared"}};
    }
    library.photos.push_back(std::move(photo));
  }
  for (int a = 0; a < 24; ++a) {
    quen::photos::Album album{
        "photos.album:a" + std::to_string(a), "Album " + std::to_string(a), {}};
    for (int i = a; i < kLibraryPhotos; i += 97) album.photo_ids.push_back(library.photos[i].id);
    library.albums.push_back(std::move(album));
  }
  automerge::Document doc(automerge::ActorId::random());
  quen::photos::write_library(doc, library);
  doc.commit();
  return doc;
}

// The agent process as start_agent starts it, with the program and wrapper the environment
// names.
std::unique_ptr<quen::e2e::Process> start_measured_agent(const Broker& broker,
                                                         const quen::Uuid& room) {
  const char* chosen = std::getenv("DOCUMENT_LATENCY_AGENT");
  const std::string agent = chosen ? chosen : quen::e2e::binary_path("quen-agent").string();
  std::vector<std::string> command;
  if (const char* wrapper = std::getenv("DOCUMENT_LATENCY_WRAPPER")) {
    std::istringstream words(wrapper);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.push_back(agent);
  quen::e2e::ProcessOptions options;
  options.args.assign(command.begin() + 1, command.end());
  options.args.insert(options.args.end(),
                      {"--workspace", room.hyphenated(), "--endpoint",
                       broker.socket_path().string(), "--no-model", "--pace-ms", "0"});
  options.env = {{"SPDLOG_LEVEL", "warn"}, {"XDG_CONFIG_HOME", broker.dir().path().string()}};
  options.unset_env = {quen::collab::kCollabFdVariable, "QUEN_PROVIDER_CONFIG"};
  return std::make_unique<quen::e2e::Process>(command.front(), std::move(options),
                                              broker.dir().path());
}

// User plus system processor time of a process so far, in milliseconds.
double cpu_ms_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Fields after the command name (which may hold spaces) start after the last ')'.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The processor time of the calling thread so far, in milliseconds.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return 1000.0 * static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e6;
}

// The resident memory of a process, in megabytes.
double rss_mb_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    constexpr std::string_view kField = "VmRSS:";
    if (line.starts_with(kField)) return std::stod(line.substr(kField.size())) / 1024.0;
  }
  return 0;
}

// How many times the process's threads gave up the processor of their own accord so far.
unsigned long long wake_ups_of(pid_t pid) {
  unsigned long long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      constexpr std::string_view kField = "voluntary_ctxt_switches:";
      if (line.starts_with(kField)) total += std::stoull(line.substr(kField.size()));
    }
  }
  return total;
}

bool is_state(const quen::collab::RoomDelivery& delivery, quen::collab::DocumentState::Kind kind) {
  const auto* state = std::get_if<quen::collab::DocumentState>(&delivery.body);
  return state != nullptr && state->kind == kind;
}

// Offers the agent a whole document, as another application's host does when a participant
// joins: the snapshot goes out on that application's route, which the agent hears room-wide.
void offer_snapshot(Peer& peer, std::vector<std::uint8_t> saved) {
  if (!peer.send(quen::collab::Message(quen::collab::DocumentState{
          quen::collab::DocumentState::Kind::Snapshot, std::move(saved)})))
    die("cannot send a document");
}

// Another application's host in the room: holds its saved document and hands it to the agent.
struct SideHost {
  std::vector<std::uint8_t> saved;
  std::unique_ptr<Peer> peer;
};

SideHost side_host(const Broker& broker, const quen::Uuid& room, const std::string& app,
                   std::vector<std::uint8_t> saved) {
  auto peer = Peer::connect(broker, quen::collab::Route{app, std::nullopt, room}, app + "-host");
  if (!peer) die("cannot join the room");
  return {std::move(saved), std::move(peer)};
}

// The saved chat and photo library of a busy room. In a real room other participants' programs
// hold them; this one plays their hosts too, and building documents that large leaves its heap
// so fragmented that every later allocation here slows down (merging the agent's answer takes
// several times as long), which the figures would wrongly count as the agent's. A thread of its
// own builds them in a heap of its own.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> busy_room_documents() {
  std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> saved;
  std::thread([&saved] {
    saved.first = busy_chat().save();
    saved.second = busy_library().save();
  }).join();
  return saved;
}

// The host's side of the room: holds the document, answers requests, merges the agent's work.
class BenchHost {
 public:
  BenchHost(const Broker& broker, const quen::Uuid& room, automerge::Document doc)
      : doc_(std::move(doc)) {
    peer_ = Peer::connect(broker, quen::collab::Route{kApp, std::nullopt, room}, "bench-host");
    if (!peer_) die("cannot join the room");
  }

  void serve_first_request() {
    auto request = peer_->wait_for<quen::collab::RoomDelivery>(
        [](const quen::collab::RoomDelivery& d) {
          return std::holds_alternative<quen::collab::DocumentRequest>(d.body);
        },
        30s);
    if (!request) die("the agent never asked for the document");
    auto sent = peer_->client().send_to_route(
        request->from,
        quen::collab::DocumentState{quen::collab::DocumentState::Kind::Snapshot, doc_.save()});
    if (!sent) die("cannot send the document");
  }

  // Types `text` as a new first paragraph; returns the moment it was sent. The clock is read
  // before the send: once the change is on its way the broker and the agent may take both
  // processors before this process runs again, and a clock read after the send would miss that.
  // Nothing of the typing is left to do after the send either, so this process is waiting for
  // the answer when it comes. Typing here opens an editing context of one entry per block and
  // drops it again; the allocator sorts such a heap of small freed pieces only in later
  // allocations, which would be the send and the merge of the answer: tens of milliseconds at
  // 100,000 blocks that an editor keeping its context open never pays. A thread of its own types,
  // so that litter stays in its own heap.
  Clock::time_point type_at_top(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::thread([&] { bytes = typed_change(text); }).join();
    const auto sent = Clock::now();
    if (!peer_->send(quen::collab::Message(quen::collab::DocumentState{
            quen::collab::DocumentState::Kind::Changes, std::move(bytes)})))
      die("cannot send the instruction");
    return sent;
  }

  // Waits for the agent's next change and merges it; returns the moment it was here.
  Clock::time_point merge_next_change() {
    auto delivery = peer_->wait_for<quen::collab::RoomDelivery>(
        [](const quen::collab::RoomDelivery& d) {
          return d.from_name == "Claude" && is_state(d, quen::collab::DocumentState::Kind::Changes);
        },
        60s);
    if (!delivery) die("the agent did not answer within a minute");
    const auto arrived = Clock::now();
    auto applied =
        doc_.load_incremental(std::get<quen::collab::DocumentState>(delivery->body).bytes);
    if (!applied) die("cannot merge the agent's change");
    return arrived;
  }

  // How many runs the document's history holds. Asked after every change the agent sends, so it
  // counts the list's elements instead of reading every run: a count that grows with the session
  // would keep this process busier between samples the longer the session, and the agent, idle
  // for longer, is slower to wake for the next sample.
  size_t runs() const {
    auto list = doc_.get(automerge::ObjId::root(), automerge::Prop(std::string("runs")));
    return list && list->is_object ? doc_.length(list->obj_id) : 0;
  }
  void forget_other_events() { (void)peer_->drain(1ms); }

 private:
  // The change that adds `text` as a new first paragraph, committed here.
  std::vector<std::uint8_t> typed_change(const std::string& text) {
    auto handle = quen::qdoc::model::open(doc_);
    if (!handle) die("the document lost its schema");
    auto ids = quen::qdoc::model::seeded_id_gen(doc_, *handle);
    quen::qdoc::MutCtx ctx{doc_, *handle, ids};
    const auto before = doc_.heads();
    auto block = quen::qdoc::DocMut::insert_block(ctx, std::nullopt, quen::qdoc::kParagraph);
    if (!block || !quen::qdoc::DocMut::splice_text(ctx, *block, 0, 0, text))
      die("cannot type the instruction");
    quen::qdoc::history::commit_stamped(doc_);
    std::vector<std::uint8_t> bytes;
    for (const auto& chunk : doc_.change_chunks_since(before))
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
  }

  automerge::Document doc_;
  std::unique_ptr<Peer> peer_;
};

struct Figures {
  double median_ms = 0;
  double p95_ms = 0;
  double first_median_ms = 0;   // of the first twenty samples
  double last_median_ms = 0;    // of the last twenty samples
  double rss_start_mb = 0;      // the agent's, after the first sample
  double rss_end_mb = 0;        // after the last sample
  double agent_cpu_ms = 0;      // per sample
  double first_cpu_ms = 0;      // per sample, over the first twenty
  double last_cpu_ms = 0;       // per sample, over the last twenty
  double idle_wake_ups = 0;     // per second of quiet
  double idle_cpu_percent = 0;  // of one core, while quiet
};

std::chrono::seconds idle_stretch() {
  const char* chosen = std::getenv("DOCUMENT_LATENCY_IDLE_S");
  return std::chrono::seconds(chosen ? std::max(1L, std::strtol(chosen, nullptr, 10)) : 5);
}

double median_of(std::vector<double> times) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Figures measure(size_t blocks, bool busy_room, size_t samples) {
  auto broker = Broker::start({.log_level = "warn"});
  if (!broker) die("cannot start the broker");
  const quen::Uuid room = quen::Uuid::v4();
  BenchHost host(*broker, room, document_of(blocks));
  std::vector<SideHost> sides;
  if (busy_room) {
    auto [chat, library] = busy_room_documents();
    sides.push_back(side_host(*broker, room, "so.quen.chat", std::move(chat)));
    sides.push_back(side_host(*broker, room, "so.quen.photos", std::move(library)));
  }
  auto agent = start_measured_agent(*broker, room);
  host.serve_first_request();
  // The first sample, left out of the figures, also waits for the agent to load these.
  for (auto& side : sides) offer_snapshot(*side.peer, std::move(side.saved));

  std::vector<double> times;
  std::vector<double> cpu_after;  // the agent's processor time after each sample
  const bool trace = std::getenv("DOCUMENT_LATENCY_TRACE") != nullptr;
  double cpu_before = 0;
  double rss_start = 0;
  for (size_t i = 0; i <= samples; ++i) {
    host.forget_other_events();
    const size_t runs_before = host.runs();
    // The clock starts as the change goes out: the host's own typing is not the agent's. Every
    // sample asks the same thing, which the agent cannot do: a sample number among its words
    // would from 100 on be a word of three digits that names photographs and tags of the busy
    // room, and the agent would carry out a different instruction from there on.
    const auto typed = host.type_at_top("Claude: translate sample into Klingon");
    const double merge_cpu_before = thread_cpu_ms();
    const auto arrived = host.merge_next_change();
    const auto answered = Clock::now();
    const double merge_cpu = thread_cpu_ms() - merge_cpu_before;
    while (host.runs() == runs_before) host.merge_next_change();
    // The first sample also pays for the catalogue's first fetch; it is left out.
    if (i > 0) times.push_back(std::chrono::duration<double, std::milli>(answered - typed).count());
    cpu_after.push_back(cpu_ms_of(agent->pid()));
    if (trace) {
      std::fprintf(stderr,
                   "sample %zu: %.2f ms to the answer, %.2f ms of it merging here; %.2f ms of "
                   "this program's processor time waiting and merging; %.0f ms of agent "
                   "processor time so far\n",
                   i, std::chrono::duration<double, std::milli>(answered - typed).count(),
                   std::chrono::duration<double, std::milli>(answered - arrived).count(), merge_cpu,
                   cpu_after.back());
    }
    if (i == 0) {
      cpu_before = cpu_ms_of(agent->pid());
      rss_start = rss_mb_of(agent->pid());
    }
  }
  const double rss_end = rss_mb_of(agent->pid());
  const size_t edge = std::min<size_t>(20, times.size());
  const double first_median = median_of({times.begin(), times.begin() + edge});
  const double last_median = median_of({times.end() - edge, times.end()});
  // Processor time comes in clock ticks; over twenty samples it still shows a trend.
  const auto cpu_over = [&](size_t from, size_t to) {
    return (cpu_after[to] - cpu_after[from]) / static_cast<double>(to - from);
  };
  const double first_cpu = cpu_over(0, edge);
  const double last_cpu = cpu_over(samples - edge, samples);
  const double cpu_per_sample =
      (cpu_ms_of(agent->pid()) - cpu_before) / static_cast<double>(samples);

  // The room falls quiet: the last run's trailing messages settle first, then nothing is sent.
  host.forget_other_events();
  std::this_thread::sleep_for(1s);
  const auto quiet = idle_stretch();
  const double idle_cpu_before = cpu_ms_of(agent->pid());
  const unsigned long long wakes_before = wake_ups_of(agent->pid());
  std::this_thread::sleep_for(quiet);
  const double quiet_s = std::chrono::duration<double>(quiet).count();
  const double idle_wake_ups =
      static_cast<double>(wake_ups_of(agent->pid()) - wakes_before) / quiet_s;
  const double idle_cpu_percent = (cpu_ms_of(agent->pid()) - idle_cpu_before) / (10.0 * quiet_s);
  agent->stop();
  std::sort(times.begin(), times.end());
  auto at = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<size_t>(q * (times.size() - 1) + 0.5))];
  };
  return {at(0.5),        at(0.95),  first_median, last_median,   rss_start,       rss_end,
          cpu_per_sample, first_cpu, last_cpu,     idle_wake_ups, idle_cpu_percent};
}

}  // namespace

int main(int argc, char** argv) {
  size_t samples = 30;
  std::vector<std::string> sizes = {"100", "1000", "10000", "100000"};
  if (argc > 1) samples = std::max<size_t>(1, std::strtoul(argv[1], nullptr, 10));
  if (argc > 2) sizes.assign(argv + 2, argv + argc);
  std::printf("%12s  %7s  %9s  %8s  %10s  %9s  %9s  %9s  %12s  %10s  %10s  %12s  %10s\n", "blocks",
              "samples", "median ms", "p95 ms", "first20 ms", "last20 ms", "rss0 MB", "rss1 MB",
              "agent cpu ms", "cpu0 20 ms", "cpu1 20 ms", "idle wakes/s", "idle cpu %");
  for (const std::string& size : sizes) {
    const bool busy_room = size.ends_with("+room");
    const size_t blocks = std::strtoul(size.c_str(), nullptr, 10);
    auto f = measure(blocks, busy_room, samples);
    std::printf(
        "%12s  %7zu  %9.1f  %8.1f  %10.1f  %9.1f  %9.1f  %9.1f  %12.1f  %10.1f  %10.1f  %12.1f  "
        "%10.2f\n",
        size.c_str(), samples, f.median_ms, f.p95_ms, f.first_median_ms, f.last_median_ms,
        f.rss_start_mb, f.rss_end_mb, f.agent_cpu_ms, f.first_cpu_ms, f.last_cpu_ms,
        f.idle_wake_ups, f.idle_cpu_percent);
    std::fflush(stdout);
  }
  return 0;
}
