// Files written all or nothing: when one of them cannot be written, none is, and
// what stood at the targets before stays as it was. Every kind of target a user
// may name, in a scratch directory: links are followed; devices and FIFOs are
// written in place, never replaced; other kinds and read-only files are refused.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

#include "output_files.hpp"

namespace {

namespace fs = std::filesystem;
using simboard::OutputFiles;

// Opens the target and writes all of `contents` to it.
std::expected<void, std::string> stage(OutputFiles& files, const fs::path& target, std::string_view contents) {
  const auto file = files.open(target);
  if (!file) return std::unexpected(file.error());
  files.write(*file, contents);
  return {};
}

std::expected<void, std::string> write_one(const fs::path& target, std::string_view contents) {
  OutputFiles files;
  if (auto staged = stage(files, target, contents); !staged) return staged;
  return files.commit();
}

fs::file_type type_of(const fs::path& path) { return fs::symlink_status(path).type(); }

// A device node like the system's, made in the scratch directory; false where the
// user may not make one.
bool make_device(const fs::path& path, unsigned minor) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, minor)) == 0;
}

class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind a socket");
  }
  ~BoundSocket() { ::close(fd_); }

 private:
  int fd_;
};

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
  ASSERT_TRUE(stage(files, dir_ / "a.vcd", "vcd").has_value());
  ASSERT_TRUE(stage(files, dir_ / "b.svg", "svg").has_value());
  EXPECT_EQ((std::set<std::string>{".a.vcd", ".b.svg"}), [&] {
    std::set<std::string> prefixes;
    for (const auto& name : entries()) prefixes.insert(name.substr(0, name.rfind('.')));
    return prefixes;
  }());  // only temporaries before the commit
  ASSERT_TRUE(files.commit().has_value());
  EXPECT_EQ((std::set<std::string>{"a.vcd", "b.svg"}), entries());
  EXPECT_EQ("vcd", text(dir_ / "a.vcd"));
}

// A long output goes to its temporary file as it is written, in bounded pieces,
// and still appears under its name only at the commit.
TEST_F(OutputFilesTest, ALongOutputIsWrittenAsItComes) {
  OutputFiles files;
  const auto file = files.open(dir_ / "long.vcd");
  ASSERT_TRUE(file) << file.error();
  const std::string line(100, 'x');
  for (int i = 0; i < 10'000; ++i) files.write(*file, line);
  ASSERT_EQ(1u, entries().size());
  const fs::path temporary = dir_ / *entries().begin();
  EXPECT_TRUE(temporary.filename().string().starts_with(".long.vcd."));
  EXPECT_GT(fs::file_size(temporary), 1'000'000u - 64 * 1024);  // all but what one buffer holds
  ASSERT_TRUE(files.commit());
  EXPECT_EQ((std::set<std::string>{"long.vcd"}), entries());
  EXPECT_EQ(1'000'000u, fs::file_size(dir_ / "long.vcd"));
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
      ASSERT_TRUE(stage(files, dir_ / "a.vcd", "new").has_value());
      const auto failed = stage(files, dir_ / row.second, "svg");
      ASSERT_FALSE(failed.has_value());
      EXPECT_NE(std::string::npos, failed.error().find(row.error)) << failed.error();
    }  // dropped without a commit
    EXPECT_EQ(before, entries());
    EXPECT_EQ("old", text(dir_ / "a.vcd"));
  }
}

TEST_F(OutputFilesTest, ALinkIsFollowedAndStays) {
  write(dir_ / "real.vcd", "old");
  fs::create_symlink("real.vcd", dir_ / "link.vcd");
  fs::create_symlink(dir_ / "later.vcd", dir_ / "dangling.vcd");

  ASSERT_TRUE(write_one(dir_ / "link.vcd", "new"));
  ASSERT_TRUE(write_one(dir_ / "dangling.vcd", "made"));
  EXPECT_EQ("new", text(dir_ / "real.vcd"));
  EXPECT_EQ("made", text(dir_ / "later.vcd"));
  EXPECT_EQ(fs::file_type::symlink, type_of(dir_ / "link.vcd"));
  EXPECT_EQ(fs::file_type::symlink, type_of(dir_ / "dangling.vcd"));
}

