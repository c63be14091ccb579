/*
 * Decodes a 32-bit ARM ELF file into an ElfImage and refuses it with a readable error when its
 * tables do not fit the file. read() takes a path through read_regular_file() to a byte buffer and
 * hands that to parse(), which can also be called on bytes already in memory. parse() checks the
 * identification bytes first, because they settle the byte order that the Reader needs for every
 * later field. read_segments() and read_symbols() then copy what they find, so the finished image
 * does not refer to the buffer.
 */
#include "elf_image.hpp"

#include <elf.h>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "byte_order.hpp"
#include "file_kind.hpp"
#include "unique_fd.hpp"

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;

// Reads fields of an ELF file in its byte order, every access checked against its size.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> file, ByteOrder order) : file_(file), order_(order) {}
  bool has(std::uint64_t offset, std::uint64_t length) const {
    // Compares by subtraction, so no sum can overflow. In a 100-byte file, offset 96 with length 8
    // fails since 8 > 4, and offset 200 fails before the subtraction could wrap.
    return offset <= file_.size() && length <= file_.size() - offset;
  }
  // The accessors do no check themselves: a caller first covers the range with has(), or relies on
  // parse() having seen a complete ELF header.
  std::uint32_t u32(std::uint64_t offset) const { return static_cast<std::uint32_t>(load(file_.subspan(offset, 4), order_)); }
  std::uint16_t u16(std::uint64_t offset) const { return static_cast<std::uint16_t>(load(file_.subspan(offset, 2), order_)); }
  std::uint8_t u8(std::uint64_t offset) const { return file_[offset]; }
  std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t length) const {
    return file_.subspan(offset, length);
  }

 private:
  std::span<const std::uint8_t> file_;
  ByteOrder order_;
};

std::expected<std::vector<Segment>, std::string> read_segments(const Reader& r) {
  // Offsets 28, 42 and 44 are e_phoff, e_phentsize and e_phnum of the ELF header.
  const std::uint32_t phoff = r.u32(28);
  const std::uint16_t phentsize = r.u16(42);
  const std::uint16_t phnum = r.u16(44);
  if (phnum == 0) return Error("no program headers");
  // Entries may be larger than Elf32_Phdr, so the file's own entry size is the stride. The product
  // is widened to 64 bits: two 16-bit factors would multiply as int and could overflow.
  if (phentsize < sizeof(Elf32_Phdr) || !r.has(phoff, std::uint64_t{phentsize} * phnum))
    return Error("program headers lie outside the file");
  std::vector<Segment> segments;
  for (std::uint16_t i = 0; i < phnum; ++i) {
    const std::uint64_t ph = phoff + std::uint64_t{phentsize} * i;
    if (r.u32(ph) != PT_LOAD) continue;
    // The fields are p_offset, p_vaddr, p_filesz and p_memsz; the physical address at ph + 12 is
    // passed over.
    const std::uint32_t offset = r.u32(ph + 4);
    const std::uint32_t vaddr = r.u32(ph + 8);
    const std::uint32_t filesz = r.u32(ph + 16);
    const std::uint32_t memsz = r.u32(ph + 20);
    if (filesz > memsz) return Error("a segment's file size exceeds its memory size");
    if (!r.has(offset, filesz)) return Error("a segment lies outside the file (truncated?)");
    // Keeps vaddr + memsz within 32 bits, which end() relies on. A segment at 0xfffffff0 may take
    // 0xf bytes; with 0x10 the sum is 0x100000000 and the file is refused.
    if (std::uint64_t{vaddr} + memsz > 0xffffffffu) return Error("a segment wraps the address space");
    const auto bytes = r.bytes(offset, filesz);
    segments.push_back({vaddr, memsz, {bytes.begin(), bytes.end()}});
  }
  if (segments.empty()) return Error("no loadable segment");
  return segments;
}

// The symbol table is optional; a malformed one is an error.
std::expected<std::unordered_map<std::string, Symbol>, std::string> read_symbols(const Reader& r) {
  std::unordered_map<std::string, Symbol> symbols;
  const std::uint32_t shoff = r.u32(32);
  const std::uint16_t shentsize = r.u16(46);
  const std::uint16_t shnum = r.u16(48);
  // A file without section headers gives an empty map, not an error.
  if (shoff == 0 || shnum == 0) return symbols;
  if (shentsize < sizeof(Elf32_Shdr) || !r.has(shoff, std::uint64_t{shentsize} * shnum))
    return Error("section headers lie outside the file");
  auto header = [&](std::uint32_t index) { return shoff + std::uint64_t{shentsize} * index; };
  for (std::uint16_t i = 0; i < shnum; ++i) {
    const std::uint64_t sh = header(i);
    if (r.u32(sh + 4) != SHT_SYMTAB) continue;
    const std::uint32_t offset = r.u32(sh + 16);
    const std::uint32_t size = r.u32(sh + 20);
    const std::uint32_t link = r.u32(sh + 24);
    // Checking link against shnum keeps header(link) inside the header table that was checked
    // above.
    if (link >= shnum || !r.has(offset, size)) return Error("symbol table lies outside the file");
    const std::uint32_t stroff = r.u32(header(link) + 16);
    const std::uint32_t strsize = r.u32(header(link) + 20);
    if (!r.has(stroff, strsize)) return Error("string table lies outside the file");
    const auto strings = r.bytes(stroff, strsize);
    // A partial entry at the end is ignored: with 16-byte entries, a size of 40 yields those at 0
    // and 16.
    for (std::uint32_t at = 0; at + sizeof(Elf32_Sym) <= size; at += sizeof(Elf32_Sym)) {
      const std::uint64_t sym = offset + at;
      const std::uint32_t name = r.u32(sym);
      // Index 0 means no name. One past the string table is skipped too, which keeps the subspan
      // below in range.
      if (name == 0 || name >= strsize) continue;
      const auto tail = strings.subspan(name);
      const auto nul = std::find(tail.begin(), tail.end(), std::uint8_t{0});
      if (nul == tail.end()) return Error("unterminated symbol name");
      std::string text(tail.begin(), nul);
      const std::uint8_t info = r.u8(sym + 12);
      const Symbol s{r.u32(sym + 4), r.u32(sym + 8), static_cast<std::uint8_t>(ELF32_ST_TYPE(info)),
                     ELF32_ST_BIND(info) != STB_LOCAL};
      // These entries name source files and sections, not functions or data.
      if (s.type == STT_FILE || s.type == STT_SECTION) continue;
      auto [it, inserted] = symbols.try_emplace(std::move(text), s);
      // Otherwise the first entry of a name stays, so of two locals or two globals the later is
      // dropped. Weak symbols count as global here, being not STB_LOCAL.
      if (!inserted && s.global && !it->second.global) it->second = s;  // a global wins
    }
  }
  return symbols;
}

