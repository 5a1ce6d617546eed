#include "action_host.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "quen/base/quoted.h"

namespace quen::broker {
namespace {

struct Continuation {
  uint64_t generation = 0;
  uint64_t offset = 0;
};

std::string continuation_text(const Continuation& at) {
  return fmt::format("{}.{}", at.generation, at.offset);
}

std::optional<Continuation> parse_continuation(std::string_view text) {
  const auto dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  Continuation at;
  const auto parse = [](std::string_view part, uint64_t& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return !part.empty() && error == std::errc() && end == part.data() + part.size();
  };
  if (!parse(text.substr(0, dot), at.generation) || !parse(text.substr(dot + 1), at.offset)) {
    return std::nullopt;
  }
  return at;
}

}  // namespace

std::optional<std::string> ActionHost::publish(const Participant& provider,
                                               std::vector<collab::ActionRecord> records) {
  const std::string own_text = std::to_string(provider.id);
  for (auto& record : records) {
    if (record.provider.empty()) record.provider = own_text;
    const auto claimed = first_publishers_.find(record.provider);
    if (claimed != first_publishers_.end() && claimed->second != provider.id) {
      return fmt::format("the provider {} belongs to another participant",
                         quoted_text(record.provider));
    }
    // A decimal text that is another participant's id would hijack its invocations.
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(
        record.provider.data(), record.provider.data() + record.provider.size(), number);
    if (error == std::errc() && end == record.provider.data() + record.provider.size() &&
        record.provider != own_text) {
      return fmt::format("the provider {} belongs to another participant",
                         quoted_text(record.provider));
    }
  }
  std::erase_if(records_, [&](const Published& p) { return p.provider == provider.id; });
  std::erase_if(provider_texts_, [&](const auto& entry) { return entry.second == provider.id; });
  for (auto& record : records) {
    provider_texts_[record.provider] = provider.id;
    first_publishers_.emplace(record.provider, provider.id);
    records_.push_back(Published{provider.id, provider.route.room, std::move(record)});
  }
  ++generations_[provider.route.room];
  return std::nullopt;
}

std::vector<const collab::ActionRecord*> ActionHost::records_in(const Uuid& room) const {
  std::vector<const collab::ActionRecord*> out;
  for (const auto& published : records_) {
    if (published.room == room) out.push_back(&published.record);
  }
  return out;
}

uint64_t ActionHost::generation(const Uuid& room) const {
  const auto found = generations_.find(room);
  return found == generations_.end() ? 0 : found->second;
}

collab::CollabEvent ActionHost::answer_catalogue(const Participant& asking,
                                                 const collab::CatalogueRequest& request) const {
  if (options_.refusal) return collab::CatalogueRefusal{request.request_number, *options_.refusal};
  const uint64_t current = generation(asking.route.room);
  const auto records = records_in(asking.route.room);
  uint64_t offset = 0;
  if (request.continuation) {
    const auto at = parse_continuation(*request.continuation);
    if (!at) {
      return collab::CatalogueRefusal{
          request.request_number,
          fmt::format("the continuation token {} was not given by this action host",
                      quoted_text(*request.continuation))};
    }
    if (at->generation != current || at->offset > records.size()) {
      collab::CatalogueAnswer restart;
      restart.request_number = request.request_number;
      restart.start_over = true;
      return restart;
    }
    offset = at->offset;
  }
  collab::CatalogueAnswer answer;
  answer.request_number = request.request_number;
  const uint64_t end = std::min<uint64_t>(records.size(), offset + options_.page_size);
  for (uint64_t i = offset; i < end; ++i) answer.page.push_back(*records[i]);
  answer.complete = end == records.size();
  if (!answer.complete) answer.continuation = continuation_text({current, end});
  return answer;
}

ActionHost::Admission ActionHost::invoke(const Participant& requester,
                                         const ParticipantTable& participants,
                                         const collab::InvocationRequest& request) {
  Admission admission;
  if (invocations_.contains(request.invocation)) {
    admission.refusal =
        fmt::format("the invocation {} is already known", request.invocation.hyphenated());
    return admission;
  }
  const auto provider = provider_texts_.find(request.provider);
  const auto published = std::ranges::find_if(records_, [&](const Published& p) {
    return provider != provider_texts_.end() && p.provider == provider->second &&
           p.room == requester.route.room && p.record.provider == request.provider &&
           p.record.resource_id == request.resource_id &&
           p.record.action_name == request.action_name;
  });
  if (provider == provider_texts_.end() || !participants.contains(provider->second)) {
    admission.refusal =
        fmt::format("no provider {} publishes actions here", quoted_text(request.provider));
    return admission;
  }
  if (published == records_.end()) {
    admission.refusal =
        fmt::format("the provider {} does not publish {}#{} in this room",
                    quoted_text(request.provider), request.resource_id, request.action_name);
    return admission;
  }
  invocations_[request.invocation] =
      Invocation{requester.id, provider->second, {collab::InvocationStatus::Running{}}};
  admission.outbox.push_back(
      {provider->second,
       collab::PerformInvocation{request.invocation, request.resource_id, request.action_name,
                                 request.arguments_json, requester.name}});
  return admission;
}

collab::InvocationStatus ActionHost::status(ParticipantId requester, const Uuid& invocation) const {
  const auto found = invocations_.find(invocation);
  // Only the participant that asked may follow an invocation.
  if (found == invocations_.end() || found->second.requester != requester) {
    return {collab::InvocationStatus::Unknown{}};
  }
  return found->second.status;
}

Outbox ActionHost::cancel(ParticipantId requester, const Uuid& invocation) {
  const auto found = invocations_.find(invocation);
  if (found == invocations_.end() || found->second.requester != requester) return {};
  if (found->second.status.is_terminal()) return {};
  return {{found->second.provider, collab::CancelInvocation{invocation}}};
}

bool ActionHost::report(ParticipantId provider, const collab::InvocationReport& report) {
  const auto found = invocations_.find(report.invocation);
  if (found == invocations_.end() || found->second.provider != provider) return false;
  if (std::holds_alternative<collab::InvocationStatus::Unknown>(report.status.state)) return false;
  // A terminal status is final; later reports cannot revive the invocation.
  if (found->second.status.is_terminal()) return false;
  found->second.status = report.status;
  return true;
}

void ActionHost::forget(ParticipantId participant) {
  std::map<Uuid, bool> rooms_changed;
  for (const auto& published : records_) {
    if (published.provider == participant) rooms_changed[published.room] = true;
  }
  std::erase_if(records_, [&](const Published& p) { return p.provider == participant; });
  std::erase_if(provider_texts_, [&](const auto& entry) { return entry.second == participant; });
  for (const auto& [room, changed] : rooms_changed) ++generations_[room];
  for (auto it = invocations_.begin(); it != invocations_.end();) {
    if (it->second.requester == participant) {
      it = invocations_.erase(it);
      continue;
    }
    if (it->second.provider == participant && !it->second.status.is_terminal()) {
      it->second.status = {collab::InvocationStatus::Failed{"the provider left the room"}};
    }
    ++it;
  }
}

}  // namespace quen::broker
