#include "quen/model/credential.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "quen/base/unicode.h"

namespace quen::model {
namespace {

constexpr size_t kMaxKeyFileBytes = 64 * 1024;

// Closes a descriptor on every path out of the reader.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

void wipe(std::string& text) {
  volatile char* bytes = text.data();
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
  text.clear();
}

Result<std::optional<Secret>> key_from_text(std::string text, const std::string& where) {
  std::string key(unicode::trim(text));
  wipe(text);
  if (key.empty()) return fail("{} holds no key", where);
  for (char c : key) {
    // A key travels in a header: a line break inside it would split the request.
    if (c == '\r' || c == '\n' || c == '\0') {
      wipe(key);
      return fail("{} holds more than one line", where);
    }
  }
  return std::optional<Secret>(Secret(std::move(key)));
}

Result<std::optional<Secret>> read_key_file(const std::string& path) {
  auto where = fmt::format("the key file {}", path);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return fail("cannot open {}: {}", where, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail("cannot read {}: {}", where, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail("{} is not a regular file", where);
  if (info.st_uid != ::geteuid()) return fail("{} belongs to another user", where);
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return fail("{} may be read by others; make it readable by its owner only (chmod 600)", where);
  }
  if (static_cast<size_t>(info.st_size) > kMaxKeyFileBytes) return fail("{} is too large", where);
  std::string text;
  char buffer[4096];
  while (true) {
    auto got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      wipe(text);
      return fail("cannot read {}: {}", where, std::strerror(errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxKeyFileBytes) {
      wipe(text);
      return fail("{} is too large", where);
    }
  }
  std::memset(buffer, 0, sizeof buffer);
  return key_from_text(std::move(text), where);
}

}  // namespace

Secret::~Secret() { wipe(value_); }

Result<std::optional<Secret>> read_credential(const CredentialSource& source) {
  switch (source.kind) {
    case CredentialSource::Kind::None:
      return std::optional<Secret>();
    case CredentialSource::Kind::Environment: {
      const char* value = std::getenv(source.name.c_str());
      if (value == nullptr || *value == '\0') {
        return fail("the environment variable {} that should hold the model key is not set",
                    source.name);
      }
      return key_from_text(value, fmt::format("the environment variable {}", source.name));
    }
    case CredentialSource::Kind::File:
      return read_key_file(source.name);
  }
  return fail("unknown credential source");
}

}  // namespace quen::model
