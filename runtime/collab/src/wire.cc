// Translation between the C++ message types and the Cap'n Proto wire schema. Everything that
// reads untrusted bytes is here, behind one exception boundary.
#include "quen/collab/wire.h"

#include <capnp/message.h>
#include <capnp/serialize.h>
#include <kj/exception.h>

#include <cstring>
#include <exception>

#include "collab.capnp.h"

namespace quen::collab {
namespace {

namespace w = quen::collab::wire;

template <class>
inline constexpr bool kAlwaysFalse = false;

// ---- helpers ------------------------------------------------------------------------------

capnp::Data::Reader data_of(const Uuid& id) {
  return capnp::Data::Reader(id.bytes().data(), id.bytes().size());
}

Uuid uuid_of(capnp::Data::Reader data) {
  if (data.size() != 16) throw std::runtime_error("a UUID field does not hold 16 bytes");
  std::array<uint8_t, 16> bytes;
  std::memcpy(bytes.data(), data.begin(), 16);
  return Uuid(bytes);
}

std::string text_of(capnp::Text::Reader text) { return std::string(text.cStr(), text.size()); }

std::optional<std::string> optional_text(bool present, capnp::Text::Reader text) {
  if (!present) return std::nullopt;
  return text_of(text);
}

void set_route(w::Route::Builder out, const Route& route) {
  out.setApp(route.app);
  out.setHasRecord(route.record.has_value());
  if (route.record) out.setRecord(*route.record);
  out.setRoom(data_of(route.room));
}

Route route_of(w::Route::Reader in) {
  Route route;
  route.app = text_of(in.getApp());
  if (in.getHasRecord()) route.record = text_of(in.getRecord());
  route.room = uuid_of(in.getRoom());
  return route;
}

template <typename Builder>
void set_text_list(Builder&& init_list, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) init_list.set(static_cast<unsigned>(i), texts[i]);
}

std::vector<std::string> text_list(capnp::List<capnp::Text>::Reader list) {
  std::vector<std::string> texts;
  for (auto text : list) texts.push_back(text_of(text));
  return texts;
}

// ---- room messages --------------------------------------------------------------------------

void set_activity(w::ActivityRecord::Builder out, const ActivityRecord& in) {
  out.setInvocation(data_of(in.invocation));
  out.setAgent(in.agent);
  out.setAction(in.action);
  out.setLabel(in.label);
  out.setAppLabel(in.app_label);
  out.setResourceId(in.resource_id);
  out.setResourceLabel(in.resource_label);
  out.setActionContextJson(in.action_context_json);
  out.setState(static_cast<w::ActivityRecord::State>(in.state));
  // Absent optional texts travel as empty; a present empty code or message is not meaningful.
  if (in.code) out.setCode(*in.code);
  if (in.message) out.setMessage(*in.message);
}

ActivityRecord activity_of(w::ActivityRecord::Reader in) {
  ActivityRecord out;
  out.invocation = uuid_of(in.getInvocation());
  out.agent = text_of(in.getAgent());
  out.action = text_of(in.getAction());
  out.label = text_of(in.getLabel());
  out.app_label = text_of(in.getAppLabel());
  out.resource_id = text_of(in.getResourceId());
  out.resource_label = text_of(in.getResourceLabel());
  out.action_context_json = text_of(in.getActionContextJson());
  const auto state = static_cast<uint16_t>(in.getState());
  if (state > static_cast<uint16_t>(ActivityRecord::State::Cancelled)) {
    throw std::runtime_error("unknown activity state");
  }
  out.state = static_cast<ActivityRecord::State>(state);
  if (in.hasCode() && in.getCode().size() > 0) out.code = text_of(in.getCode());
  if (in.hasMessage() && in.getMessage().size() > 0) out.message = text_of(in.getMessage());
  return out;
}

void set_room_message(w::RoomMessage::Builder out, const RoomMessage& in) {
  std::visit(
      [&](const auto& body) {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, DocumentRequest>) {
          out.setDocumentRequest();
        } else if constexpr (std::is_same_v<T, DocumentState>) {
          auto state = out.initDocumentState();
          state.setKind(body.kind == DocumentState::Kind::Snapshot
                            ? w::DocumentState::Kind::SNAPSHOT
                            : w::DocumentState::Kind::CHANGES);
          state.setBytes(capnp::Data::Reader(body.bytes.data(), body.bytes.size()));
        } else if constexpr (std::is_same_v<T, Presence>) {
          auto presence = out.initPresence();
          std::visit(
              [&](const auto& what) {
                using P = std::decay_t<decltype(what)>;
                if constexpr (std::is_same_v<P, Presence::Announcement>) {
                  presence.setAnnouncement(data_of(what.room));
                } else if constexpr (std::is_same_v<P, Presence::Caret>) {
                  auto caret = presence.initCaret();
                  set_text_list(caret.initPath(static_cast<unsigned>(what.at.path.size())),
                                what.at.path);
                  caret.setOffset(what.at.offset);
                } else if constexpr (std::is_same_v<P, Presence::Highlight>) {
                  auto highlight = presence.initHighlight();
                  set_text_list(highlight.initPath(static_cast<unsigned>(what.path.size())),
                                what.path);
                  highlight.setStart(what.start);
                  highlight.setEnd(what.end);
                } else {
                  set_activity(presence.initActivity(), what);
                }
              },
              body.what);
        } else {
          static_assert(kAlwaysFalse<T>);
        }
      },
      in);
}

