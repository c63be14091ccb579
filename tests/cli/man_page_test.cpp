// The installed man page as groff reads it: no warnings, every option that
// `simboard --help` lists and every command that `monitor help` lists on the served
// showcase documented under its name, and no other monitor command.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board_debugger.hpp"
#include "hex.hpp"
#include "raw_client.hpp"
#include "run_program.hpp"
#include "server_thread.hpp"
#include "showcase_profile.hpp"

namespace {

namespace fs = std::filesystem;

class ManPageTest : public ::testing::Test {
 protected:
  cli_test::ScratchDirectory dir_{"simboard-man"};
};

TEST_F(ManPageTest, GroffReadsItWithoutAWarning) {
  const auto outcome = cli_test::run_program("/usr/bin/groff", {"-man", "-ww", "-z", MAN_PAGE}, dir_.path(), std::chrono::seconds(20));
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
  const auto help = cli_test::run_program(SIMBOARD_BINARY, {"--help"}, dir_.path(), std::chrono::seconds(20));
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

// "  mdw|mdh|mdb ADDR [COUNT]   show ..." -> mdw, mdh, mdb: the names a line's first word gives.
void add_names(std::set<std::string>& names, std::string_view word) {
  for (std::size_t start = 0;;) {
    const std::size_t bar = word.find('|', start);
    names.emplace(word.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) return;
    start = bar + 1;
  }
}

// The commands `monitor help` names, as the served showcase board answers it.
std::set<std::string> monitor_help_names() {
  auto board = simboard::open_showcase_board(SHOWCASE_IMAGE);
  if (!board) throw std::runtime_error(board.error());
  simboard::BoardDebugger debugger(**board);
  std::ostringstream out, log;
  std::string help;
  {
    simboard::gdb::testing::ServerThread server(debugger, {.port = 0, .out = &out, .log = &log});
    simboard::gdb::testing::RawClient client(server.port());
    client.send_packet("qRcmd," + simboard::gdb::encode_hex(std::string_view("help")));
    for (auto packet = client.read_packet(); packet && packet->starts_with('O'); packet = client.read_packet()) {
      const auto text = simboard::gdb::decode_hex(std::string_view(*packet).substr(1));
      if (text) help.append(text->begin(), text->end());
    }
  }
  std::set<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  ")) add_names(names, line.substr(2, line.find(' ', 2) - 2));
  return names;
}

// The commands of the man page's MONITOR COMMANDS section: the first word of each
// entry's heading, ".B help" or ".BR mdw | mdh | mdb ...".
std::set<std::string> man_page_monitor_names(const std::string& page) {
  const std::size_t start = page.find(".SH MONITOR COMMANDS\n");
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::set<std::string> names;
  std::istringstream lines(page.substr(start, end - start));
  for (std::string line; std::getline(lines, line);) {
    if (line != ".TP" || !std::getline(lines, line)) continue;
    std::istringstream words(line.substr(line.find(' ') + 1));
    std::string word;
    words >> word;
    if (word.starts_with('"')) word = word.substr(1);
    std::string heading = word;
    for (std::string more; words >> more && (more == "|" || heading.ends_with('|'));) heading += more;
    add_names(names, heading);
  }
  return names;
}

TEST_F(ManPageTest, DocumentsEveryMonitorCommandAndNoOther) {
  const std::set<std::string> served = monitor_help_names();
  ASSERT_GE(served.size(), 10u);
  EXPECT_EQ(served, man_page_monitor_names(cli_test::contents(MAN_PAGE)));
}

}  // namespace
