#pragma once

#include <map>
#include <optional>
#include <string>

#include <automerge/automerge.h>

#include "quen/actions/context.h"
#include "quen/agent/replicas/application_table.h"
#include "quen/agent/replicas/change_reports.h"

namespace quen::agent::replicas {

// The agent's copy of one application document.
struct Replica {
  automerge::Document doc;
  // Written into every text span the agent's actions change ("author" mark); the agent's name.
  std::string author;
  // Present only while a run acts on this replica; its change message goes into commits.
  std::optional<actions::ActionContext> action_context;
  // Every change the agent makes here carries this actor.
  automerge::ActorId actor;
  // The application that claimed the document (points into the session's ApplicationTable).
  const AppEntry* app = nullptr;
  // The document's change reports, shared by everything kept up to date from them.
  ChangeReports reports;
};

// The primary document's actor: the bytes of the agent's name.
automerge::ActorId primary_actor(std::string_view agent_name);
// Any other replica's actor: "{name}#{short name}" ("Claude#chat").
automerge::ActorId replica_actor(std::string_view agent_name, std::string_view short_name);

// A document's committed state as a key: the bytes of its heads. None while a transaction is
// open, whose operations the heads do not show.
std::optional<std::string> state_key(const automerge::Document& doc);

// What the agent is and where it listens, as the replicas need it.
struct AgentIdentity {
  std::string name;                   // the agent's name
  std::string app;                    // --app: the application id the agent serves
  std::optional<std::string> record;  // --record
};

// The primary document (none until the first word-processor snapshot) and the other
// applications' replicas keyed by short name.
struct ReplicaSet {
  std::optional<Replica> primary;
  std::map<std::string, Replica> others;

  // The replica of an application by its namespace/short name: the primary document when its
  // application has that short name, otherwise the replica in `others`; null when none.
  Replica* find(std::string_view short_name);
};

}  // namespace quen::agent::replicas