RoomMessage room_message_of(w::RoomMessage::Reader in) {
  switch (in.which()) {
    case w::RoomMessage::DOCUMENT_REQUEST:
      return DocumentRequest{};
    case w::RoomMessage::DOCUMENT_STATE: {
      auto state = in.getDocumentState();
      DocumentState out;
      switch (state.getKind()) {
        case w::DocumentState::Kind::SNAPSHOT:
          out.kind = DocumentState::Kind::Snapshot;
          break;
        case w::DocumentState::Kind::CHANGES:
          out.kind = DocumentState::Kind::Changes;
          break;
        default:
          throw std::runtime_error("unknown document state kind");
      }
      auto bytes = state.getBytes();
      out.bytes.assign(bytes.begin(), bytes.end());
      return out;
    }
    case w::RoomMessage::PRESENCE: {
      auto presence = in.getPresence();
      switch (presence.which()) {
        case w::Presence::ANNOUNCEMENT:
          return Presence{Presence::Announcement{uuid_of(presence.getAnnouncement())}};
        case w::Presence::CARET: {
          auto caret = presence.getCaret();
          return Presence{
              Presence::Caret{BlockPosition{text_list(caret.getPath()), caret.getOffset()}}};
        }
        case w::Presence::HIGHLIGHT: {
          auto highlight = presence.getHighlight();
          return Presence{Presence::Highlight{text_list(highlight.getPath()), highlight.getStart(),
                                              highlight.getEnd()}};
        }
        case w::Presence::ACTIVITY:
          return Presence{activity_of(presence.getActivity())};
      }
      throw std::runtime_error("unknown presence kind");
    }
  }
  throw std::runtime_error("unknown room message kind");
}

// ---- action host ----------------------------------------------------------------------------

void set_record(w::ActionRecord::Builder out, const ActionRecord& in) {
  out.setProvider(in.provider);
  out.setApplication(in.application);
  out.setResourceId(in.resource_id);
  out.setResourceKind(in.resource_kind);
  out.setResourceLabel(in.resource_label);
  out.setActionName(in.action_name);
  out.setActionLabel(in.action_label);
  out.setAvailable(in.available);
  out.setUnavailableReason(in.unavailable_reason);
  out.setUnavailableDetail(in.unavailable_detail);
  out.setPermission(in.permission);
  out.setRisk(in.risk);
  out.setConfirmation(in.confirmation);
  out.setConfirmationPhrase(in.confirmation_phrase);
  out.setRetry(in.retry);
  out.setReversible(in.reversible);
  out.setExecution(in.execution);
  out.setResult(in.result);
  out.setParamsJson(in.params_json);
  out.setHasDescription(in.description.has_value());
  if (in.description) out.setDescription(*in.description);
  out.setHasInput(in.input_content.has_value());
  if (in.input_content) out.setInputContent(*in.input_content);
  out.setInputConsumes(in.input_consumes);
}

