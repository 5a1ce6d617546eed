#include "quen/collab/wire.h"

#include <gtest/gtest.h>

namespace quen::collab {
namespace {

const Uuid kWireRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const Uuid kInvocation = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

ActionRecord sample_record() {
  ActionRecord record;
  record.provider = "12";
  record.application = "word-processor";
  record.resource_id = "word-processor.section:intro";
  record.resource_kind = "word_processor.section";
  record.resource_label = "Introduction";
  record.action_name = "insert-table";
  record.action_label = "Insert a table";
  record.available = false;
  record.unavailable_reason = "busy";
  record.permission = "write";
  record.confirmation = "phrase";
  record.confirmation_phrase = "yes";
  record.reversible = true;
  record.params_json = R"([{"name":"rows"}])";
  record.description = "";  // present but empty is not the same as absent
  record.input_content = "quen.content";
  record.input_consumes = true;
  return record;
}

TEST(Wire, EveryClientFrameSurvivesTheRoundTrip) {
  const Route own{"so.quen.word-processor", "file:/tmp/a b.md", kWireRoom};
  const std::vector<ClientFrame> frames = {
      Hello{own, "Claude", "agent"},
      JoinRoute{Route::room_wide(kWireRoom)},
      LeaveRoute{Route::room_wide(kWireRoom)},
      SendRoomMessage{std::nullopt, DocumentRequest{}},
      SendRoomMessage{Route{"so.quen.chat", std::nullopt, kWireRoom},
                      DocumentState{DocumentState::Kind::Snapshot, {0x85, 0x6f, 0x4a, 0x83}}},
      SendRoomMessage{std::nullopt, Presence{Presence::Announcement{kWireRoom}}},
      SendRoomMessage{std::nullopt, Presence{Presence::Caret{{{"wp_block", "b1"}, 12}}}},
      SendRoomMessage{std::nullopt, Presence{Presence::Highlight{{"wp_block", "b1"}, 2, 9}}},
      SendRoomMessage{std::nullopt, Presence{ActivityRecord{
                                        kInvocation, "Claude", "word-processor.edit", "Insert text",
                                        "Word Processor", "word-processor.document",
                                        "Open document", "{}", ActivityRecord::State::Failed,
                                        "no_change", "The operation made no change"}}},
      CatalogueRequest{1, std::nullopt},
      CatalogueRequest{18446744073709551615ull, "3:40"},
      PublishActions{{sample_record(), ActionRecord{}}},
      InvocationRequest{kInvocation, "12", "r", "a", R"({"x":1})"},
      InvocationStatusRequest{kInvocation},
      InvocationCancelRequest{kInvocation},
      InvocationReport{kInvocation, {InvocationStatus::Cancelled{"stopped"}}},
      InvocationReport{kInvocation, {InvocationStatus::Cancelled{}}},
      TaskSubmit{4, "task-1", "Summarise", "{}", "Claude", true},
      TaskCancel{9},
      TaskRunUpdate{9, "lease", TaskReport{TaskReport::State::Progress, "Running 1/2 · x"}},
      TaskActionRequest{5, kInvocation, 9, "lease", "r", "a", "{}", 12},
      TaskCancellationStatusRequest{6, 9, "lease"},
      Barrier{77},
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    const auto bytes = encode_client_frame(frames[i]);
    auto decoded = decode_client_frame(bytes);
    ASSERT_TRUE(decoded.has_value()) << "frame " << i << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, frames[i]) << "frame " << i;
  }
}

TEST(Wire, EveryEventSurvivesTheRoundTrip) {
  const Route from{"so.quen.chat", std::nullopt, kWireRoom};
  const std::vector<CollabEvent> events = {
      RoomDelivery{from, "room", DocumentRequest{}},
      RoomDelivery{from, "room", DocumentState{DocumentState::Kind::Changes, {1, 2, 3}}},
      CatalogueAnswer{3, {sample_record()}, false, "1:1", false},
      CatalogueAnswer{4, {}, false, std::nullopt, true},
      CatalogueRefusal{5, "no"},
      ActionHostAnswer{kInvocation, std::nullopt, {InvocationStatus::Completed{"done"}}},
      ActionHostAnswer{kInvocation, "unknown provider", {InvocationStatus::Unknown{}}},
      PerformInvocation{kInvocation, "r", "a", "{}", "Claude"},
      CancelInvocation{kInvocation},
      TaskRunEvent{TaskEnvelope{"t", "title", "lease", "{}", 3, 1, true}},
      TaskActionAnswer{6, true, kInvocation, {InvocationStatus::Running{}}, std::nullopt},
      TaskActionAnswer{7, false, Uuid{}, {}, "refused"},
      TaskCancellationStatusAnswer{8, true, std::nullopt},
      TaskCancellationStatusAnswer{9, false, "unknown task run"},
      TaskSubmitted{10, 3, std::nullopt},
      TaskReportEvent{3, "t", TaskReport{TaskReport::State::Cancelled, "Cancelled"}},
      BarrierAck{11},
      ErrorEvent{"bad"},
  };
  for (size_t i = 0; i < events.size(); ++i) {
    auto decoded = decode_event(encode_event(events[i]));
    ASSERT_TRUE(decoded.has_value()) << "event " << i << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, events[i]) << "event " << i;
  }
}

TEST(Wire, MalformedFramesAreErrorsNotCrashes) {
  auto valid = encode_client_frame(Hello{Route{"a", std::nullopt, kWireRoom}, "n", "agent"});
  std::vector<std::vector<uint8_t>> broken;
  broken.push_back(std::vector<uint8_t>(valid.begin(), valid.end() - 8));  // truncated
  broken.push_back(std::vector<uint8_t>(64, 0xff));                        // garbage
  auto wrong_pointer = valid;
  for (size_t i = 8; i < wrong_pointer.size(); ++i) wrong_pointer[i] ^= 0x5a;
  broken.push_back(wrong_pointer);
  broken.push_back(std::vector<uint8_t>(3, 1));  // not even a word
  for (size_t i = 0; i < broken.size(); ++i) {
    auto decoded = decode_client_frame(broken[i]);
    EXPECT_FALSE(decoded.has_value()) << "case " << i;
    auto event = decode_event(broken[i]);
    EXPECT_FALSE(event.has_value()) << "case " << i;
  }
}

TEST(CollabEvent, DocumentMutationOnlyForDocumentState) {
  const Route from{"so.quen.word-processor", std::nullopt, kWireRoom};
  CollabEvent changes = RoomDelivery{from, "room", DocumentState{DocumentState::Kind::Changes, {}}};
  CollabEvent empty_snapshot =
      RoomDelivery{from, "room", DocumentState{DocumentState::Kind::Snapshot, {}}};
  CollabEvent request = RoomDelivery{from, "room", DocumentRequest{}};

  ASSERT_TRUE(changes.is_document_mutation());
  EXPECT_TRUE(changes.document_mutation()->has_value());
  EXPECT_FALSE(empty_snapshot.document_mutation().has_value());
  EXPECT_FALSE(request.is_document_mutation());
  EXPECT_FALSE(request.document_mutation()->has_value());
  EXPECT_EQ(request.document_request(), from);
}

}  // namespace
}  // namespace quen::collab
