#include "trace.h"

#include <zlib.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace bench {
namespace {

std::expected<std::string, std::string> gunzip_file(const std::string& path) {
  std::unique_ptr<gzFile_s, decltype(&gzclose)> file(gzopen(path.c_str(), "rb"), &gzclose);
  if (!file) return std::unexpected("cannot open " + path);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const int n = gzread(file.get(), buf, sizeof buf);
    if (n < 0) return std::unexpected("cannot decompress " + path);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Streams the trace into a Trace: depth tells where a value sits in the fixed layout.
class TraceSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TraceSax(Trace& trace) : trace_(trace) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t v) override { return number(static_cast<std::uint64_t>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(v); }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t& v) override {
    if (depth_ == 1 && key_ == "startContent") trace_.start_content = std::move(v);
    if (depth_ == 1 && key_ == "endContent") trace_.end_content = std::move(v);
    if (in_patch() && field_ == 2) trace_.patches.set_inserted(v);
    ++field_;
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_object() override {
    if (depth_ == 3 && in_txns_)
      trace_.txn_ends.push_back(static_cast<std::uint32_t>(trace_.patches.size()));
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (depth_ == 2 && key_ == "txns") in_txns_ = true;
    if (depth_ == 5 && in_txns_) {
      trace_.patches.add();
      field_ = 0;
    }
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) in_txns_ = false;
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ <= 1) key_ = k;
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_ = "at byte " + std::to_string(position) + ": " + e.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  // Depths: 1 top object, 2 txns array, 3 txn object, 4 patches array, 5 one patch.
  bool in_patch() const { return in_txns_ && depth_ == 5; }
  bool number(std::uint64_t v) {
    if (in_patch() && field_ == 0) trace_.patches.set_position(static_cast<std::uint32_t>(v));
    if (in_patch() && field_ == 1) trace_.patches.set_deleted(static_cast<std::uint32_t>(v));
    ++field_;
    return true;
  }

  Trace& trace_;
  int depth_ = 0;
  int field_ = 0;
  bool in_txns_ = false;
  std::string key_;
  std::string error_;
};

}  // namespace

std::expected<Trace, std::string> read_trace(const std::string& path) {
  auto text = gunzip_file(path);
  if (!text) return std::unexpected(text.error());
  Trace trace;
  TraceSax sax(trace);
  if (!nlohmann::json::sax_parse(*text, &sax))
    return std::unexpected("cannot parse " + path + " " + sax.error());
  if (trace.txn_ends.empty()) return std::unexpected(path + " holds no transactions");
  trace.patches.shrink_to_fit();
  return trace;
}

}  // namespace bench