// Call it straight after the failing call, before anything else can change errno.
std::string with_errno(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Opened without blocking (a FIFO would wait for a writer) and checked through the
// descriptor, so that what is read is what was checked. The size is checked again
// while reading: /proc files and growing files say less than they hold.
std::expected<std::vector<std::uint8_t>, std::string> read_regular_file(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    struct stat named {};
    // Opening a socket, for one, fails with ENXIO; naming the file's kind tells the user more than
    // the errno text.
    if (errno == ENXIO && ::stat(path.c_str(), &named) == 0) return Error(fmt::format("is {}", file_kind(named.st_mode)));
    return Error(with_errno("cannot open"));
  }
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return Error(with_errno("cannot open"));
  if (!S_ISREG(opened.st_mode)) return Error(fmt::format("is {}", file_kind(opened.st_mode)));
  const auto too_large = [] { return Error(fmt::format("too large for an image (over {} MiB)", kMaxImageFileSize >> 20)); };
  if (static_cast<std::uint64_t>(opened.st_size) > kMaxImageFileSize) return too_large();

  // One byte more than the reported size lets an unchanged file end without growing the buffer:
  // for 100 bytes, the first read can fill 100 of 101 and the next returns 0.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(opened.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    // A full buffer must grow before the next read, since a read of length 0 returns 0 and would
    // pass for the end of the file. Growth stops at kMaxImageFileSize + 1 bytes; filling that last
    // byte proves the file too large.
    if (filled == file.size()) {
      if (file.size() > kMaxImageFileSize) return too_large();
      file.resize(std::min<std::uint64_t>(2 * file.size(), kMaxImageFileSize + 1));
    }
    const ssize_t got = ::read(fd.get(), file.data() + filled, file.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error(with_errno("cannot read"));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  file.resize(filled);
  return file;
}

}  // namespace

std::expected<ElfImage, std::string> ElfImage::parse(std::span<const std::uint8_t> file,
                                                     std::optional<ByteOrder> expected) {
  // This also covers every fixed header offset read below and in the two table readers.
  if (file.size() < sizeof(Elf32_Ehdr)) return Error("not an ELF file (too short)");
  if (!std::equal(file.begin(), file.begin() + SELFMAG, ELFMAG)) return Error("not an ELF file");
  if (file[EI_CLASS] != ELFCLASS32) return Error("not a 32-bit ELF file");
  if (file[EI_DATA] != ELFDATA2MSB && file[EI_DATA] != ELFDATA2LSB) return Error("unknown ELF byte order");
  const ByteOrder order = file[EI_DATA] == ELFDATA2MSB ? ByteOrder::Big : ByteOrder::Little;
  if (expected == ByteOrder::Big && order != ByteOrder::Big)
    return Error("a little-endian ELF file; the board runs big-endian images");
  const Reader r(file, order);
  if (r.u16(18) != EM_ARM) return Error("not an ARM ELF file");
  const std::uint16_t type = r.u16(16);
  // Fixed-address and position-independent executables pass; relocatable objects and core dumps do
  // not.
  if (type != ET_EXEC && type != ET_DYN) return Error("not an executable ELF file");

  ElfImage image;
  image.order_ = order;
  image.entry_ = r.u32(24);
  auto segments = read_segments(r);
  if (!segments) return Error(segments.error());
  image.segments_ = std::move(*segments);
  auto symbols = read_symbols(r);
  if (!symbols) return Error(symbols.error());
  image.symbols_ = std::move(*symbols);
  return image;
}

std::expected<ElfImage, std::string> ElfImage::read(const std::filesystem::path& path,
                                                    std::optional<ByteOrder> expected) {
  auto file = read_regular_file(path);
  if (!file) return Error(path.string() + ": " + file.error());
  auto image = parse(*file, expected);
  if (!image) return Error(path.string() + ": " + image.error());
  return image;
}

// Counts memory beyond the file's bytes (.bss) as well; 0 for an image without segments.
std::uint32_t ElfImage::end() const {
  std::uint32_t end = 0;
  for (const Segment& s : segments_) end = std::max(end, s.vaddr + s.memsz);
  return end;
}

std::optional<Symbol> ElfImage::symbol(std::string_view name) const {
  // The map is keyed by std::string, so the view is copied for the lookup.
  const auto it = symbols_.find(std::string(name));
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}

}  // namespace simboard
