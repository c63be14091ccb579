// simboard's command line given bad input, as a user types it: the real binary on
// files made here from the real image. Each case ends with one line on stderr that
// names the problem, a non-zero exit, and nothing on stdout.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "byte_order.hpp"
#include "elf_image.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;
using cli_test::Outcome;

constexpr auto kLimit = std::chrono::seconds(20);  // every case should end at once

// Places in the image's ELF header (32-bit, big-endian).
constexpr std::size_t kClass = 4, kData = 5, kMachine = 18, kPhoff = 28;
constexpr std::size_t kPType = 0, kPVaddr = 8;  // within a program header
constexpr std::uint32_t kPtNote = 4, kEm386 = 3;

enum class Edit {
  None,            // the real image
  Missing,         // no such file
  Directory,
  Fifo,            // nobody writes into it: opening it must not wait
  Device,          // /dev/zero, endless
  ProcessMemory,   // /proc/self/mem: a regular file that fails to read
  TooLarge,        // the image followed by a hole past the size limit
  Empty,
  Truncated,       // cut in the middle of its loadable segment
  LittleEndian,    // the byte-order mark says little-endian
  Class64,         // the class mark says 64-bit
  NotArm,          // e_machine is EM_386
  NoLoadSegment,   // the one PT_LOAD made a PT_NOTE
  WrappingVaddr,   // the segment runs past 4 GiB
  VaddrBeyondRam,  // the segment lies above the board's 16 MiB of RAM
  DebugInfoZeroed,     // .debug_info all zeros: libdw fails to read it
  DebugStringsZeroed,  // .debug_str all zeros: every name empty, which libdw takes
  NoStackEnd,          // the symbol __stack_end renamed
  StackBoundsSwapped,  // __stack_start and __stack_end trade values
  NoMainLoop,          // func_sin renamed: main's loop cannot be found
};

std::span<std::uint8_t> bytes_of(std::string& file, std::size_t at, std::size_t width) {
  return std::span(reinterpret_cast<std::uint8_t*>(file.data()) + at, width);
}
void put_be(std::string& file, std::size_t at, std::uint32_t value, std::size_t width) {
  simboard::store_be(bytes_of(file, at, width), value);
}
std::uint32_t get_be32(std::string& file, std::size_t at) {
  return static_cast<std::uint32_t>(simboard::load_be(bytes_of(file, at, 4)));
}

// Offset and size of the section named `name`.
std::pair<std::size_t, std::size_t> section(std::string& file, std::string_view name) {
  constexpr std::size_t kShoff = 32, kShentsize = 46, kShnum = 48, kShstrndx = 50;
  const auto u16 = [&](std::size_t at) { return get_be32(file, at) >> 16; };
  const std::uint32_t shoff = get_be32(file, kShoff), entry = u16(kShentsize);
  const auto header = [&](std::uint32_t index, std::size_t field) { return get_be32(file, shoff + index * entry + field); };
  const std::uint32_t names = header(u16(kShstrndx), 16);
  for (std::uint32_t i = 0; i < u16(kShnum); ++i)
    if (std::string_view(file.c_str() + names + header(i, 0)) == name) return {header(i, 16), header(i, 20)};
  throw std::runtime_error("no section " + std::string(name));
}

// Offset of the value of the symbol named `name` in the symbol table.
std::size_t symbol_value_at(std::string& file, std::string_view name) {
  constexpr std::size_t kSymbolSize = 16, kValue = 4;
  const auto [symbols, size] = section(file, ".symtab");
  const std::size_t names = section(file, ".strtab").first;
  for (std::size_t at = symbols; at < symbols + size; at += kSymbolSize)
    if (std::string_view(file.c_str() + names + get_be32(file, at)) == name) return at + kValue;
  throw std::runtime_error("no symbol " + std::string(name));
}

// Renames a symbol in place by its last letter: "__stack_end" -> "__stack_enD".
void rename_symbol(std::string& file, std::string_view name) {
  const std::size_t names = section(file, ".strtab").first;
  const std::size_t entry = symbol_value_at(file, name) - 4;
  file[names + get_be32(file, entry) + name.size() - 1] = static_cast<char>(std::toupper(name.back()));
}

