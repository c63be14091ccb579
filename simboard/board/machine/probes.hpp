// The board's probes: code traps and a store guard on its cores, each from one
// part of the image's profile (a part the profile leaves out installs nothing),
// and what they count: loop passes, calls of the board ROM's routines, the
// primary reaching the halt loop. The watchdog hooks and the stack's use come
// from the profile too.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "board_options.hpp"
#include "cores.hpp"
#include "image_profile.hpp"
#include "ram.hpp"
#include "rom.hpp"

namespace simboard {

class Probes {
 public:
  // What a checkpoint keeps of them.
  struct State {
    std::uint64_t head_hits = 0;
    bool main_returned = false;
  };

  Probes(Cores& cores, Ram& ram, const ImageProfile& profile, const BoardOptions& options);

  // Run address of the first instruction of every loop pass; 0 when not found.
  std::uint32_t loop_head() const;
  std::uint64_t passes() const;  // loop passes completed since the load
  // The primary stops (a Limit stop) at the head of the pass after `passes`
  // completed ones; nullopt: never.
  void set_pass_target(std::optional<std::uint64_t> passes) { pass_target_ = passes; }
  // Called on the primary's thread at the head of every loop pass, with the number
  // of passes completed; it may read RAM. One that reads the secondary's memory
  // (`reads_secondary`) makes a deterministic board's cores take their turns one
  // after the other, since the secondary runs meanwhile otherwise. Only while all
  // cores are stopped.
  void set_pass_observer(std::function<void(std::uint64_t)> observer, bool reads_secondary = true);
  std::uint64_t rom_calls(RomRoutine routine) const;
  // The routines of the board ROM stand in for watchdog hooks: these set the
  // parameter block so that the start-up calls them (before it runs).
  void configure_watchdog(bool init, bool trigger);
  // Bytes of the primary stack written so far (the deepest byte that lost the pattern).
  std::uint32_t stack_high_water() const;

  void reset();  // after a reload: nothing counted yet
  State state() const { return {head_hits_, main_returned_}; }
  void restore(const State& state);

 private:
  void choose_turns();
  void install_halt_traps();
  void install_pass_counter();
  void install_secondary_release();
  void install_stack_guard();
  void install_rom_traps();

  Cores& cores_;
  Ram& ram_;
  const ImageProfile& profile_;
  const BoardOptions& options_;
  std::atomic<std::uint64_t> head_hits_{0};
  std::atomic<bool> main_returned_{false};
  std::optional<std::uint64_t> pass_target_;
  std::array<std::atomic<std::uint64_t>, kRomRoutines.size()> rom_calls_{};
  std::function<void(std::uint64_t)> pass_observer_;
  bool observer_reads_secondary_ = false;
};

}  // namespace simboard