ActionRecord record_of(w::ActionRecord::Reader in) {
  ActionRecord out;
  out.provider = text_of(in.getProvider());
  out.application = text_of(in.getApplication());
  out.resource_id = text_of(in.getResourceId());
  out.resource_kind = text_of(in.getResourceKind());
  out.resource_label = text_of(in.getResourceLabel());
  out.action_name = text_of(in.getActionName());
  out.action_label = text_of(in.getActionLabel());
  out.available = in.getAvailable();
  out.unavailable_reason = text_of(in.getUnavailableReason());
  out.unavailable_detail = text_of(in.getUnavailableDetail());
  out.permission = text_of(in.getPermission());
  out.risk = text_of(in.getRisk());
  out.confirmation = text_of(in.getConfirmation());
  out.confirmation_phrase = text_of(in.getConfirmationPhrase());
  out.retry = text_of(in.getRetry());
  out.reversible = in.getReversible();
  out.execution = text_of(in.getExecution());
  out.result = text_of(in.getResult());
  out.params_json = text_of(in.getParamsJson());
  out.description = optional_text(in.getHasDescription(), in.getDescription());
  out.input_content = optional_text(in.getHasInput(), in.getInputContent());
  out.input_consumes = in.getInputConsumes();
  return out;
}

void set_records(capnp::List<w::ActionRecord>::Builder out, const std::vector<ActionRecord>& in) {
  for (size_t i = 0; i < in.size(); ++i) set_record(out[static_cast<unsigned>(i)], in[i]);
}

std::vector<ActionRecord> records_of(capnp::List<w::ActionRecord>::Reader in) {
  std::vector<ActionRecord> out;
  out.reserve(in.size());
  for (auto record : in) out.push_back(record_of(record));
  return out;
}

void set_status(w::InvocationStatus::Builder out, const InvocationStatus& in) {
  std::visit(
      [&](const auto& state) {
        using T = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<T, InvocationStatus::Running>) {
          out.setRunning();
        } else if constexpr (std::is_same_v<T, InvocationStatus::Completed>) {
          out.setCompleted(state.output);
        } else if constexpr (std::is_same_v<T, InvocationStatus::Failed>) {
          out.setFailed(state.message);
        } else if constexpr (std::is_same_v<T, InvocationStatus::Cancelled>) {
          auto cancelled = out.initCancelled();
          cancelled.setHasReason(state.reason.has_value());
          if (state.reason) cancelled.setReason(*state.reason);
        } else {
          out.setUnknown();
        }
      },
      in.state);
}

InvocationStatus status_of(w::InvocationStatus::Reader in) {
  switch (in.which()) {
    case w::InvocationStatus::RUNNING:
      return {InvocationStatus::Running{}};
    case w::InvocationStatus::COMPLETED:
      return {InvocationStatus::Completed{text_of(in.getCompleted())}};
    case w::InvocationStatus::FAILED:
      return {InvocationStatus::Failed{text_of(in.getFailed())}};
    case w::InvocationStatus::CANCELLED: {
      auto cancelled = in.getCancelled();
      return {InvocationStatus::Cancelled{
          optional_text(cancelled.getHasReason(), cancelled.getReason())}};
    }
    case w::InvocationStatus::UNKNOWN:
      return {InvocationStatus::Unknown{}};
  }
  throw std::runtime_error("unknown invocation status");
}

void set_report(w::TaskReport::Builder out, const TaskReport& in) {
  out.setState(static_cast<w::TaskReport::State>(in.state));
  out.setText(in.text);
}

TaskReport report_of(w::TaskReport::Reader in) {
  const auto state = static_cast<uint16_t>(in.getState());
  if (state > static_cast<uint16_t>(TaskReport::State::Cancelled)) {
    throw std::runtime_error("unknown task report state");
  }
  return TaskReport{static_cast<TaskReport::State>(state), text_of(in.getText())};
}

// ---- frames ---------------------------------------------------------------------------------

