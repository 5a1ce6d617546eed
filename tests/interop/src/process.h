// Runs a child process and collects what it prints; used to drive the reference scripts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace interop {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the process could not start or was killed
  std::string out;
  std::string err;
};

// Runs argv[0] (searched in PATH) with `argv` in `cwd`, with `input` on its standard input.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                          const std::string& input = {});

}  // namespace interop