// Makes the file an edit describes in dir; returns its path.
fs::path make_image(Edit edit, const fs::path& dir) {
  const fs::path path = dir / "image.elf";
  fs::remove_all(path);
  if (edit == Edit::Missing) return path;
  if (edit == Edit::Directory) {
    fs::create_directory(path);
    return path;
  }
  if (edit == Edit::Fifo) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    return path;
  }
  if (edit == Edit::Device) return "/dev/zero";  // only read
  if (edit == Edit::ProcessMemory) return "/proc/self/mem";
  std::string file = cli_test::contents(SHOWCASE_IMAGE);
  const std::uint32_t phoff = get_be32(file, kPhoff);
  switch (edit) {
    case Edit::Empty: file.clear(); break;
    case Edit::Truncated: file.resize(get_be32(file, phoff + 4) + get_be32(file, phoff + 16) / 2); break;
    case Edit::LittleEndian: file[kData] = 1; break;
    case Edit::Class64: file[kClass] = 2; break;
    case Edit::NotArm: put_be(file, kMachine, kEm386, 2); break;
    case Edit::NoLoadSegment: put_be(file, phoff + kPType, kPtNote, 4); break;
    case Edit::WrappingVaddr: put_be(file, phoff + kPVaddr, 0xffffff00u, 4); break;
    case Edit::VaddrBeyondRam: put_be(file, phoff + kPVaddr, 0x01000000u, 4); break;
    case Edit::DebugInfoZeroed:
    case Edit::DebugStringsZeroed: {
      const auto [offset, size] = section(file, edit == Edit::DebugInfoZeroed ? ".debug_info" : ".debug_str");
      file.replace(offset, size, size, '\0');
      break;
    }
    case Edit::NoStackEnd: rename_symbol(file, "__stack_end"); break;
    case Edit::NoMainLoop: rename_symbol(file, "func_sin"); break;
    case Edit::StackBoundsSwapped: {
      const std::size_t start = symbol_value_at(file, "__stack_start"), end = symbol_value_at(file, "__stack_end");
      const std::uint32_t start_value = get_be32(file, start);
      put_be(file, start, get_be32(file, end), 4);
      put_be(file, end, start_value, 4);
      break;
    }
    default: break;
  }
  std::ofstream(path, std::ios::binary) << file;
  if (edit == Edit::TooLarge) fs::resize_file(path, simboard::kMaxImageFileSize + 1);
  return path;
}

// A port on loopback that something else already listens on.
class BusyPort {
 public:
  BusyPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
  }
  ~BusyPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

class CommandLineTest : public ::testing::Test {
 protected:

  // Words of a command line; {image} and {busy-port} stand for the made file and
  // the occupied port.
  Outcome simboard(std::string_view line, const fs::path& image) {
    std::vector<std::string> args;
    std::istringstream words{std::string(line)};
    for (std::string word; words >> word;) {
      if (word == "{image}") word = image.string();
      if (word == "{busy-port}") word = std::to_string(busy_.port());
      args.push_back(word);
    }
    return cli_test::run_program(SIMBOARD_BINARY, args, dir_.path(), kLimit);
  }

  static void expect_one_line_error(const Outcome& outcome, std::string_view expected) {
    EXPECT_TRUE(outcome.exited) << "killed or timed out";
    EXPECT_NE(0, outcome.status);
    EXPECT_EQ("", outcome.out);
    EXPECT_TRUE(outcome.err.starts_with("simboard: ")) << outcome.err;
    EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
    EXPECT_NE(std::string::npos, outcome.err.find(expected)) << outcome.err;
  }

  cli_test::ScratchDirectory dir_{"simboard-cli"};
  BusyPort busy_;
};

struct ImageRow {
  Edit edit;
  std::string_view expected;  // in the error line
};

// Plan: a file that is not there, not a regular file, unreadable or too large; a file too short to be an ELF, or cut
// short; an ELF of another byte order, class or machine; an ELF with nothing to
// load, or with a segment that no RAM can take; an ELF without the symbols the
// board needs, or with the stack's bounds the wrong way round (said in hex).
constexpr ImageRow kBadImages[] = {
    {Edit::Missing, "cannot open"},
    {Edit::Directory, "is a directory"},
    {Edit::Fifo, "is a FIFO"},
    {Edit::Device, "is a character device"},
    {Edit::ProcessMemory, "cannot read"},
    {Edit::TooLarge, "too large for an image (over 80 MiB)"},
    {Edit::Empty, "too short"},
    {Edit::Truncated, "truncated"},
    {Edit::LittleEndian, "little-endian"},
    {Edit::Class64, "not a 32-bit ELF"},
    {Edit::NotArm, "not an ARM ELF"},
    {Edit::NoLoadSegment, "no loadable segment"},
    {Edit::WrappingVaddr, "wraps the address space"},
    {Edit::VaddrBeyondRam, "leaves no room"},
    {Edit::NoStackEnd, "the image has no symbol '__stack_end' (the primary stack's end)"},
    {Edit::NoMainLoop, "the image has no symbol 'func_sin' (the call before the main loop)"},
    {Edit::StackBoundsSwapped,
     "the primary stack is empty: __stack_start ({__stack_end}) is not below __stack_end ({__stack_start})"},
};