std::vector<uint8_t> flatten(capnp::MessageBuilder& builder) {
  auto words = capnp::messageToFlatArray(builder);
  auto bytes = words.asBytes();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Decodes with the reader `read`, turning every exception of malformed input into an error.
template <typename T, typename Read>
Result<T> decode_frame(std::span<const uint8_t> frame, Read read) {
  if (frame.size() % sizeof(capnp::word) != 0) {
    return fail("frame of {} bytes is not a whole number of words", frame.size());
  }
  // The reader needs word-aligned memory; the socket buffer gives no such promise.
  std::vector<capnp::word> words(frame.size() / sizeof(capnp::word));
  // An empty frame has no storage to copy from (a null pointer memcpy must not see).
  if (!frame.empty()) std::memcpy(words.data(), frame.data(), frame.size());
  try {
    capnp::ReaderOptions options;
    options.traversalLimitInWords = words.size() * 2 + 1024;
    capnp::FlatArrayMessageReader reader(
        kj::ArrayPtr<const capnp::word>(words.data(), words.size()), options);
    return read(reader);
  } catch (const kj::Exception& error) {
    return fail("undecodable frame: {}", error.getDescription().cStr());
  } catch (const std::exception& error) {
    return fail("undecodable frame: {}", error.what());
  }
}

}  // namespace

std::vector<uint8_t> encode_client_frame(const ClientFrame& frame) {
  capnp::MallocMessageBuilder builder;
  auto out = builder.initRoot<w::Request>();
  std::visit(
      [&](const auto& in) {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, Hello>) {
          auto hello = out.initHello();
          set_route(hello.initRoute(), in.route);
          hello.setName(in.name);
          hello.setKind(in.kind);
          if (!in.token.empty()) hello.setToken(in.token);
        } else if constexpr (std::is_same_v<T, JoinRoute>) {
          set_route(out.initJoinRoute(), in.route);
        } else if constexpr (std::is_same_v<T, LeaveRoute>) {
          set_route(out.initLeaveRoute(), in.route);
        } else if constexpr (std::is_same_v<T, SendRoomMessage>) {
          auto message = out.initRoomMessage();
          message.setToOwnRoute(!in.target.has_value());
          if (in.target) set_route(message.initTarget(), *in.target);
          set_room_message(message.initBody(), in.body);
        } else if constexpr (std::is_same_v<T, CatalogueRequest>) {
          auto request = out.initCatalogueRequest();
          request.setRequestNumber(in.request_number);
          request.setHasContinuation(in.continuation.has_value());
          if (in.continuation) request.setContinuation(*in.continuation);
        } else if constexpr (std::is_same_v<T, PublishActions>) {
          set_records(out.initPublishActions(static_cast<unsigned>(in.records.size())), in.records);
        } else if constexpr (std::is_same_v<T, InvocationRequest>) {
          auto request = out.initInvocationRequest();
          request.setInvocation(data_of(in.invocation));
          request.setProvider(in.provider);
          request.setResourceId(in.resource_id);
          request.setActionName(in.action_name);
          request.setArgumentsJson(in.arguments_json);
        } else if constexpr (std::is_same_v<T, InvocationStatusRequest>) {
          out.setInvocationStatusRequest(data_of(in.invocation));
        } else if constexpr (std::is_same_v<T, InvocationCancelRequest>) {
          out.setInvocationCancelRequest(data_of(in.invocation));
        } else if constexpr (std::is_same_v<T, InvocationReport>) {
          auto report = out.initInvocationReport();
          report.setInvocation(data_of(in.invocation));
          set_status(report.initStatus(), in.status);
        } else if constexpr (std::is_same_v<T, TaskSubmit>) {
          auto submit = out.initTaskSubmit();
          submit.setRequestNumber(in.request_number);
          submit.setTaskId(in.task_id);
          submit.setTitle(in.title);
          submit.setActionContextJson(in.action_context_json);
          submit.setAgent(in.agent);
          submit.setModelPlanning(in.model_planning);
        } else if constexpr (std::is_same_v<T, TaskCancel>) {
          out.setTaskCancel(in.run_id);
        } else if constexpr (std::is_same_v<T, TaskRunUpdate>) {
          auto update = out.initTaskRunUpdate();
          update.setRunId(in.run_id);
          update.setLease(in.lease);
          set_report(update.initReport(), in.report);
        } else if constexpr (std::is_same_v<T, TaskActionRequest>) {
          auto request = out.initTaskActionRequest();
          request.setRequestNumber(in.request_number);
          request.setInvocation(data_of(in.invocation));
          request.setRunId(in.run_id);
          request.setLease(in.lease);
          request.setResourceId(in.resource_id);
          request.setActionName(in.action_name);
          request.setArgumentsJson(in.arguments_json);
          request.setProviderId(in.provider_id);
        } else if constexpr (std::is_same_v<T, TaskCancellationStatusRequest>) {
          auto request = out.initTaskCancellationStatusRequest();
          request.setRequestNumber(in.request_number);
          request.setRunId(in.run_id);
          request.setLease(in.lease);
        } else if constexpr (std::is_same_v<T, Barrier>) {
          out.setBarrier(in.token);
        } else {
          static_assert(kAlwaysFalse<T>);
        }
      },
      frame);
  return flatten(builder);
}

