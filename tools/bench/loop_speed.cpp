// Runs N loop passes of the showcase, either on simboard (cores on host threads,
// code traps for pass counting, halt detection, the ROM and the stack guard) or on
// a bare Unicorn runner: the same RAM and ROM mapped, the image loaded at the same
// offset, one uc_emu_start and one code hook at the loop head that counts the
// passes and stops the engine. Timed from outside, the two give the board's overhead:
//   bench_loop_speed IMAGE board|bare|bare-data-pages PASSES [--secondary]
// `bare` maps RAM as Unicorn's plain RAM (the engine's own speed); `bare-data-pages`
// maps it as the board does (ram_regions: the data pages as data only). With
// --secondary both run the second core too: the board releases it as usual, the
// bare runner starts it on a thread of its own at the first loop head.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "showcase_profile.hpp"
#include "text.hpp"
#include "tool_usage.hpp"

namespace {

using namespace simboard;

struct Memory {
  Ram& ram;
  std::array<std::uint8_t, kRomSize>& rom;
  std::vector<MappedRegion> ram_regions;  // empty: all of RAM as Unicorn's plain RAM
};

struct BareEngine {
  explicit BareEngine(const Memory& memory) {
    if (memory.ram_regions.empty()) {
      uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_ARM | UC_MODE_BIG_ENDIAN), &uc);
      uc_ctl_set_cpu_model(uc, UC_CPU_ARM_TI925T);
      uc_mem_map_ptr(uc, 0, memory.ram.size(), UC_PROT_ALL, memory.ram.data());
      uc_mem_map_ptr(uc, kRomBase, memory.rom.size(), UC_PROT_READ | UC_PROT_EXEC, memory.rom.data());
    } else {
      std::vector<MappedRegion> regions = memory.ram_regions;
      regions.push_back({kRomBase, memory.rom.data(), memory.rom.size(), UC_PROT_READ | UC_PROT_EXEC});
      mapped = open_engine(regions).value();
      uc = mapped->get();
    }
    std::uint32_t cpsr = 0x2d3;  // SVC mode, interrupts masked, big-endian data
    uc_reg_write(uc, UC_ARM_REG_CPSR, &cpsr);
  }
  ~BareEngine() {
    if (!mapped) uc_close(uc);
  }
  BareEngine(const BareEngine&) = delete;
  BareEngine& operator=(const BareEngine&) = delete;
  std::optional<Engine> mapped;  // as the board maps RAM
  uc_engine* uc = nullptr;
};

// The second core runs its loop until the primary is done; a stop that lands before
// its uc_emu_start has begun is lost (the call clears it), so it is repeated.
class Secondary {
 public:
  Secondary(const Memory& memory, std::uint32_t entry) : engine_(memory), entry_(entry) {}
  ~Secondary() {
    if (!thread_.joinable()) return;
    while (!done_) {
      uc_emu_stop(engine_.uc);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
  }
  Secondary(const Secondary&) = delete;
  Secondary& operator=(const Secondary&) = delete;
  void start() {
    thread_ = std::thread([this] {
      uc_emu_start(engine_.uc, entry_, 0xffffffffu, 0, 0);
      done_ = true;
    });
  }
  bool started() const { return thread_.joinable(); }

 private:
  BareEngine engine_;
  std::uint32_t entry_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct PassCounter {
  std::uint64_t target;
  std::uint64_t heads = 0;
  Secondary* secondary;
};

// The head of pass k+1 is reached when k passes have completed.
void on_loop_head(uc_engine* uc, std::uint64_t, std::uint32_t, void* p) {
  auto& counter = *static_cast<PassCounter*>(p);
  if (counter.secondary && !counter.secondary->started()) counter.secondary->start();
  if (counter.heads++ >= counter.target) uc_emu_stop(uc);
}

int bare_unicorn(const ElfImage& image, std::uint32_t load, std::uint64_t passes, bool data_pages, bool secondary) {
  const ImageProfile profile = showcase_profile(image);
  const std::uint32_t head = profile.loop_head;
  const auto mcount = image.symbol("mcount");
  if (head == 0 || !mcount) {
    std::fprintf(stderr, "bench_loop_speed: no loop head or mcount in this image\n");
    return 1;
  }
  Ram ram(kDefaultRamSize);
  for (const auto& s : image.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram.bytes(load + s.vaddr, s.bytes.size()).begin());
  auto rom = rom_contents();
  const Memory memory{ram, rom, data_pages ? ram_regions(ram, profile, load) : std::vector<MappedRegion>{}};
  BareEngine primary(memory);
  std::optional<Secondary> second;
  if (secondary) second.emplace(memory, load + profile.secondary_entry);
  PassCounter counter{passes, 0, second ? &*second : nullptr};
  uc_hook hook = 0;
  uc_hook_add(primary.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_loop_head), &counter, load + head,
              load + head);
  const uc_err err = uc_emu_start(primary.uc, load + image.entry(), 0xffffffffu, 0, 0);
  second.reset();
  std::printf("bare unicorn: %u passes (%s)\n", ram.read32(load + mcount->value), uc_strerror(err));
  return err == UC_ERR_OK ? 0 : 1;
}

int on_board(ElfImage image, std::uint32_t load, std::uint64_t passes, bool secondary) {
  auto board = create_showcase_board(std::move(image), {.load_address = load, .secondary = secondary});
  if (!board) {
    std::fprintf(stderr, "bench_loop_speed: %s\n", board.error().c_str());
    return 1;
  }
  const auto result = (*board)->run_passes(passes);
  std::printf("simboard: %llu passes\n", static_cast<unsigned long long>(result.passes));
  return 0;
}

constexpr const char* kHelp =
    "usage: bench_loop_speed IMAGE board|bare|bare-data-pages PASSES [--secondary]\n"
    "Runs PASSES loop passes of IMAGE on simboard (board) or on a bare Unicorn runner\n"
    "with the same memory (bare: RAM as Unicorn's plain RAM; bare-data-pages: mapped\n"
    "as the board maps it), to be timed from outside; --secondary runs the second\n"
    "core too.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 3, 4, kHelp)) return *status;
  const bool secondary = argc == 5;
  if (secondary && std::string_view(argv[4]) != "--secondary") {
    std::fprintf(stderr, "bench_loop_speed: unknown option '%s'\n", argv[4]);
    return 2;
  }
  const std::string_view mode = argv[2];
  const auto passes = simboard::parse_number(argv[3], 1ull << 40);
  if (mode != "board" && mode != "bare" && mode != "bare-data-pages") {
    std::fprintf(stderr, "bench_loop_speed: the runner is board, bare or bare-data-pages, not '%s'\n", argv[2]);
    return 2;
  }
  if (!passes) {
    std::fprintf(stderr, "bench_loop_speed: PASSES is a number, not '%s'\n", argv[3]);
    return 2;
  }
  auto image = ElfImage::read(argv[1]);
  if (!image) {
    std::fprintf(stderr, "bench_loop_speed: %s\n", image.error().c_str());
    return 1;
  }
  if (mode == "board") return on_board(std::move(*image), kDefaultLoadAddress, *passes, secondary);
  return bare_unicorn(*image, kDefaultLoadAddress, *passes, mode == "bare-data-pages", secondary);
}
