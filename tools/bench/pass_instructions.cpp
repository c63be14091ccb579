// Instructions per loop pass of the showcase, counted by single-stepping the
// primary core of simboard through whole passes, with each routine's share. A
// benchmark, not a test:
//   bench_pass_instructions IMAGE [PASS ...]   (default: passes 1, 2 and 600)
#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "showcase_profile.hpp"
#include "text.hpp"
#include "tool_usage.hpp"

namespace {

using simboard::Board;
using simboard::open_showcase_board;

// The routine holding a link address, by the symbol table's sizes; of two names
// for one routine (func13 and its local alias) the global one.
class Routines {
 public:
  explicit Routines(const simboard::ElfImage& image) {
    for (const auto& [name, symbol] : image.symbols()) {
      if (symbol.type != 2 /* STT_FUNC */ || symbol.size == 0) continue;
      if (symbol.global || !by_start_.contains(symbol.value)) by_start_[symbol.value] = {name, symbol.size};
    }
  }
  std::string at(std::uint32_t address) const {
    auto it = by_start_.upper_bound(address);
    if (it == by_start_.begin()) return "?";
    --it;
    return address - it->first < it->second.second ? it->second.first : "?";
  }

 private:
  std::map<std::uint32_t, std::pair<std::string, std::uint32_t>> by_start_;
};

// Steps from one loop head to the next; returns the instructions per routine.
std::map<std::string, std::uint64_t> step_one_pass(Board& b, const Routines& routines) {
  constexpr std::array kStepPrimary = {simboard::ResumeMode::Step, simboard::ResumeMode::Stay};
  const std::uint32_t head = b.core(0).reg(15);
  std::map<std::string, std::uint64_t> counts;
  std::uint32_t pc = head;
  do {
    ++counts[routines.at(pc - b.options().load_address)];
    b.cores().resume(kStepPrimary);
    const auto stop = b.cores().wait_for_stop(std::chrono::seconds(10));
    if (!stop || stop->kind != simboard::StopKind::Stepped) {
      std::fprintf(stderr, "stepping stopped: %s\n", stop ? stop->detail.c_str() : "timeout");
      std::exit(1);
    }
    pc = stop->pc;
  } while (pc != head);
  return counts;
}

constexpr const char* kHelp =
    "usage: bench_pass_instructions IMAGE [PASS ...]\n"
    "Counts the instructions of whole loop passes of IMAGE (passes 1, 2 and 600 if\n"
    "none are named: in pass 600 mcount is 500 or more, which adds a call in func2),\n"
    "single-stepping the primary core of a board of its own from the head of each\n"
    "pass to the next, and prints each routine's share.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 1, INT_MAX, kHelp)) return *status;
  std::vector<std::uint64_t> passes;
  for (int i = 2; i < argc; ++i) {
    const auto pass = simboard::parse_number(argv[i], 1ull << 32);
    if (!pass || *pass == 0) {
      std::fprintf(stderr, "bench_pass_instructions: a PASS is a number from 1 on, not '%s'\n", argv[i]);
      return 2;
    }
    passes.push_back(*pass);
  }
  if (passes.empty()) passes = {1, 2, 600};
  std::sort(passes.begin(), passes.end());
  passes.erase(std::unique(passes.begin(), passes.end()), passes.end());

  for (const std::uint64_t pass : passes) {
    // A board of its own for each pass, run to its head from main: the pass count
    // misses the loop heads that the steps below (the cores' own, not the
    // debugger's) land on and leave, so a later run_passes would stop short.
    auto board = open_showcase_board(argv[1]);
    if (!board) {
      std::fprintf(stderr, "bench_pass_instructions: %s\n", board.error().c_str());
      return 1;
    }
    Board& b = **board;
    const Routines routines(b.image());
    b.run_to("main");
    // From main the first head reached is pass 1's, where 0 passes have completed.
    const auto reached = b.run_passes(pass - 1);
    if (reached.stop.kind != simboard::StopKind::Limit || b.probes().passes() != pass - 1) {
      std::fprintf(stderr, "bench_pass_instructions: no head of pass %llu: %s\n",
                   static_cast<unsigned long long>(pass), reached.stop.detail.c_str());
      return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto counts = step_one_pass(b, routines);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::uint64_t total = 0;
    for (const auto& [name, count] : counts) total += count;
    std::printf("pass %llu: %llu instructions (stepped in %.2f s)\n", static_cast<unsigned long long>(pass),
                static_cast<unsigned long long>(total), seconds);
    std::vector<std::pair<std::uint64_t, std::string>> ranked;
    for (const auto& [name, count] : counts) ranked.emplace_back(count, name);
    std::sort(ranked.rbegin(), ranked.rend());
    for (const auto& [count, name] : ranked)
      std::printf("  %8llu  %5.1f%%  %s\n", static_cast<unsigned long long>(count), 100.0 * static_cast<double>(count) / static_cast<double>(total),
                  name.c_str());
  }
  return 0;
}
