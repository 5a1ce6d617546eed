#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "participants.h"
#include "quen/base/uuid.h"
#include "quen/collab/events.h"
#include "quen/collab/messages.h"

namespace quen::broker {

// The room's catalogue of published actions and the invocations made through it.
//
// Providers publish records; each publication replaces what that provider published before.
// Participants page through the records of their own room. A continuation token names the
// catalogue generation it was cut from, so a reader whose catalogue changed between pages is
// told to start over instead of being handed a mixed list.
class ActionHost {
 public:
  struct Options {
    size_t page_size = 50;
    // When set, every catalogue request is refused with this text.
    std::optional<std::string> refusal;
  };

  explicit ActionHost(Options options) : options_(std::move(options)) {}

  // Replaces the provider's records. Records without a provider text get the provider's own
  // id in decimal. A provider text another participant already uses is refused.
  std::optional<std::string> publish(const Participant& provider,
                                     std::vector<collab::ActionRecord> records);

  collab::CollabEvent answer_catalogue(const Participant& asking,
                                       const collab::CatalogueRequest& request) const;

  // Admits an invocation and tells the provider to perform it; the refusal text otherwise.
  struct Admission {
    std::optional<std::string> refusal;
    Outbox outbox;
  };
  Admission invoke(const Participant& requester, const ParticipantTable& participants,
                   const collab::InvocationRequest& request);

  collab::InvocationStatus status(ParticipantId requester, const Uuid& invocation) const;
  // Forwards a cancel to the provider of a running invocation.
  Outbox cancel(ParticipantId requester, const Uuid& invocation);
  // A provider's report; false when the provider does not perform that invocation.
  bool report(ParticipantId provider, const collab::InvocationReport& report);

  // Forgets a participant that left: its records go, its running invocations fail.
  void forget(ParticipantId participant);

  size_t record_count() const { return records_.size(); }

 private:
  struct Published {
    ParticipantId provider;
    Uuid room;
    collab::ActionRecord record;
  };
  struct Invocation {
    ParticipantId requester;
    ParticipantId provider;
    collab::InvocationStatus status;
  };

  std::vector<const collab::ActionRecord*> records_in(const Uuid& room) const;
  uint64_t generation(const Uuid& room) const;

  Options options_;
  std::vector<Published> records_;
  std::map<Uuid, uint64_t> generations_;
  std::map<std::string, ParticipantId> provider_texts_;
  // Who first published each provider id; kept after it leaves so that nobody else can take
  // over its id (and the invocations meant for it).
  std::map<std::string, ParticipantId> first_publishers_;
  std::map<Uuid, Invocation> invocations_;
};

}  // namespace quen::broker