Result<ClientFrame> decode_client_frame(std::span<const uint8_t> frame) {
  return decode_frame<ClientFrame>(frame, [](capnp::MessageReader& reader) -> ClientFrame {
    auto in = reader.getRoot<w::Request>();
    switch (in.which()) {
      case w::Request::HELLO: {
        auto hello = in.getHello();
        return Hello{route_of(hello.getRoute()), text_of(hello.getName()), text_of(hello.getKind()),
                     text_of(hello.getToken())};
      }
      case w::Request::JOIN_ROUTE:
        return JoinRoute{route_of(in.getJoinRoute())};
      case w::Request::LEAVE_ROUTE:
        return LeaveRoute{route_of(in.getLeaveRoute())};
      case w::Request::ROOM_MESSAGE: {
        auto message = in.getRoomMessage();
        SendRoomMessage out;
        if (!message.getToOwnRoute()) out.target = route_of(message.getTarget());
        out.body = room_message_of(message.getBody());
        return out;
      }
      case w::Request::CATALOGUE_REQUEST: {
        auto request = in.getCatalogueRequest();
        return CatalogueRequest{
            request.getRequestNumber(),
            optional_text(request.getHasContinuation(), request.getContinuation())};
      }
      case w::Request::PUBLISH_ACTIONS:
        return PublishActions{records_of(in.getPublishActions())};
      case w::Request::INVOCATION_REQUEST: {
        auto request = in.getInvocationRequest();
        return InvocationRequest{uuid_of(request.getInvocation()), text_of(request.getProvider()),
                                 text_of(request.getResourceId()), text_of(request.getActionName()),
                                 text_of(request.getArgumentsJson())};
      }
      case w::Request::INVOCATION_STATUS_REQUEST:
        return InvocationStatusRequest{uuid_of(in.getInvocationStatusRequest())};
      case w::Request::INVOCATION_CANCEL_REQUEST:
        return InvocationCancelRequest{uuid_of(in.getInvocationCancelRequest())};
      case w::Request::INVOCATION_REPORT: {
        auto report = in.getInvocationReport();
        return InvocationReport{uuid_of(report.getInvocation()), status_of(report.getStatus())};
      }
      case w::Request::TASK_SUBMIT: {
        auto submit = in.getTaskSubmit();
        return TaskSubmit{submit.getRequestNumber(),  text_of(submit.getTaskId()),
                          text_of(submit.getTitle()), text_of(submit.getActionContextJson()),
                          text_of(submit.getAgent()), submit.getModelPlanning()};
      }
      case w::Request::TASK_CANCEL:
        return TaskCancel{in.getTaskCancel()};
      case w::Request::TASK_RUN_UPDATE: {
        auto update = in.getTaskRunUpdate();
        return TaskRunUpdate{update.getRunId(), text_of(update.getLease()),
                             report_of(update.getReport())};
      }
      case w::Request::TASK_ACTION_REQUEST: {
        auto request = in.getTaskActionRequest();
        return TaskActionRequest{request.getRequestNumber(),
                                 uuid_of(request.getInvocation()),
                                 request.getRunId(),
                                 text_of(request.getLease()),
                                 text_of(request.getResourceId()),
                                 text_of(request.getActionName()),
                                 text_of(request.getArgumentsJson()),
                                 request.getProviderId()};
      }
      case w::Request::TASK_CANCELLATION_STATUS_REQUEST: {
        auto request = in.getTaskCancellationStatusRequest();
        return TaskCancellationStatusRequest{request.getRequestNumber(), request.getRunId(),
                                             text_of(request.getLease())};
      }
      case w::Request::BARRIER:
        return Barrier{in.getBarrier()};
    }
    throw std::runtime_error("unknown request kind");
  });
}

