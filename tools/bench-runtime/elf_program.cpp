/*
 * Loads an ARM executable into memory images and a name-to-address table. read checks the file's
 * kind first, then copies the loadable segments, then collects function symbols; the first failed
 * check returns a message that starts with the path. The result owns copies of all it needs, so
 * the file and the libelf handle are closed before the caller gets it.
 */
#include "elf_program.hpp"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace bench {
namespace {

// Lets a unique_ptr close a descriptor: the pointer refers to the local int and frees no memory.
struct FileCloser {
  void operator()(const int* fd) const { ::close(*fd); }
};
struct ElfCloser {
  void operator()(Elf* elf) const { elf_end(elf); }
};

std::unexpected<std::string> failure(const std::filesystem::path& path, std::string_view what) {
  return std::unexpected(path.string() + ": " + std::string(what));
}

}  // namespace

std::expected<ElfProgram, std::string> ElfProgram::read(const std::filesystem::path& path) {
  // libelf requires this call before its other functions.
  if (elf_version(EV_CURRENT) == EV_NONE) {
    return failure(path, "libelf is unusable");
  }
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    return failure(path, "cannot open");
  }
  // Declared before the Elf handle, so it is destroyed after it: elf_end runs while the descriptor
  // is still open.
  const std::unique_ptr<int, FileCloser> file(&fd);
  const std::unique_ptr<Elf, ElfCloser> elf(elf_begin(fd, ELF_C_READ, nullptr));
  GElf_Ehdr header;
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF || gelf_getehdr(elf.get(), &header) == nullptr ||
      header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_machine != EM_ARM) {
    return failure(path, "not a 32-bit ARM ELF file");
  }

  ElfProgram program;
  program.byteOrder_ = header.e_ident[EI_DATA] == ELFDATA2MSB ? ByteOrder::kBig : ByteOrder::kLittle;

  std::size_t fileSize = 0;
  const char* fileBytes = elf_rawfile(elf.get(), &fileSize);
  std::size_t count = 0;
  if (fileBytes == nullptr || elf_getphdrnum(elf.get(), &count) != 0) {
    return failure(path, "no program headers");
  }
  for (std::size_t i = 0; i < count; ++i) {
    GElf_Phdr ph;
    if (gelf_getphdr(elf.get(), static_cast<int>(i), &ph) == nullptr || ph.p_type != PT_LOAD) {
      continue;
    }
    // The fields come from a 32-bit file but are held in 64 bits, so the sum cannot wrap. The
    // second test keeps the copy below within the segment's buffer.
    if (ph.p_offset + ph.p_filesz > fileSize || ph.p_filesz > ph.p_memsz) {
      return failure(path, "a segment lies outside the file");
    }
    // The buffer has the size in memory and starts as zeros, so the part that the file does not
    // store is already cleared: 0x100 bytes in the file and 0x180 in memory leave 0x80 zero bytes.
    Segment segment{static_cast<std::uint32_t>(ph.p_vaddr), std::vector<std::uint8_t>(ph.p_memsz),
                    (ph.p_flags & PF_X) != 0};
    std::copy_n(fileBytes + ph.p_offset, ph.p_filesz, segment.bytes.begin());
    program.segments_.push_back(std::move(segment));
  }

  for (Elf_Scn* section = elf_nextscn(elf.get(), nullptr); section != nullptr;
       section = elf_nextscn(elf.get(), section)) {
    GElf_Shdr sh;
    // An entry size of 0 is skipped because the loop below divides by it.
    if (gelf_getshdr(section, &sh) == nullptr || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0) {
      continue;
    }
    Elf_Data* data = elf_getdata(section, nullptr);
    for (std::size_t i = 0; data != nullptr && i < sh.sh_size / sh.sh_entsize; ++i) {
      GElf_Sym sym;
      const char* name = gelf_getsym(data, static_cast<int>(i), &sym) != nullptr
                             ? elf_strptr(elf.get(), sh.sh_link, sym.st_name)
                             : nullptr;
      if (name != nullptr && GELF_ST_TYPE(sym.st_info) == STT_FUNC) {
        // emplace keeps the first address when a function name occurs again.
        program.symbols_.emplace(name, static_cast<std::uint32_t>(sym.st_value));
      }
    }
  }
  return program;
}

std::optional<std::uint32_t> ElfProgram::symbol(std::string_view name) const {
  const auto it = symbols_.find(std::string(name));
  if (it == symbols_.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace bench