TEST_F(OutputFilesTest, AReplacedFileKeepsItsPermissions) {
  write(dir_ / "private.vcd", "old");
  fs::permissions(dir_ / "private.vcd", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_one(dir_ / "private.vcd", "new"));
  EXPECT_EQ("new", text(dir_ / "private.vcd"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(dir_ / "private.vcd").permissions());
}

TEST_F(OutputFilesTest, AFifoWithAReaderIsWrittenInPlace) {
  ASSERT_EQ(0, ::mkfifo((dir_ / "pipe").c_str(), 0600));
  auto read = std::async(std::launch::async, [&] { return text(dir_ / "pipe"); });
  while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    if (write_one(dir_ / "pipe", "through the pipe")) break;  // once the reader has it open
  }
  EXPECT_EQ("through the pipe", read.get());
  EXPECT_EQ(fs::file_type::fifo, type_of(dir_ / "pipe"));
}

TEST_F(OutputFilesTest, ACharacterDeviceIsWrittenInPlace) {
  if (!make_device(dir_ / "null", 3)) GTEST_SKIP() << "no permission to make a device node";
  ASSERT_TRUE(write_one(dir_ / "null", "discarded"));
  EXPECT_EQ(fs::file_type::character, type_of(dir_ / "null"));
  EXPECT_EQ((std::set<std::string>{"null"}), entries());  // no temporary file left
}

// Plan: each kind that cannot be written without replacing it, and a link loop;
// the target stays as it was and no temporary file is left.
TEST_F(OutputFilesTest, TargetsThatCannotBeWrittenAreRefusedAndKept) {
  write(dir_ / "readonly.vcd", "keep");
  fs::permissions(dir_ / "readonly.vcd", fs::perms::owner_read);
  ASSERT_EQ(0, ::mkfifo((dir_ / "unread").c_str(), 0600));
  const BoundSocket socket(dir_ / "socket");
  fs::create_symlink("loop", dir_ / "loop");

  struct Row {
    const char* name;
    const char* error;
    fs::file_type kept;
  };
  const Row kRows[] = {
      {"readonly.vcd", "it is read-only", fs::file_type::regular},
      {"unread", "it is a FIFO with no reader", fs::file_type::fifo},
      {"socket", "it is a socket, which is not written", fs::file_type::socket},
      {"loop", "Too many levels of symbolic links", fs::file_type::symlink},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto written = write_one(dir_ / row.name, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ("cannot write " + (dir_ / row.name).string() + ": " + row.error, written.error());
    EXPECT_EQ(row.kept, type_of(dir_ / row.name));
  }
  EXPECT_EQ("keep", text(dir_ / "readonly.vcd"));
  EXPECT_EQ(4u, entries().size());
}

// A device that fails the write (as /dev/full does) is written before any rename:
// the regular file named with it does not appear.
TEST_F(OutputFilesTest, AFailingDeviceLeavesNoRegularFile) {
  if (!make_device(dir_ / "full", 7)) GTEST_SKIP() << "no permission to make a device node";
  std::expected<void, std::string> committed;
  {
    OutputFiles files;
    ASSERT_TRUE(stage(files, dir_ / "plot.svg", "<svg/>"));
    ASSERT_TRUE(stage(files, dir_ / "full", "signals"));
    committed = files.commit();
  }
  ASSERT_FALSE(committed);
  EXPECT_EQ("cannot write " + (dir_ / "full").string() + ": No space left on device", committed.error());
  EXPECT_EQ((std::set<std::string>{"full"}), entries());
}

}  // namespace