std::vector<uint8_t> encode_event(const CollabEvent& event) {
  capnp::MallocMessageBuilder builder;
  auto out = builder.initRoot<w::Event>();
  std::visit(
      [&](const auto& in) {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, RoomDelivery>) {
          auto message = out.initRoomMessage();
          set_route(message.initFrom(), in.from);
          message.setFromName(in.from_name);
          set_room_message(message.initBody(), in.body);
        } else if constexpr (std::is_same_v<T, CatalogueAnswer>) {
          auto answer = out.initCatalogueAnswer();
          answer.setRequestNumber(in.request_number);
          set_records(answer.initPage(static_cast<unsigned>(in.page.size())), in.page);
          answer.setComplete(in.complete);
          answer.setHasContinuation(in.continuation.has_value());
          if (in.continuation) answer.setContinuation(*in.continuation);
          answer.setStartOver(in.start_over);
        } else if constexpr (std::is_same_v<T, CatalogueRefusal>) {
          auto refusal = out.initCatalogueRefusal();
          refusal.setRequestNumber(in.request_number);
          refusal.setError(in.error);
        } else if constexpr (std::is_same_v<T, ActionHostAnswer>) {
          auto answer = out.initActionHostAnswer();
          answer.setInvocation(data_of(in.invocation));
          answer.setIsRefusal(in.refusal.has_value());
          if (in.refusal) answer.setRefused(*in.refusal);
          set_status(answer.initStatus(), in.status);
        } else if constexpr (std::is_same_v<T, PerformInvocation>) {
          auto perform = out.initPerformInvocation();
          perform.setInvocation(data_of(in.invocation));
          perform.setResourceId(in.resource_id);
          perform.setActionName(in.action_name);
          perform.setArgumentsJson(in.arguments_json);
          perform.setRequester(in.requester);
        } else if constexpr (std::is_same_v<T, CancelInvocation>) {
          out.setCancelInvocation(data_of(in.invocation));
        } else if constexpr (std::is_same_v<T, TaskRunEvent>) {
          auto envelope = out.initTaskRun();
          envelope.setId(in.envelope.id);
          envelope.setTitle(in.envelope.title);
          envelope.setLease(in.envelope.lease);
          envelope.setActionContextJson(in.envelope.action_context_json);
          envelope.setRunId(in.envelope.run_id);
          envelope.setVersion(in.envelope.version);
          envelope.setModelPlanning(in.envelope.model_planning);
        } else if constexpr (std::is_same_v<T, TaskActionAnswer>) {
          auto answer = out.initTaskActionAnswer();
          answer.setRequestNumber(in.request_number);
          answer.setAdmitted(in.admitted);
          answer.setInvocation(data_of(in.invocation));
          set_status(answer.initStatus(), in.status);
          answer.setHasMessage(in.message.has_value());
          if (in.message) answer.setMessage(*in.message);
        } else if constexpr (std::is_same_v<T, TaskCancellationStatusAnswer>) {
          auto answer = out.initTaskCancellationStatusAnswer();
          answer.setRequestNumber(in.request_number);
          answer.setCancelled(in.cancelled);
          answer.setHasError(in.error.has_value());
          if (in.error) answer.setError(*in.error);
        } else if constexpr (std::is_same_v<T, TaskSubmitted>) {
          auto submitted = out.initTaskSubmitted();
          submitted.setRequestNumber(in.request_number);
          submitted.setRunId(in.run_id);
          submitted.setIsRefusal(in.refusal.has_value());
          if (in.refusal) submitted.setRefused(*in.refusal);
        } else if constexpr (std::is_same_v<T, TaskReportEvent>) {
          auto report = out.initTaskReport();
          report.setRunId(in.run_id);
          report.setTaskId(in.task_id);
          set_report(report.initReport(), in.report);
        } else if constexpr (std::is_same_v<T, BarrierAck>) {
          out.setBarrierAck(in.token);
        } else if constexpr (std::is_same_v<T, ErrorEvent>) {
          out.setError(in.message);
        } else {
          static_assert(kAlwaysFalse<T>);
        }
      },
      event.body());
  return flatten(builder);
}

