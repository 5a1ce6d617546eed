#include "quen/collab/events.h"

namespace quen::collab {

std::optional<Route> CollabEvent::document_request() const {
  const auto* delivery = get<RoomDelivery>();
  if (delivery && std::holds_alternative<DocumentRequest>(delivery->body)) return delivery->from;
  return std::nullopt;
}

bool CollabEvent::is_document_mutation() const {
  const auto* delivery = get<RoomDelivery>();
  return delivery && std::holds_alternative<DocumentState>(delivery->body);
}

Result<std::optional<DocumentState>> CollabEvent::document_mutation() const {
  if (!is_document_mutation()) return std::optional<DocumentState>{};
  const auto& state = std::get<DocumentState>(get<RoomDelivery>()->body);
  // A snapshot is a whole saved document; without bytes it cannot be one.
  if (state.kind == DocumentState::Kind::Snapshot && state.bytes.empty()) {
    return fail("a document snapshot arrived without any bytes");
  }
  return std::optional<DocumentState>{state};
}

std::optional<Route> CollabEvent::sender_route() const {
  if (const auto* delivery = get<RoomDelivery>()) return delivery->from;
  return std::nullopt;
}

std::string_view event_kind_name(const CollabEvent& event) {
  struct Namer {
    std::string_view operator()(const RoomDelivery& delivery) const {
      struct RoomNamer {
        std::string_view operator()(const DocumentRequest&) const { return "document request"; }
        std::string_view operator()(const DocumentState&) const { return "document state"; }
        std::string_view operator()(const Presence&) const { return "presence"; }
      };
      return std::visit(RoomNamer{}, delivery.body);
    }
    std::string_view operator()(const CatalogueAnswer&) const { return "catalogue answer"; }
    std::string_view operator()(const CatalogueRefusal&) const { return "catalogue refusal"; }
    std::string_view operator()(const ActionHostAnswer&) const { return "action-host answer"; }
    std::string_view operator()(const PerformInvocation&) const { return "perform invocation"; }
    std::string_view operator()(const CancelInvocation&) const { return "cancel invocation"; }
    std::string_view operator()(const TaskRunEvent&) const { return "task run"; }
    std::string_view operator()(const TaskActionAnswer&) const { return "task action answer"; }
    std::string_view operator()(const TaskCancellationStatusAnswer&) const {
      return "task cancellation-status answer";
    }
    std::string_view operator()(const TaskSubmitted&) const { return "task submitted"; }
    std::string_view operator()(const TaskReportEvent&) const { return "task report"; }
    std::string_view operator()(const BarrierAck&) const { return "barrier acknowledgement"; }
    std::string_view operator()(const ErrorEvent&) const { return "error"; }
  };
  return std::visit(Namer{}, event.body());
}

}  // namespace quen::collab
