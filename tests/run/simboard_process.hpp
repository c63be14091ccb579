// Runs the real build/simboard binary with arguments and collects its exit
// status, standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_directory.hpp"

namespace run_test {

inline constexpr const char* kSimboard = SIMBOARD_BINARY;

struct Outcome {
  int status = -1;  // the exit status
  std::string out;
  std::string err;
};

inline std::string quoted_for_shell(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline Outcome run_simboard(const std::vector<std::string>& args) {
  const ScratchDirectory streams;  // apart from any directory the test looks into
  std::string command = quoted_for_shell(kSimboard);
  for (const std::string& a : args) command += " " + quoted_for_shell(a);
  command += " >" + quoted_for_shell(streams / "out") + " 2>" + quoted_for_shell(streams / "err") + " </dev/null";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = file_text(streams / "out");
  outcome.err = file_text(streams / "err");
  return outcome;
}

}  // namespace run_test
