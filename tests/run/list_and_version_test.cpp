// `simboard list` and `simboard --version` as a user runs them: every variable
// list names is one --watch takes, shown with the same type, and the version is
// the project's, with Unicorn's.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "simboard_process.hpp"

namespace {

using run_test::Outcome;
using run_test::run_simboard;

struct Listed {
  std::string name;
  std::string type;
};

// The rows of a two-column table "name  type" (columns two spaces or more apart).
std::vector<Listed> rows_of(const std::string& text, std::size_t columns) {
  std::vector<Listed> rows;
  std::istringstream lines(text);
  const std::regex row(columns == 2 ? R"(^(\S+) {2,}(\S.*?)$)" : R"(^(\S+) {2,}(\S.*?) {2,}.*$)");
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_match(line, m, row)) rows.push_back({m[1], m[2]});
  return rows;
}

TEST(ListCommandTest, NamesEveryWatchableVariableWithTheWatchTablesType) {
  const Outcome listed = run_simboard({"list", SHOWCASE_IMAGE});
  ASSERT_EQ(0, listed.status) << listed.err;
  auto rows = rows_of(listed.out, 2);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ("name", rows.front().name);
  EXPECT_EQ("type", rows.front().type);
  rows.erase(rows.begin());

  // A sample of each kind: file scope, a routine's static, a pointer, an array of
  // records; a frame local (sieve's count) and a register local are not there.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"mcount", "int"}, {"func2::fstatic", "int"}, {"background::bcnt1", "long int"},
      {"funcptr", "int (*)(void)"}, {"pLinkedListBuf", "strtype1 [5]"}, {"sinewave", "short int [630]"}};
  for (const auto& [name, type] : expected) {
    SCOPED_TRACE(name);
    const auto row = std::ranges::find(rows, name, &Listed::name);
    ASSERT_NE(rows.end(), row);
    EXPECT_EQ(type, row->type);
  }
  EXPECT_EQ(rows.end(), std::ranges::find(rows, "sieve::count", &Listed::name));

  std::string all;
  for (const Listed& row : rows) all += (all.empty() ? "" : ",") + row.name;
  const Outcome watched = run_simboard({"run", SHOWCASE_IMAGE, "--passes", "1", "--watch", all});
  ASSERT_EQ(0, watched.status) << watched.err;
  std::vector<Listed> table = rows_of(watched.out.substr(watched.out.find("\nname ") + 1), 3);
  table.erase(table.begin());
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(rows[i].name, table[i].name);
    EXPECT_EQ(rows[i].type, table[i].type);
  }
}

TEST(ListCommandTest, RefusesOptionsAndAMissingImage) {
  EXPECT_EQ("simboard: --passes is an option of run, not of list (try 'simboard list --help')\n",
            run_simboard({"list", SHOWCASE_IMAGE, "--passes", "3"}).err);
  EXPECT_EQ("simboard: 'list' needs an IMAGE (try 'simboard list --help')\n", run_simboard({"list"}).err);
  const Outcome missing = run_simboard({"list", "/nonexistent.elf"});
  EXPECT_NE(0, missing.status);
  EXPECT_EQ("", missing.out);
}

TEST(VersionTest, IsTheProjectsVersionWithUnicorns) {
  const Outcome outcome = run_simboard({"--version"});
  EXPECT_EQ(0, outcome.status);
  const std::string project = "simboard " PROJECT_VERSION " ";
  ASSERT_TRUE(outcome.out.starts_with(project)) << outcome.out;
  EXPECT_TRUE(std::regex_match(outcome.out.substr(project.size()), std::regex(R"(\(Unicorn 2\.\d+\.\d+\)\n)")))
      << outcome.out;
}

}  // namespace
