#include "trace.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {
namespace {

class TraceFile {
 public:
  explicit TraceFile(const std::string& json, bool gzip = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "trace-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    ::close(fd);
    path_ = pattern;
    if (gzip) {
      gzFile f = gzopen(path_.c_str(), "wb");
      gzwrite(f, json.data(), static_cast<unsigned>(json.size()));
      gzclose(f);
    } else {
      FILE* f = std::fopen(path_.c_str(), "wb");
      std::fwrite(json.data(), 1, json.size(), f);
      std::fclose(f);
    }
  }
  ~TraceFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Trace, ReadsPatchesAndTransactionBoundaries) {
  TraceFile file(R"({"startContent":"ab","endContent":"xyzb",
    "txns":[{"time":"2021-01-01T00:00:00Z","patches":[[0,1,"xy"],[2,0,"z"]]},
            {"patches":[[4,0,""],[1,2],[0,0,"q"]]},{"patches":[]}]})");
  auto trace = read_trace(file.path());
  ASSERT_TRUE(trace.has_value()) << trace.error();
  EXPECT_EQ(trace->start_content, "ab");
  EXPECT_EQ(trace->end_content, "xyzb");
  ASSERT_EQ(trace->patches.size(), 5u);
  EXPECT_EQ(trace->patches[0].position, 0u);
  EXPECT_EQ(trace->patches[0].deleted, 1u);
  EXPECT_EQ(trace->patches[0].inserted, "xy");
  EXPECT_EQ(trace->patches[1].position, 2u);
  EXPECT_EQ(trace->patches[1].inserted, "z");
  EXPECT_EQ(trace->patches[2].position, 4u);
  EXPECT_EQ(trace->patches[2].inserted, "");
  // A patch that names no text inserts none, and the texts around it stay apart.
  EXPECT_EQ(trace->patches[3].deleted, 2u);
  EXPECT_EQ(trace->patches[3].inserted, "");
  EXPECT_EQ(trace->patches[4].inserted, "q");
  EXPECT_EQ(trace->txn_ends, (std::vector<std::uint32_t>{2, 5, 5}));
}

TEST(Trace, ReportsUnreadableInput) {
  EXPECT_FALSE(read_trace("/nonexistent/trace.json.gz").has_value());
  TraceFile broken(R"({"txns":[{"patches":[[0,0,"a"]]})");
  auto trace = read_trace(broken.path());
  ASSERT_FALSE(trace.has_value());
  EXPECT_NE(trace.error().find("cannot parse"), std::string::npos) << trace.error();
  TraceFile empty(R"({"startContent":"","endContent":"","txns":[]})");
  EXPECT_FALSE(read_trace(empty.path()).has_value());
}

}  // namespace
}  // namespace bench
