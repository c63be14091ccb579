// Writes the seeds that are made rather than kept:
//   OUT/elf_image/     each built image whole, empty, and cut at each boundary of
//                      its layout (header, program headers, segment, section headers)
//   OUT/gdb_framing/   each packet seed file as the byte stream a client sends:
//                      framed packets, acknowledgements, a damaged checksum, Ctrl-C
// usage: fuzz_seeds PACKET_SEED_DIR OUT_DIR IMAGE...
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framing.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t be(std::string_view file, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width && offset + i < file.size(); ++i)
    value = value << 8 | static_cast<std::uint8_t>(file[offset + i]);
  return value;
}

// Lengths at which a cut image fails in a different place of the loader.
std::set<std::size_t> cut_points(std::string_view elf) {
  constexpr std::size_t kHeader = 52;
  const std::uint32_t phoff = be(elf, 28, 4), phentsize = be(elf, 42, 2), phnum = be(elf, 44, 2);
  const std::uint32_t shoff = be(elf, 32, 4), shentsize = be(elf, 46, 2), shnum = be(elf, 48, 2);
  const std::uint32_t segment = be(elf, phoff + 4, 4), filesz = be(elf, phoff + 16, 4);
  std::set<std::size_t> cuts = {0, 4, 16, kHeader - 1, kHeader, phoff + phentsize * phnum - 1,
                                segment + filesz / 2, segment + filesz, shoff, shoff + shentsize * shnum - 1,
                                elf.size() - 1};
  std::erase_if(cuts, [&](std::size_t cut) { return cut >= elf.size(); });
  return cuts;
}

void write_elf_seeds(const fs::path& out, const std::vector<fs::path>& images) {
  fs::create_directories(out);
  for (const fs::path& image : images) {
    const std::string elf = read_file(image);
    write_file(out / image.filename(), elf);
    for (std::size_t cut : cut_points(elf))
      write_file(out / (image.stem().string() + "-cut-" + std::to_string(cut)), std::string_view(elf).substr(0, cut));
  }
}

// First byte: the framing fuzzer's piece length. Then every packet acknowledged,
// the second one sent damaged first, and an interrupt at the end.
std::string client_stream(const std::string& packets) {
  std::string stream = "\x07";
  std::istringstream lines(packets);
  int index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    std::string framed = simboard::gdb::frame(line);
    if (index == 1) stream += framed.substr(0, framed.size() - 1) + (framed.back() == '0' ? '1' : '0') + "-";
    stream += framed + "+";
  }
  return stream + simboard::gdb::kInterruptByte;
}

void write_framing_seeds(const fs::path& out, const fs::path& packet_seeds) {
  fs::create_directories(out);
  for (const auto& entry : fs::directory_iterator(packet_seeds))
    write_file(out / entry.path().stem(), client_stream(read_file(entry.path())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fuzz_seeds PACKET_SEED_DIR OUT_DIR IMAGE...\n");
    return 2;
  }
  const fs::path out = argv[2];
  write_elf_seeds(out / "elf_image", std::vector<fs::path>(argv + 3, argv + argc));
  write_framing_seeds(out / "gdb_framing", argv[1]);
  return 0;
}
