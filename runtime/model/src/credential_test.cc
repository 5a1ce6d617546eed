#include "quen/model/credential.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quen/model/testing/scoped_environment.h"

namespace quen::model {
namespace {

using model::testing::ScopedEnvironment;
using Kind = CredentialSource::Kind;

class CredentialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quen-credential-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string key_file(const std::string& text, mode_t mode) {
    auto path = (dir_ / "key").string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  std::filesystem::path dir_;
};

TEST(Credential, NoneNeedsNoKey) {
  auto key = read_credential(CredentialSource{});
  ASSERT_TRUE(key);
  EXPECT_FALSE(*key);
}

TEST(Credential, ReadsTheNamedVariableTrimmed) {
  ScopedEnvironment env;
  env.set("QUEN_TEST_MODEL_KEY", "  sk-env-1 \n");
  auto key = read_credential(CredentialSource{Kind::Environment, "QUEN_TEST_MODEL_KEY"});
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->reveal(), "sk-env-1");
}

TEST(Credential, AnUnsetOrBlankVariableNamesTheVariable) {
  ScopedEnvironment env;
  env.set("QUEN_TEST_MODEL_KEY", std::nullopt);
  auto unset = read_credential(CredentialSource{Kind::Environment, "QUEN_TEST_MODEL_KEY"});
  ASSERT_FALSE(unset);
  EXPECT_EQ(unset.error().message(),
            "the environment variable QUEN_TEST_MODEL_KEY that should hold the model key is not "
            "set");
  env.set("QUEN_TEST_MODEL_KEY", "   ");
  EXPECT_FALSE(read_credential(CredentialSource{Kind::Environment, "QUEN_TEST_MODEL_KEY"}));
}

TEST_F(CredentialFiles, ReadsAnOwnerOnlyFile) {
  auto path = key_file("sk-file-2\n", 0600);
  auto key = read_credential(CredentialSource{Kind::File, path});
  ASSERT_TRUE(key && *key) << (key ? "" : key.error().message());
  EXPECT_EQ((*key)->reveal(), "sk-file-2");
  EXPECT_TRUE(read_credential(CredentialSource{Kind::File, key_file("sk-file-2", 0400)}));
}

TEST_F(CredentialFiles, RefusesFilesOthersCanRead) {
  for (mode_t mode : {0640, 0604, 0660, 0606}) {
    auto key = read_credential(CredentialSource{Kind::File, key_file("sk-file-3", mode)});
    ASSERT_FALSE(key) << std::oct << mode;
    EXPECT_NE(key.error().message().find("chmod 600"), std::string::npos);
    EXPECT_EQ(key.error().message().find("sk-file-3"), std::string::npos);
  }
}

TEST_F(CredentialFiles, RefusesMissingEmptyAndMultiLineFiles) {
  EXPECT_FALSE(read_credential(CredentialSource{Kind::File, (dir_ / "absent").string()}));
  EXPECT_FALSE(read_credential(CredentialSource{Kind::File, key_file("\n \n", 0600)}));
  auto split = read_credential(CredentialSource{Kind::File, key_file("sk-a\nsk-b", 0600)});
  ASSERT_FALSE(split);
  EXPECT_EQ(split.error().message().find("sk-a"), std::string::npos);
  EXPECT_FALSE(read_credential(CredentialSource{Kind::File, dir_.string()}));
}

}  // namespace
}  // namespace quen::model
