#include "quen/actions/contract.h"

#include <fmt/format.h>

#include "quen/base/overloaded.h"
#include "quen/base/quoted.h"

namespace quen::actions {
namespace {}  // namespace

std::string debug(Permission value) {
  switch (value) {
    case Permission::None:
      return "None";
    case Permission::Read:
      return "Read";
    case Permission::Comment:
      return "Comment";
    case Permission::Write:
      return "Write";
    case Permission::Invite:
      return "Invite";
    case Permission::Admin:
      return "Admin";
  }
  return "None";
}

std::string debug(Risk value) {
  switch (value) {
    case Risk::None:
      return "None";
    case Risk::Low:
      return "Low";
    case Risk::Destructive:
      return "Destructive";
    case Risk::Privileged:
      return "Privileged";
    case Risk::Sensitive:
      return "Sensitive";
  }
  return "None";
}

std::string debug(Retry value) {
  switch (value) {
    case Retry::Idempotent:
      return "Idempotent";
    case Retry::RetryWithInvocationId:
      return "RetryWithInvocationId";
    case Retry::AtMostOnce:
      return "AtMostOnce";
  }
  return "AtMostOnce";
}

std::string debug(const ConfirmationPolicy& value) {
  return std::visit(Overloaded{
                        [](const ConfirmationPolicy::None&) { return std::string("None"); },
                        [](const ConfirmationPolicy::Confirm&) { return std::string("Confirm"); },
                        [](const ConfirmationPolicy::Phrase& p) {
                          return fmt::format("Phrase {{ phrase: {} }}", quoted_text(p.phrase));
                        },
                    },
                    value.value);
}

std::string debug(const Execution& value) {
  return std::visit(Overloaded{
                        [](const Execution::Immediate&) { return std::string("Immediate"); },
                        [](const Execution::Background& b) {
                          return fmt::format("Background {{ cancellable: {} }}", b.cancellable);
                        },
                        [](const Execution::Streaming& s) {
                          return fmt::format("Streaming {{ item_schema: {} }}",
                                             to_json_text(s.item_schema));
                        },
                    },
                    value.value);
}

std::string debug(const ResultKind& value) {
  return std::visit(Overloaded{
                        [](const ResultKind::None&) { return std::string("None"); },
                        [](const ResultKind::Resource& r) {
                          return fmt::format("Resource {{ resource_kind: {} }}",
                                             quoted_text(r.resource_kind));
                        },
                        [](const ResultKind::Job&) { return std::string("Job"); },
                        [](const ResultKind::Json& j) {
                          return fmt::format("Json {{ schema: {} }}", to_json_text(j.schema));
                        },
                    },
                    value.value);
}

int permission_level(Permission value) {
  switch (value) {
    case Permission::None:
    case Permission::Read:
      return 0;
    case Permission::Comment:
      return 1;
    case Permission::Write:
      return 2;
    case Permission::Invite:
      return 3;
    case Permission::Admin:
      return 4;
  }
  return 0;
}

}  // namespace quen::actions