// `expected` with {symbol} replaced by the symbol's value in the real image, as
// messages give addresses: "0x" and eight hex digits.
std::string with_addresses(std::string_view expected) {
  const auto real = simboard::ElfImage::read(SHOWCASE_IMAGE);
  if (!real) throw std::runtime_error(real.error());
  std::string text(expected);
  for (std::size_t open; (open = text.find('{')) != std::string::npos;) {
    const std::size_t close = text.find('}', open);
    const auto symbol = real->symbol(text.substr(open + 1, close - open - 1));
    if (!symbol) throw std::runtime_error("no symbol in " + text);
    text.replace(open, close - open + 1, fmt::format("0x{:08x}", symbol->value));
  }
  return text;
}

TEST_F(CommandLineTest, BadImagesAreRefusedByBothCommands) {
  for (const ImageRow& row : kBadImages) {
    const fs::path image = make_image(row.edit, dir_.path());
    for (std::string_view command : {"run {image} --passes 1", "serve {image} --port 0"}) {
      SCOPED_TRACE(::testing::Message() << command << " with edit " << static_cast<int>(row.edit));
      expect_one_line_error(simboard(command, image), with_addresses(row.expected));
    }
  }
}

// Plan: debugging information that libdw cannot read, and damage that it reads
// without a word; the run names the debugging information either way.
constexpr ImageRow kBadDebugInfo[] = {
    {Edit::DebugInfoZeroed, "the debugging information is unreadable"},
    {Edit::DebugStringsZeroed, "'mcount' is in the symbol table but not in the debugging information"},
};

TEST_F(CommandLineTest, DamagedDebuggingInformationIsSaidSo) {
  for (const ImageRow& row : kBadDebugInfo) {
    SCOPED_TRACE(static_cast<int>(row.edit));
    expect_one_line_error(simboard("run {image} --passes 1 --watch mcount", make_image(row.edit, dir_.path())), row.expected);
  }
}

struct ArgumentRow {
  std::string_view line;
  std::string_view expected;  // in the error line
};

// Plan: load addresses off the word grid, at the end of RAM and past 4 GiB;
// pass counts negative, not numbers, or without digits; ports above 65535,
// negative or taken; a value missing; options of the other command, unknown
// options and commands, no command and no image; values after '='; outputs and
// names that cannot be had, refused before a run too long for the time limit.
constexpr ArgumentRow kBadArguments[] = {
    {"run {image} --load 0x20002", "not a multiple of 4"},
    {"serve {image} --load 1", "not a multiple of 4"},
    {"run {image} --load 0xfff000", "leaves no room"},  // 4 KiB below the end of RAM
    {"run {image} --load 0xfffffffc", "leaves no room"},
    {"run {image} --load 0x100000000", "not an address"},
    {"run {image} --load twenty", "not an address"},
    {"run {image} --passes -5", "not a pass count"},
    {"run {image} --passes ten", "not a pass count"},
    {"run {image} --passes 0x", "not a pass count"},
    {"run {image} --passes 12abc", "not a pass count"},
    {"run {image} --passes", "needs a value"},
    {"serve {image} --port 65536", "not a port"},
    {"serve {image} --port -1", "not a port"},
    {"serve {image} --port http", "not a port"},
    {"serve {image} --port {busy-port}", "in use"},
    {"serve {image} --passes 5", "--passes is an option of run, not of serve"},
    {"run {image} --port 5", "--port is an option of serve, not of run"},
    {"run {image} --bogus", "unknown option '--bogus'"},
    {"run {image} extra", "unexpected argument 'extra'"},
    {"frobnicate {image}", "unknown command 'frobnicate'"},
    {"", "no command given"},
    {"run", "needs an IMAGE"},
    // Values after '=', and what the line holds before or after the command.
    {"run {image} --passes=ten", "--passes: 'ten' is not a pass count"},
    {"run {image} --secondary=yes", "--secondary takes no value"},
    {"serve {image} --port=http", "not a port"},
    {"help frobnicate", "no help on 'frobnicate'"},
    {"--version now", "unexpected argument 'now' after --version"},
    {"--passes 5 run {image}", "'--passes' before a command"},
    // Refused before the first of a billion passes (the time limit would end the run).
    {"run {image} --passes 1000000000 --vcd /nonexistent/dir/s.vcd", "cannot write /nonexistent/dir/s.vcd"},
    {"run {image} --passes 1000000000 --svg /", "cannot write /: Is a directory"},
    {"run {image} --passes 1000000000 --watch nosuch", "no variable 'nosuch' in the image"},
    {"run {image} --passes 1000000000 --array-svg mcount=/nonexistent.svg",
     "--array-svg: 'mcount' is an int, not an array of integers"},
};

TEST_F(CommandLineTest, BadArgumentsAreRefused) {
  const fs::path image = make_image(Edit::None, dir_.path());
  for (const ArgumentRow& row : kBadArguments) {
    SCOPED_TRACE(row.line);
    expect_one_line_error(simboard(row.line, image), row.expected);
  }
}

}  // namespace
