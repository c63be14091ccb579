// Runs N loop passes of the showcase, either on simboard (cores on host threads,
// code traps for pass counting, halt detection, the ROM and the stack guard) or on
// a bare Unicorn engine with no hooks at all, which stops at the loop head through
// Unicorn's `until` address. Timed from outside, the two give the board's overhead:
//   bench_loop_speed IMAGE board|bare PASSES
#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "showcase_profile.hpp"

namespace {

int bare_unicorn(const simboard::ElfImage& image, std::uint32_t load, std::uint64_t passes) {
  const auto main = image.symbol("main");
  simboard::Ram ram(simboard::kDefaultRamSize);
  for (const auto& s : image.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram.bytes(load + s.vaddr, s.bytes.size()).begin());
  uc_engine* uc = nullptr;
  uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_ARM | UC_MODE_BIG_ENDIAN), &uc);
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
  uc_mem_map_ptr(uc, 0, ram.size(), UC_PROT_ALL, ram.data());
  std::uint32_t cpsr = 0x2d3;
  uc_reg_write(uc, UC_ARM_REG_CPSR, &cpsr);
  // The loop head: the instruction after main's call of func_sin (found as the board does).
  auto board = simboard::create_showcase_board(image, {.load_address = load});
  const std::uint32_t head = (*board)->loop_head();
  // `until` equal to the start stops at once, so each pass is run in two legs.
  uc_emu_start(uc, load + image.entry(), head, 0, 0);
  for (std::uint64_t i = 0; i < passes; ++i) {
    uc_emu_start(uc, head, head + 4, 0, 0);
    uc_emu_start(uc, head + 4, head, 0, 0);
  }
  const std::uint32_t mcount = ram.read32(load + image.symbol("mcount")->value);
  uc_close(uc);
  std::printf("bare unicorn: %u passes\n", mcount);
  return main ? 0 : 1;
}

int on_board(const simboard::ElfImage& image, std::uint32_t load, std::uint64_t passes) {
  auto board = simboard::create_showcase_board(image, {.load_address = load});
  if (!board) return 1;
  const auto result = (*board)->run_passes(passes);
  std::printf("simboard: %llu passes\n", static_cast<unsigned long long>(result.passes));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IMAGE board|bare PASSES\n", argv[0]);
    return 2;
  }
  const auto image = simboard::ElfImage::read(argv[1]);
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().c_str());
    return 1;
  }
  const std::uint64_t passes = std::strtoull(argv[3], nullptr, 10);
  const std::string_view mode = argv[2];
  return mode == "bare" ? bare_unicorn(*image, simboard::kDefaultLoadAddress, passes)
                        : on_board(*image, simboard::kDefaultLoadAddress, passes);
}
