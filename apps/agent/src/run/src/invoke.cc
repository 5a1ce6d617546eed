#include "quen/agent/run/invoke.h"

#include "quen/actions/args.h"
#include "quen/actions/remote.h"
#include "quen/actions/resource.h"
#include "quen/agent/planning/broker_record.h"
#include "quen/agent/planning/build_catalogue.h"
#include "quen/agent/planning/content_binding.h"
#include "quen/agent/replicas/apply_locally.h"
#include "quen/agent/run/chat_hooks.h"
#include "quen/agent/run/photos_adapter.h"
#include "quen/wp/apply.h"
#include "quen/wp/catalogue.h"

namespace quen::agent {
namespace {

constexpr const char* kNothingFound = "that no longer names anything I can find";
constexpr const char* kLocalOnly = "that operation is local-only and cannot be brokered";
constexpr const char* kNeedsConfirmation = "that action requires explicit confirmation";
constexpr Duration kStatusPollInterval = std::chrono::milliseconds(50);
constexpr Duration kStatusDeadline = std::chrono::seconds(30);

StepResult failure(std::string text) { return StepFailure{std::move(text)}; }

// The registry an application's adapter publishes for a replica. The primary document's is built
// from the run's reading.
std::optional<actions::ActionRegistry> registry_for(std::string_view namespace_name,
                                                    replicas::Replica& replica,
                                                    DocumentModeState& state) {
  if (auto chat = chat_registry_for(namespace_name, replica)) return chat;
  const bool primary = state.replicas->primary && &replica == &*state.replicas->primary;
  if (namespace_name == "photos") {
    // The primary document's reports are the primary reading's own.
    return photos_registry(replica.doc, primary ? nullptr : &replica.reports);
  }
  if (namespace_name != "word-processor") return std::nullopt;
  if (primary) {
    if (auto reading = read_primary(state)) {
      return wp::writer_registry(replica.doc, (*reading)->view, state.focus,
                                 primary_history(state));
    }
    return wp::writer_registry(replica.doc, state.focus);
  }
  return wp::writer_registry(replica.doc, std::nullopt);
}

collab::Route other_app_route(const AgentSession& session, const replicas::Replica& replica) {
  return collab::Route{replica.app ? replica.app->app_id : std::string(), std::nullopt,
                       session.config().room};
}

// Waits for the action host's answer about one invocation.
Result<std::optional<collab::ActionHostAnswer>> await_answer(AgentSession& session,
                                                             const Uuid& invocation) {
  auto deadline = session.clock().now() + kBrokerAnswerTimeout;
  auto event = session.wait_for_answer(deadline, [&](const collab::CollabEvent& e) {
    const auto* answer = e.get<collab::ActionHostAnswer>();
    return answer && answer->invocation == invocation;
  });
  if (!event) return std::unexpected(std::move(event.error()));
  if (!*event) return std::nullopt;
  return *(*event)->get<collab::ActionHostAnswer>();
}

}  // namespace

std::vector<CatalogueEntry> cached_brokered_entries(const AgentSession& session) {
  std::vector<BrokeredRecord> records;
  for (const auto& record : session.live_catalogue().actions) {
    records.push_back(brokered_record(record));
  }
  return brokered_entries(records);
}

Result<StepResult> invoke_locally(AgentSession& session, DocumentModeState& state,
                                  const std::string& operation, const Json& arguments,
                                  const actions::Confirmation& confirmation) {
  const auto hash = operation.find('#');
  if (hash == std::string::npos || hash == 0 || hash + 1 == operation.size()) {
    return failure(kNothingFound);
  }
  const std::string resource_id = operation.substr(0, hash);
  const std::string action_name = operation.substr(hash + 1);
  const std::string namespace_name = resource_id.substr(0, resource_id.find('.'));

  auto* replica = state.replicas->find(namespace_name);
  if (!replica) return failure("that isn't open here, so I can't act on it");
  const bool primary = state.replicas->primary && replica == &*state.replicas->primary;

  auto registry = registry_for(namespace_name, *replica, state);
  if (!registry) return failure(kNothingFound);
  // The operation as the invocation below will find it (the first resource of that id).
  const actions::Resource* resource = actions::resource::find(registry->resources(), resource_id);
  const actions::ActionSpec* found = resource ? resource->find_action(action_name) : nullptr;
  if (!found || !permitted(session.config().permissions, resource_id, action_name,
                           found->contract.permission)) {
    return failure(kNothingFound);
  }
  if (!confirmation.satisfies(found->contract.confirmation)) return failure(kNeedsConfirmation);

  std::optional<actions::Outcome> outcome;
  std::optional<actions::DoorError> refused;
  auto applied = replicas::apply_locally(
      *replica, action_name, replicas::ApplyPath::Registry,
      [&](automerge::Document& doc) -> Status {
        auto result = confirmation.kind == actions::Confirmation::Kind::None
                          ? actions::door::invoke_json(*registry, resource_id, action_name,
                                                       arguments, actions::DocumentRef(doc))
                          : actions::door::invoke_json_confirmed(
                                *registry, resource_id, action_name, arguments,
                                actions::DocumentRef(doc), confirmation);
        if (!result) {
          refused = result.error();
          return fail("{}", result.error().display());
        }
        outcome = std::move(*result);
        return {};
      },
      primary ? lend_texts(state.reading, replica->doc)
              : state.other_texts[namespace_name].lend(replica->doc, replica->reports));
  if (refused) {
    replica->doc.rollback();
    const auto text = refused->display();
    session.log().warn(fmt::format("refused: {}", text), {{"id", operation}});
    return failure(fmt::format("I couldn't do that - {}", text));
  }
  if (!applied) return std::unexpected(std::move(applied.error()));
  auto* changes = std::get_if<replicas::ChangesToPublish>(&*applied);
  if (!changes) {
    session.log().warn("the operation changed nothing", {{"id", operation}});
    return failure("that didn't change anything");
  }
  collab::DocumentState published{collab::DocumentState::Kind::Changes, std::move(changes->bytes)};
  auto sent = primary
                  ? session.collab().send(published)
                  : session.collab().send_to_route(other_app_route(session, *replica), published);
  if (!sent) return std::unexpected(std::move(sent.error()));
  session.log().info("performed a discovered operation", {{"id", operation}});
  auto after = changes->newest ? qdoc::history_source::entry_id_from_hash(*changes->newest)
                               : newest_entry_id(replica->doc);
  if (after && state.run) {
    state.run->steps.push_back({replica->app ? replica->app->app_id : session.config().app,
                                session.config().record.value_or(""), found->label, *after});
  }
  state.previous_outcome = outcome;
  if (session.config().pace > Duration::zero()) session.clock().sleep_for(session.config().pace);
  return StepResult{};
}

Result<StepResult> invoke_brokered(AgentSession& session, DocumentModeState& state,
                                   const CatalogueEntry& entry, const Json& arguments,
                                   const actions::Confirmation& confirmation) {
  if (!entry.transport.is_brokered()) return failure(kLocalOnly);
  std::string provider = std::to_string(entry.transport.provider);
  if (entry.transport.provider == 0) {
    std::optional<std::string> room_provider;
    for (const auto& record : session.live_catalogue().actions) {
      if (actions::remote::workspace_provider_room(record.provider) &&
          record.resource_id == entry.resource_id && record.action_name == entry.action_name) {
        room_provider = record.provider;
        break;
      }
    }
    if (!room_provider) return failure(kLocalOnly);
    provider = *room_provider;
  }
  if (!confirmation.satisfies(entry.contract.confirmation)) return failure(kNeedsConfirmation);
  if (auto bound = actions::ActionArgs::bind_json(entry.params, arguments); !bound) {
    return failure(fmt::format("I couldn't do that - {}", bound.error().display()));
  }

  const Uuid invocation = Uuid::v4();
  auto sent = session.collab().send(collab::InvocationRequest{
      invocation, provider, entry.resource_id, entry.action_name, to_json_text(arguments)});
  if (!sent) return std::unexpected(std::move(sent.error()));
  auto answer = await_answer(session, invocation);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!*answer) return failure("I couldn't do that - the action host did not answer");
  if ((*answer)->refusal)
    return failure(fmt::format("I couldn't do that - {}", *(*answer)->refusal));

