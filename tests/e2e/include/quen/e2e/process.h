#pragma once

#include <filesystem>
#include <string>

#include "quen/test_support/process.h"

namespace quen::e2e {

using namespace std::chrono_literals;
using test_support::Process;
using test_support::ProcessOptions;
using test_support::TempDir;

// Where a program of this build lives: "quen-broker", "quen-agent", "quen-room".
std::filesystem::path binary_path(const std::string& program);

}  // namespace quen::e2e
