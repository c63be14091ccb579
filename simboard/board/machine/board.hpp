// The simulated two-core board. It only composes: RAM, the board ROM, the image
// loaded at a load address, two cores on host threads (run_control/), and the
// probes of the image's profile. What it knows about the particular image comes in
// an ImageProfile; who drives it (the command line, the tests, a debugger through
// debugger_adapter/, replay/) it does not know.
//
// Memory map, as each core maps it:
//
//   0x00000000  RAM (BoardOptions::ram_size, 16 MiB by default), filled with
//               kFillPattern before each load
//     load + 0         the image's loadable segments (BoardOptions::load_address)
//     load + entry     where the primary starts (the ELF entry, 4)
//     load + 0x100     where the secondary starts once released (ImageProfile)
//     data_only        the pages that hold only data, mapped as data (engine.hpp)
//     image end        the secondary's stack above it (ImageProfile)
//     size - 0x10000   free RAM for a test's own data (scratch_address)
//   0xf0000000  the board ROM, 4 KiB: board-support routines and the return trap
//               of a routine the board calls (rom.hpp)
//
// board.cpp: creation, loading and state; board_run.cpp: the board's own run API;
// probes.cpp: the probes it installs.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board_options.hpp"
#include "cores.hpp"
#include "elf_image.hpp"
#include "image_profile.hpp"
#include "probes.hpp"
#include "ram.hpp"
#include "replayable.hpp"
#include "rom.hpp"
#include "routine_call.hpp"

namespace simboard {

// The board's RAM as the cores map it: the pages of the profile's data-only range
// (at the load address) as data only, from the first whole page to the page that
// holds its end (free RAM lies above it), the rest as RAM.
std::vector<MappedRegion> ram_regions(Ram& ram, const ImageProfile& profile, std::uint32_t load);

// What a run of the board's own API ended with.
struct RunResult {
  StopEvent stop;
  std::uint64_t passes = 0;  // loop passes completed so far
  bool halted() const { return stop.kind == StopKind::Halted; }
};

class Board final : public Replayable {
 public:
  static std::expected<std::unique_ptr<Board>, std::string> create(ElfImage image, ImageProfile profile,
                                                                   BoardOptions options = {});
  struct Token {  // lets only create() construct a board
   private:
    Token() = default;
    friend class Board;
  };
  Board(Token, ElfImage image, ImageProfile profile, BoardOptions options);
  ~Board();

  // Refills RAM with the pattern, loads the image afresh and puts the primary at its
  // entry; the secondary is held until released. Call counts and passes restart.
  // Running cores are stopped first and their stops dropped.
  void reload();

  RunResult run_passes(std::uint64_t passes);  // runs until `passes` more have completed
  RunResult run_to(std::uint32_t address);     // runs until the primary reaches address
  RunResult run_to(std::string_view symbol);
  // Calls a routine of the image on the primary core (stopped), arguments by the
  // procedure-call standard (beyond four on the stack), and returns r0 and r1, or
  // the stop that kept the routine from returning. Registers are restored after.
  std::expected<CallResult, StopEvent> call(std::string_view routine, std::span<const std::uint32_t> args);
  void release_secondary() override;

  const BoardOptions& options() const { return options_; }
  const ElfImage& image() const { return image_; }
  const ImageProfile& profile() const { return profile_; }
  // Run address of a symbol; throws std::out_of_range for an unknown name.
  std::uint32_t address_of(std::string_view symbol) const;
  Ram& ram() { return ram_; }
  const Ram& ram() const { return ram_; }
  // The host bytes behind [address, address + length) of RAM or the ROM; empty
  // when any byte lies outside both.
  std::span<std::uint8_t> memory(std::uint32_t address, std::size_t length);
  Cores& cores() override { return cores_; }
  const Cores& cores() const { return cores_; }
  Core& core(int index) { return cores_.core(index); }
  Probes& probes() { return probes_; }
  const Probes& probes() const { return probes_; }
  // Free RAM above the image and both stacks, for a test's own data.
  std::uint32_t scratch_address() const;

  // Replayable: the cores, the turns, which core is held and the probes' counts;
  // the RAM from the load address to the top of the secondary's stack.
  BoardSnapshot snapshot() const override;
  void restore(const BoardSnapshot& snapshot) override;
  KeptMemory kept_memory() override;

 private:
  BoardOptions options_;
  ElfImage image_;
  ImageProfile profile_;
  Ram ram_;
  std::array<std::uint8_t, kRomSize> rom_;
  Cores cores_;
  Probes probes_;
};

}  // namespace simboard
