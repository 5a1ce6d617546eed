// A person stops the agent (SIGTERM or SIGINT) in the middle of a run of several steps: the
// step in progress is finished, the instruction is replaced by a reply saying how far the run
// got, the change reaches the room, and the agent exits cleanly.
#include <gtest/gtest.h>

#include <signal.h>

#include "document_room_test.h"

namespace quen::e2e::document {
namespace {

TEST(DocumentStop, AStoppedRunFinishesItsStepAndSaysHowFarItGot) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    DocumentRoom room;
    room.host_markdown("First paragraph.\n\nSecond paragraph.\n",
                       {"--say", "Claude: align right and insert a page break and insert a table"});
    // Each step waits a while after its edit, so the signal comes while the run is under way.
    auto agent = e2e::start_agent(room.broker(), room.room(), {"--no-model", "--pace-ms", "1500"});
    ASSERT_TRUE(agent->wait_for_stderr("performed a discovered operation", 60s))
        << agent->stderr_text();
    ::kill(agent->pid(), signal);
    ASSERT_EQ(agent->wait_for_exit(60s), 0) << agent->stderr_text();

    auto view = room.wait_for_host(
        [](const HostView& v) { return v.contains_text("I was stopped after"); });
    EXPECT_TRUE(view.contains_text("of 3 steps.")) << view.markdown;
    EXPECT_FALSE(view.contains_text("align right and insert")) << view.markdown;
    EXPECT_FALSE(view.contains_text("I was stopped after 3 of 3")) << view.markdown;
    // The first step was carried out whole, on the paragraph the instruction was written under.
    auto above = view.find("Second paragraph.");
    ASSERT_TRUE(above) << view.markdown;
    EXPECT_EQ(str_attr(*above, "align"), "right") << view.markdown;
  }
}

}  // namespace
}  // namespace quen::e2e::document