Result<CollabEvent> decode_event(std::span<const uint8_t> frame) {
  return decode_frame<CollabEvent>(frame, [](capnp::MessageReader& reader) -> CollabEvent {
    auto in = reader.getRoot<w::Event>();
    switch (in.which()) {
      case w::Event::ROOM_MESSAGE: {
        auto message = in.getRoomMessage();
        return RoomDelivery{route_of(message.getFrom()), text_of(message.getFromName()),
                            room_message_of(message.getBody())};
      }
      case w::Event::CATALOGUE_ANSWER: {
        auto answer = in.getCatalogueAnswer();
        return CatalogueAnswer{answer.getRequestNumber(), records_of(answer.getPage()),
                               answer.getComplete(),
                               optional_text(answer.getHasContinuation(), answer.getContinuation()),
                               answer.getStartOver()};
      }
      case w::Event::CATALOGUE_REFUSAL: {
        auto refusal = in.getCatalogueRefusal();
        return CatalogueRefusal{refusal.getRequestNumber(), text_of(refusal.getError())};
      }
      case w::Event::ACTION_HOST_ANSWER: {
        auto answer = in.getActionHostAnswer();
        return ActionHostAnswer{uuid_of(answer.getInvocation()),
                                optional_text(answer.getIsRefusal(), answer.getRefused()),
                                status_of(answer.getStatus())};
      }
      case w::Event::PERFORM_INVOCATION: {
        auto perform = in.getPerformInvocation();
        return PerformInvocation{uuid_of(perform.getInvocation()), text_of(perform.getResourceId()),
                                 text_of(perform.getActionName()),
                                 text_of(perform.getArgumentsJson()),
                                 text_of(perform.getRequester())};
      }
      case w::Event::CANCEL_INVOCATION:
        return CancelInvocation{uuid_of(in.getCancelInvocation())};
      case w::Event::TASK_RUN: {
        auto envelope = in.getTaskRun();
        return TaskRunEvent{
            TaskEnvelope{text_of(envelope.getId()), text_of(envelope.getTitle()),
                         text_of(envelope.getLease()), text_of(envelope.getActionContextJson()),
                         envelope.getRunId(), envelope.getVersion(), envelope.getModelPlanning()}};
      }
      case w::Event::TASK_ACTION_ANSWER: {
        auto answer = in.getTaskActionAnswer();
        TaskActionAnswer out;
        out.request_number = answer.getRequestNumber();
        out.admitted = answer.getAdmitted();
        if (out.admitted) {
          out.invocation = uuid_of(answer.getInvocation());
          out.status = status_of(answer.getStatus());
        }
        out.message = optional_text(answer.getHasMessage(), answer.getMessage());
        return out;
      }
      case w::Event::TASK_CANCELLATION_STATUS_ANSWER: {
        auto answer = in.getTaskCancellationStatusAnswer();
        return TaskCancellationStatusAnswer{answer.getRequestNumber(), answer.getCancelled(),
                                            optional_text(answer.getHasError(), answer.getError())};
      }
      case w::Event::TASK_SUBMITTED: {
        auto submitted = in.getTaskSubmitted();
        return TaskSubmitted{submitted.getRequestNumber(), submitted.getRunId(),
                             optional_text(submitted.getIsRefusal(), submitted.getRefused())};
      }
      case w::Event::TASK_REPORT: {
        auto report = in.getTaskReport();
        return TaskReportEvent{report.getRunId(), text_of(report.getTaskId()),
                               report_of(report.getReport())};
      }
      case w::Event::BARRIER_ACK:
        return BarrierAck{in.getBarrierAck()};
      case w::Event::ERROR:
        return ErrorEvent{text_of(in.getError())};
    }
    throw std::runtime_error("unknown event kind");
  });
}

}  // namespace quen::collab
