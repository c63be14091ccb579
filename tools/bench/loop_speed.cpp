// Loop passes per second of the showcase on simboard (cores on host threads, code
// traps for pass counting, halt detection and the ROM) against the same image on a
// bare Unicorn engine with no hooks at all. A benchmark, not a test:
//   bench_loop_speed build/sieve.elf [seconds]
#include <unicorn/unicorn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double bare_unicorn(const simboard::ElfImage& image, std::uint32_t load, double seconds) {
  simboard::Ram ram(simboard::kDefaultRamSize);
  for (const auto& s : image.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram.bytes(load + s.vaddr, s.bytes.size()).begin());
  uc_engine* uc = nullptr;
  uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_ARM | UC_MODE_BIG_ENDIAN), &uc);
  uc_ctl_set_cpu_model(uc, UC_CPU_ARM_926);
  uc_mem_map_ptr(uc, 0, ram.size(), UC_PROT_ALL, ram.data());
  std::uint32_t cpsr = 0x2d3;
  uc_reg_write(uc, UC_ARM_REG_CPSR, &cpsr);
  const auto start = Clock::now();
  uc_emu_start(uc, load + image.entry(), 0xffffffffu, static_cast<std::uint64_t>(seconds * 1e6), 0);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const std::uint32_t passes = ram.read32(load + image.symbol("mcount")->value);
  uc_close(uc);
  return passes / elapsed;
}

double on_board(const simboard::ElfImage& image, std::uint32_t load, std::uint64_t passes) {
  auto board = simboard::Board::create(image, {.load_address = load});
  if (!board) {
    std::fprintf(stderr, "%s\n", board.error().c_str());
    std::exit(1);
  }
  const auto start = Clock::now();
  (*board)->run_passes(passes);
  return static_cast<double>(passes) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE [seconds]\n", argv[0]);
    return 2;
  }
  const auto image = simboard::ElfImage::read(argv[1]);
  if (!image) {
    std::fprintf(stderr, "%s\n", image.error().c_str());
    return 1;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
  const std::uint32_t load = simboard::kDefaultLoadAddress;
  const double bare = bare_unicorn(*image, load, seconds);
  const double board = on_board(*image, load, static_cast<std::uint64_t>(bare * seconds));
  std::printf("bare unicorn  %10.0f passes/s\nsimboard      %10.0f passes/s\nratio         %10.3f (simboard / bare)\n",
              bare, board, board / bare);
  return 0;
}
