// The installed man page as groff reads it: no warnings, and every option that
// `simboard --help` lists documented under its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;

class ManPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("simboard-man-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ManPageTest, GroffReadsItWithoutAWarning) {
  const auto outcome = cli_test::run_program("/usr/bin/groff", {"-man", "-ww", "-z", MAN_PAGE}, dir_, std::chrono::seconds(20));
  EXPECT_EQ(0, outcome.status);
  EXPECT_EQ("", outcome.err);
}

// The words that open the option lines of the help ("  --load ADDR   ...").
std::vector<std::string> listed_options(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  --")) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

// As roff writes it: "\-\-load".
std::string in_roff(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

TEST_F(ManPageTest, DocumentsEveryOptionOfTheHelp) {
  const auto help = cli_test::run_program(SIMBOARD_BINARY, {"--help"}, dir_, std::chrono::seconds(20));
  const std::string page = cli_test::contents(MAN_PAGE);
  const auto options = listed_options(help.out);
  ASSERT_GE(options.size(), 10u) << help.out;
  for (const std::string& option : options) {
    SCOPED_TRACE(option);
    const std::string name = in_roff(option);
    const bool entry = page.find(".TP\n.B " + name + "\n") != std::string::npos ||
                       page.find(".TP\n.BI " + name + " ") != std::string::npos;
    EXPECT_TRUE(entry) << page;
  }
}

}  // namespace
