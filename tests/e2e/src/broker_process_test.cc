// The broker as a program: its socket file, its exit, and what it launches.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "quen/e2e/broker.h"

namespace quen::e2e {
namespace {

TEST(BrokerProcess, ASecondBrokerOnALiveSocketRefusesAndAStaleSocketIsReplaced) {
  auto first = Broker::start();
  ASSERT_TRUE(first);
  ProcessOptions options;
  options.args = {"--socket", first->socket_path().string()};
  Process second(binary_path("quen-broker"), options, first->dir().path());
  EXPECT_EQ(second.wait_for_exit(10s), 1);
  EXPECT_NE(second.stderr_text().find("another broker already listens on"), std::string::npos);

  // A socket file nobody listens on any more, as a crashed broker leaves it.
  TempDir dir;
  const auto stale = dir / "stale.sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  options.args = {"--socket", stale.string()};
  Process replacing(binary_path("quen-broker"), options, dir.path());
  EXPECT_TRUE(replacing.wait_for_stderr("listening", 10s)) << replacing.stderr_text();
  EXPECT_EQ(replacing.stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(stale)) << "the broker removes its socket file on exit";
}

TEST(BrokerProcess, ALaunchCommandThatCannotStartIsLoggedAndTheBrokerStaysUp) {
  auto broker = Broker::start({.launch = {"/nonexistent/quen-agent"}});
  ASSERT_TRUE(broker);
  EXPECT_TRUE(broker->process().wait_for_stderr("the launched participant exited status=127", 10s))
      << broker->log();
  EXPECT_TRUE(broker->process().running());
}

}  // namespace
}  // namespace quen::e2e
