// The history's costs on the showcase with both cores, as a debugger meets them
// (BoardDebugger): the memory it holds per 10,000 passes, how long a
// reverse-continue across PASSES passes takes against running them forward, and
// how long one reverse-stepi takes at POINTS instants spread over the history,
// after going back there and after a breakpoint hit going forward.
//   bench_history IMAGE [PASSES] [POINTS]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "board_debugger.hpp"
#include "showcase_profile.hpp"
#include "text.hpp"
#include "tool_usage.hpp"

namespace {

using namespace simboard;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

std::unique_ptr<Board> open(const char* image) {
  BoardOptions options;
  options.secondary = true;
  options.deterministic = true;
  auto board = open_showcase_board(image, options);
  if (!board) {
    fmt::print(stderr, "bench_history: {}\n", board.error());
    std::exit(2);
  }
  return std::move(*board);
}

double history_kib(BoardDebugger& d) {
  const std::string text = d.monitor("history").text;
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(R"(([0-9.]+) KiB of)"))) return 0;
  return std::stod(m[1]);
}

std::uint32_t mcount(Board& b) { return b.ram().read32(b.address_of("mcount")); }

// A breakpoint at sieve that stops only in pass `pass`.
void break_in_pass(Board& b, BoardDebugger& d, std::uint32_t pass) {
  const std::uint32_t at = b.address_of("mcount");
  d.add_breakpoint(b.address_of("sieve"), [at, pass](CoreView& core) {
    std::array<std::uint8_t, 4> bytes{};
    core.read_memory(at, bytes);
    return (std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3]) ==
           pass;
  });
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

constexpr const char* kHelp =
    "usage: bench_history IMAGE [PASSES] [POINTS]\n"
    "The history's costs on IMAGE with both cores, deterministic, as a debugger meets\n"
    "them: the memory it holds per 10,000 passes, a reverse-continue across PASSES\n"
    "passes (20,000) against running them forward, and one reverse-stepi at POINTS\n"
    "(20) instants spread over the history.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 1, 3, kHelp)) return *status;
  const auto passes_given = argc > 2 ? simboard::parse_number(argv[2], 1ull << 32) : 20000;
  const auto points_given = argc > 3 ? simboard::parse_number(argv[3], 10000) : 20;
  if (!passes_given || !points_given || *passes_given == 0 || *points_given == 0) {
    fmt::print(stderr, "bench_history: PASSES and POINTS are positive numbers\n");
    return 2;
  }
  const std::uint64_t passes = *passes_given;
  const int points = static_cast<int>(*points_given);
  auto b = open(argv[1]);
  BoardDebugger d(*b);

  b->run_passes(2);
  const auto forward = Clock::now();
  b->run_passes(passes);
  const double forward_ms = ms_since(forward);
  fmt::print("forward: {} passes in {:.0f} ms; history {:.0f} KiB, {:.0f} KiB per 10,000 passes\n", passes, forward_ms,
             history_kib(d), history_kib(d) * 10000.0 / static_cast<double>(passes));

  // Back across all of them to pass 2, where a conditional breakpoint holds.
  break_in_pass(*b, d, 2);
  const auto reverse = Clock::now();
  const auto back = d.reverse(0, ResumeMode::Continue, false);
  const double reverse_ms = ms_since(reverse);
  fmt::print("reverse-continue across {} passes: {:.0f} ms ({:.2f} x forward), at pass {}{}\n", passes, reverse_ms,
             reverse_ms / forward_ms, mcount(*b), back && back->kind == StopKind::Breakpoint ? "" : " (no hit!)");
  // Forward over the same passes with such a breakpoint there, its condition
  // tested at every pass as going back tested it (pass 1 lies behind).
  d.remove_breakpoint(b->address_of("sieve"));
  break_in_pass(*b, d, 1);
  const auto again = Clock::now();
  b->run_passes(passes);
  const double again_ms = ms_since(again);
  d.remove_breakpoint(b->address_of("sieve"));
  fmt::print("forward again over the same passes, such a breakpoint there: {:.0f} ms (reverse {:.2f} x that), at pass {}\n",
             again_ms, reverse_ms / again_ms, mcount(*b));

  // From the newest instant back to the oldest: reverse-continue to a pass, then
  // reverse-stepi of each thread there; and forward to a breakpoint in the next
  // pass, where the first reverse-stepi starts from the checkpoint of a turn's end.
  std::vector<double> steps, after_forward;
  const auto step_back = [&](int core, std::vector<double>& into) {
    const auto begin = Clock::now();
    d.reverse(core, ResumeMode::Step, false);
    into.push_back(ms_since(begin));
  };
  const std::uint32_t last = mcount(*b);
  for (int k = 1; k <= points; ++k) {
    const auto pass = static_cast<std::uint32_t>(last - (last - 2) * static_cast<std::uint64_t>(k) / points);
    break_in_pass(*b, d, pass);
    const auto reached = d.reverse(0, ResumeMode::Continue, false);
    d.remove_breakpoint(b->address_of("sieve"));
    if (!reached || reached->kind != StopKind::Breakpoint || mcount(*b) != pass) {
      fmt::print("reverse-continue to pass {} failed\n", pass);
      return 1;
    }
    for (int core = 0; core < 2; ++core)
      for (int i = 0; i < 3; ++i) step_back(core, steps);
    break_in_pass(*b, d, pass + 1);
    d.resume(std::array{ResumeMode::Continue, ResumeMode::Continue});
    const auto hit = d.wait_for_stop(std::chrono::seconds(60));
    d.remove_breakpoint(b->address_of("sieve"));
    if (!hit || hit->kind != StopKind::Breakpoint) {
      fmt::print("continue to pass {} failed\n", pass + 1);
      return 1;
    }
    step_back(k % 2, after_forward);
  }
  fmt::print("reverse-stepi at {} instants over the history: median {:.2f} ms, max {:.2f} ms ({} steps)\n", points,
             median(steps), *std::max_element(steps.begin(), steps.end()), steps.size());
  fmt::print("the first reverse-stepi after a breakpoint hit going forward: median {:.2f} ms, max {:.2f} ms ({} steps)\n",
             median(after_forward), *std::max_element(after_forward.begin(), after_forward.end()),
             after_forward.size());
  return 0;
}
