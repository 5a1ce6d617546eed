#include "participants.h"

#include <gtest/gtest.h>

namespace quen::broker {
namespace {

const Uuid kRoom = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
const Uuid kOtherRoom = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

TEST(Recipients, RouteMatchesOnAllThreeAndRoomWideJoinersHearEveryApp) {
  const collab::Route writer{"so.quen.word-processor", std::nullopt, kRoom};
  const collab::Route writer_file{"so.quen.word-processor", "file:/a.md", kRoom};
  const collab::Route chat{"so.quen.chat", std::nullopt, kRoom};
  ParticipantTable table;
  table[1] = Participant{1, writer, "sender", "room", {}};
  table[2] = Participant{2, writer, "same route", "room", {}};
  table[3] = Participant{3, writer_file, "other record", "room", {}};
  table[4] = Participant{4, chat, "other app", "room", {}};
  table[5] = Participant{5, writer, "agent", "agent", {collab::Route::room_wide(kRoom)}};
  table[6] = Participant{6,
                         {"so.quen.word-processor", std::nullopt, kOtherRoom},
                         "other room",
                         "room",
                         {collab::Route::room_wide(kOtherRoom)}};
  table[7] = Participant{7, chat, "joined the writer route", "room", {writer}};

  struct Case {
    ParticipantId sender;
    collab::Route target;
    std::vector<ParticipantId> expected;
  };
  const std::vector<Case> cases = {
      {1, writer, {2, 5, 7}},
      {1, writer_file, {3, 5}},
      {4, chat, {5, 7}},
      {5, writer, {1, 2, 7}},  // the sender never hears itself
      {1, collab::Route::room_wide(kRoom), {5}},
      {6, {"so.quen.word-processor", std::nullopt, kOtherRoom}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recipients(table, c.sender, c.target), c.expected) << collab::describe(c.target);
  }
}

}  // namespace
}  // namespace quen::broker
