// Files written all or nothing: when one of them cannot be written, none is, and
// what stood at the targets before stays as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "output_files.hpp"

namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "output_files_test.XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  static std::string text(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const fs::path& path, const std::string& contents) { std::ofstream(path) << contents; }

  fs::path dir_;
};

TEST_F(OutputFilesTest, CommitWritesEveryFile) {
  simboard::OutputFiles files;
  ASSERT_TRUE(files.stage(dir_ / "a.vcd", "vcd").has_value());
  ASSERT_TRUE(files.stage(dir_ / "b.svg", "svg").has_value());
  EXPECT_EQ((std::set<std::string>{".a.vcd", ".b.svg"}), [&] {
    std::set<std::string> prefixes;
    for (const auto& name : entries()) prefixes.insert(name.substr(0, name.rfind('.')));
    return prefixes;
  }());  // only temporaries before the commit
  ASSERT_TRUE(files.commit().has_value());
  EXPECT_EQ((std::set<std::string>{"a.vcd", "b.svg"}), entries());
  EXPECT_EQ("vcd", text(dir_ / "a.vcd"));
}

struct FailureRow {
  const char* name;
  const char* second;  // the target that cannot be written, within the directory
  const char* error;   // part of the message
};

// Plan: a missing directory, a directory in the target's place, one target twice.
const FailureRow kFailures[] = {
    {"missing directory", "nosuch/b.svg", "cannot write"},
    {"a directory", "sub", "Is a directory"},
    {"named twice", "a.vcd", "more than one output"},
};

TEST_F(OutputFilesTest, OneFailureLeavesNoFileAndTheOldOnesAsTheyWere) {
  for (const FailureRow& row : kFailures) {
    SCOPED_TRACE(row.name);
    fs::create_directory(dir_ / "sub");
    write(dir_ / "a.vcd", "old");
    const auto before = entries();
    {
      simboard::OutputFiles files;
      ASSERT_TRUE(files.stage(dir_ / "a.vcd", "new").has_value());
      const auto failed = files.stage(dir_ / row.second, "svg");
      ASSERT_FALSE(failed.has_value());
      EXPECT_NE(std::string::npos, failed.error().find(row.error)) << failed.error();
    }  // dropped without a commit
    EXPECT_EQ(before, entries());
    EXPECT_EQ("old", text(dir_ / "a.vcd"));
  }
}

}  // namespace