  collab::InvocationStatus status = (*answer)->status;
  const Instant poll_deadline = session.clock().now() + kStatusDeadline;
  while (!status.is_terminal()) {
    if (std::holds_alternative<collab::InvocationStatus::Unknown>(status.state)) {
      return failure(
          "I couldn't observe that action - the action host no longer knows that invocation");
    }
    if (session.clock().now() >= poll_deadline) {
      return failure(
          fmt::format("action {} was admitted but did not reach a terminal state in time",
                      invocation.hyphenated()));
    }
    session.clock().sleep_for(kStatusPollInterval);
    auto polled = session.collab().send(collab::InvocationStatusRequest{invocation});
    if (!polled) return std::unexpected(std::move(polled.error()));
    auto next = await_answer(session, invocation);
    if (!next) return std::unexpected(std::move(next.error()));
    if (!*next) return failure("I couldn't observe that action - the action host did not answer");
    status = (*next)->status;
    if (std::holds_alternative<collab::InvocationStatus::Unknown>(status.state)) {
      return failure(
          "I couldn't observe that action - the action host no longer knows that invocation");
    }
  }
  if (const auto* done = std::get_if<collab::InvocationStatus::Completed>(&status.state)) {
    session.log().info("broker action completed", {{"id", operation_id(entry)},
                                                   {"invocation", invocation.hyphenated()},
                                                   {"output", done->output}});
    // What the provider produced feeds a content-consuming step after this one.
    state.previous_outcome = outcome_from_output(done->output);
    if (session.config().pace > Duration::zero()) session.clock().sleep_for(session.config().pace);
    return StepResult{};
  }
  if (const auto* failed = std::get_if<collab::InvocationStatus::Failed>(&status.state)) {
    return failure(fmt::format("I couldn't do that - {}", failed->message));
  }
  const auto& cancelled = std::get<collab::InvocationStatus::Cancelled>(status.state);
  return failure(cancelled.reason.value_or("that action was cancelled"));
}

}  // namespace quen::agent
