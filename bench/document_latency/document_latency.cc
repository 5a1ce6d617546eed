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
// Usage: document_latency [samples per size, default 30] [sizes..., default 100 1000 10000
//        100000]
// Environment:
//   DOCUMENT_LATENCY_AGENT    the agent program to measure (default: this build's quen-agent),
//                             so that two builds can be run one after the other
//   DOCUMENT_LATENCY_WRAPPER  a command line the agent runs under, split on spaces, e.g.
//                             "valgrind --tool=callgrind --callgrind-out-file=agent.%p"
//   DOCUMENT_LATENCY_IDLE_S   how long the quiet stretch lasts, in seconds (default 5)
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
#include <vector>

#include <automerge/automerge.h>

#include "quen/e2e/broker.h"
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

  // Types `text` as a new first paragraph; returns once it is sent.
  void type_at_top(const std::string& text) {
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
    if (!peer_->send(quen::collab::Message(quen::collab::DocumentState{
            quen::collab::DocumentState::Kind::Changes, std::move(bytes)})))
      die("cannot send the instruction");
  }

  // Waits for the agent's next change and merges it.
  void merge_next_change() {
    auto delivery = peer_->wait_for<quen::collab::RoomDelivery>(
        [](const quen::collab::RoomDelivery& d) {
          return d.from_name == "Claude" && is_state(d, quen::collab::DocumentState::Kind::Changes);
        },
        60s);
    if (!delivery) die("the agent did not answer within a minute");
    auto applied =
        doc_.load_incremental(std::get<quen::collab::DocumentState>(delivery->body).bytes);
    if (!applied) die("cannot merge the agent's change");
  }

  size_t runs() const { return quen::qdoc::history_source::runs::list(doc_).size(); }
  void forget_other_events() { (void)peer_->drain(1ms); }

 private:
  automerge::Document doc_;
  std::unique_ptr<Peer> peer_;
};

struct Figures {
  double median_ms = 0;
  double p95_ms = 0;
  double agent_cpu_ms = 0;      // per sample
  double idle_wake_ups = 0;     // per second of quiet
  double idle_cpu_percent = 0;  // of one core, while quiet
};

std::chrono::seconds idle_stretch() {
  const char* chosen = std::getenv("DOCUMENT_LATENCY_IDLE_S");
  return std::chrono::seconds(chosen ? std::max(1L, std::strtol(chosen, nullptr, 10)) : 5);
}

Figures measure(size_t blocks, size_t samples) {
  auto broker = Broker::start({.log_level = "warn"});
  if (!broker) die("cannot start the broker");
  const quen::Uuid room = quen::Uuid::v4();
  BenchHost host(*broker, room, document_of(blocks));
  auto agent = start_measured_agent(*broker, room);
  host.serve_first_request();

  std::vector<double> times;
  double cpu_before = 0;
  for (size_t i = 0; i <= samples; ++i) {
    host.forget_other_events();
    const size_t runs_before = host.runs();
    host.type_at_top("Claude: translate sample " + std::to_string(i) + " into Klingon");
    // The clock starts once the change is on its way: the host's own typing is not the agent's.
    const auto typed = Clock::now();
    host.merge_next_change();
    const auto answered = Clock::now();
    while (host.runs() == runs_before) host.merge_next_change();
    // The first sample also pays for the catalogue's first fetch; it is left out.
    if (i > 0) times.push_back(std::chrono::duration<double, std::milli>(answered - typed).count());
    if (i == 0) cpu_before = cpu_ms_of(agent->pid());
  }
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
  return {at(0.5), at(0.95), cpu_per_sample, idle_wake_ups, idle_cpu_percent};
}

}  // namespace

int main(int argc, char** argv) {
  size_t samples = 30;
  std::vector<size_t> sizes = {100, 1000, 10000, 100000};
  if (argc > 1) samples = std::max<size_t>(1, std::strtoul(argv[1], nullptr, 10));
  if (argc > 2) {
    sizes.clear();
    for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  }
  std::printf("%8s  %8s  %10s  %10s  %14s  %14s  %12s\n", "blocks", "samples", "median ms",
              "p95 ms", "agent cpu ms", "idle wakes/s", "idle cpu %");
  for (size_t blocks : sizes) {
    auto figures = measure(blocks, samples);
    std::printf("%8zu  %8zu  %10.1f  %10.1f  %14.1f  %14.1f  %12.2f\n", blocks, samples,
                figures.median_ms, figures.p95_ms, figures.agent_cpu_ms, figures.idle_wake_ups,
                figures.idle_cpu_percent);
    std::fflush(stdout);
  }
  return 0;
}
