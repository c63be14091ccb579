// Soak: both cores of the board run the real image for many loop passes, checked
// against the tests' model of the loop; kHelp says what and how.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "board_debugger.hpp"
#include "board_variables.hpp"
#include "byte_order.hpp"
#include "loop_model.hpp"
#include "resident_memory.hpp"
#include "showcase_profile.hpp"
#include "text.hpp"
#include "tool_usage.hpp"

namespace {

using showcase_test::LoopModel;

// kHelp spells these values out as text, so a change to the default passes, the check interval or
// the report interval has to be made there too. Progress is looked at only after a check, so a
// report line appears when a check lands on a multiple of 500,000, or at the end.
constexpr std::uint64_t kDefaultPasses = 10'000'000;
constexpr std::uint64_t kDefaultCheckEvery = 5'000;
constexpr std::uint64_t kReportEvery = 500'000;
constexpr int kFailuresShown = 20;

constexpr const char* kHelp =
    "usage: simboard_soak IMAGE [PASSES] [CHECK_EVERY]\n"
    "Runs IMAGE on both cores of the board for PASSES loop passes (10,000,000 if not\n"
    "given) and checks them against a model of the loop: mcount and the plot signals\n"
    "at the head of every pass; every CHECK_EVERY passes (5,000) the rest of the\n"
    "loop's variables and that the second core's counters move, with the board\n"
    "stopped, and the process's resident memory. Writes as a debugger's drive mcount\n"
    "across its wrap from 2^31 - 1 and back across zero. Prints progress every\n"
    "500,000 passes and the first failures; exits 0 when nothing failed, 1 when\n"
    "something did, 2 on bad arguments.\n";

// Every variable the soak reads, by the name the debugger shows: "routine::name"
// for a routine's static, whose symbol carries a numeric suffix (x1.3).
constexpr const char* kVariables[] = {
    "mcount",         "plot1",        "plot2",        "vshortrecord",      "func26::x1",
    "flags",          "ast",          "datas",        "mstatic1",          "mstatic2",
    "func2::fstatic", "func9::stat1", "func9::stat2", "background::bcnt1", "background::bcnt2",
};
using Addresses = std::map<std::string, std::uint32_t, std::less<>>;

// Their run addresses, found once in the image's debugging information.
std::expected<Addresses, std::string> variable_addresses(const simboard::Board& board, const char* image) {
  // Stops at the first name that cannot be found, so a returned map holds every entry of
  // kVariables. Soak::address relies on that.
  auto variables = simboard::BoardVariables::open(board, image);
  if (!variables) return std::unexpected(variables.error());
  Addresses addresses;
  for (const char* name : kVariables) {
    const auto variable = variables->find(name);
    if (!variable) return std::unexpected(variable.error());
    // The image is linked for one address and loaded at another; adding the load address turns the
    // link address into the one the RAM reads need.
    addresses.emplace(name, board.options().load_address + variable->link_address);
  }
  return addresses;
}

// A write takes place only when a check ends on exactly after_passes; the default interval of
// 5,000 divides both counts below. With mcount rising by one a pass, INT32_MAX - 2,500 reaches
// INT32_MAX 2,500 passes later and wraps on the next, halfway to the following check.
struct McountWrite {
  std::uint64_t after_passes;
  std::int32_t value;
};
// Up to the wrap from INT_MAX to INT_MIN, and later from -1 to 0.
constexpr McountWrite kMcountWrites[] = {
    {1'000'000, INT32_MAX - 2'500},
    {3'000'000, -2'500},
};

// Runs the board and the model in step. During run_passes the pass observer advances model_ and
// compares the few variables cheap enough for every pass; between calls, run() makes the wider
// comparison, injects the mcount writes and samples memory. model_ and failures_ are used from
// both sides without a lock, which rests on run() touching them only while the board is stopped.
class Soak {
 public:
  Soak(simboard::Board& board, Addresses addresses) : board_(board), addresses_(std::move(addresses)) {
    // The observer keeps `this`, so the object must stay where it is for as long as the board runs
    // passes.
    board_.probes().set_pass_observer([this](std::uint64_t completed) { at_pass_head(completed); });
  }

  bool run(std::uint64_t passes, std::uint64_t check_every);

 private:
  // The lookup result is dereferenced unchecked: a name must be listed in kVariables before any
  // check may use it.
  std::uint32_t address(std::string_view name) const { return addresses_.find(name)->second; }
  std::int32_t s32(std::string_view name, std::uint32_t offset = 0) const {
    return static_cast<std::int32_t>(board_.ram().read32(address(name) + offset));
  }
  std::int16_t s16(std::string_view name, std::uint32_t offset = 0) const {
    return static_cast<std::int16_t>(board_.ram().read16(address(name) + offset));
  }
  // Both values share one T, so callers cast the RAM value to the model's type or the call does
  // not compile. A mismatch is counted and the run goes on.
  template <typename T>
  void expect(std::string_view what, T expected, T actual) {
    if (expected == actual) return;
    // The count rises for every failure, printed or not, so the totals stay exact after the first
    // 20 lines.
    if (++failures_ <= kFailuresShown)
      std::printf("FAIL after %llu passes: %.*s is %s, expected %s\n", static_cast<unsigned long long>(model_.passes()),
                  static_cast<int>(what.size()), what.data(), fmt::format("{}", actual).c_str(),
                  fmt::format("{}", expected).c_str());
  }

  void at_pass_head(std::uint64_t completed);
  void check_between_passes();
  void write_mcount(std::int32_t value);

  simboard::Board& board_;
  const Addresses addresses_;
  LoopModel model_;
  std::uint64_t failures_ = 0;
  std::uint64_t negative_passes_ = 0;  // passes checked with mcount below zero
  std::int32_t last_bcnt1_ = 0;
  std::int32_t last_bcnt2_ = 0;
};

// On the primary's thread, before the pass that follows `completed` ones.
void Soak::at_pass_head(std::uint64_t completed) {
  // At the head of the first pass nothing has completed, so there is no model state to compare
  // yet.
  if (completed == 0) return;
  model_.pass();
  // The model advances once per call, so a head that was skipped or reported twice shows up here
  // as a differing count.
  expect("passes", model_.passes(), completed);
  expect("mcount", model_.mcount(), s32("mcount"));
  expect("plot1", model_.plot1(), s16("plot1"));
  expect("plot2", model_.plot2(), s16("plot2"));
  if (model_.mcount() < 0) ++negative_passes_;
}

// With the board stopped at a pass head.
void Soak::check_between_passes() {
  expect("vshortrecord.x", model_.record_x(), s16("vshortrecord"));
  expect("vshortrecord.y", model_.record_y(), s16("vshortrecord", 2));
  // The length read is that of the first text, so the comparison can hold only while the model's
  // current text has the same length.
  const auto text = board_.ram().bytes(address("func26::x1"), LoopModel::kTexts[0].size());
  expect("func26::x1", std::string(model_.text()), std::string(text.begin(), text.end()));
  const auto flags = board_.ram().bytes(address("flags"), LoopModel::kPrimeFlags.size());
  expect("flags", true, std::equal(flags.begin(), flags.end(), LoopModel::kPrimeFlags.begin()));
  expect("ast.count", LoopModel::kAstCount, s32("ast", 4));
  expect("datas", LoopModel::kDatas, static_cast<std::uint32_t>(s32("datas")));
  expect("mstatic1", LoopModel::kMstatic1, s32("mstatic1"));
  expect("mstatic2", LoopModel::kMstatic2, s32("mstatic2"));
  expect("func2::fstatic", model_.fstatic(), static_cast<std::uint32_t>(s32("func2::fstatic")));
  // These two follow the number of passes, not mcount, so the debugger writes leave their expected
  // values alone. The cast keeps the low 32 bits: 2^31 passes are expected as INT32_MIN.
  const auto passes = static_cast<std::int32_t>(model_.passes());
  expect("func9::stat1", passes, s32("func9::stat1"));
  expect("func9::stat2", passes, s32("func9::stat2"));
  // The second core counts bcnt1 down from ten million, then counts bcnt2 up.
  const std::int32_t bcnt1 = s32("background::bcnt1"), bcnt2 = s32("background::bcnt2");
  // Only one of the two counters moves in each phase, so a change in either is enough. The first
  // check compares against the members' initial zeros.
  expect("background counters moving", true, bcnt1 != last_bcnt1_ || bcnt2 != last_bcnt2_);
  expect("background::bcnt2 never falling", true, bcnt2 >= last_bcnt2_);
  last_bcnt1_ = bcnt1;
  last_bcnt2_ = bcnt2;
}

// As GDB's `set var mcount = value` does it: an M packet's write, cores stopped.
void Soak::write_mcount(std::int32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  // Most significant byte first: INT32_MAX - 2,500 is stored as 7f ff f6 3b.
  simboard::store_be(bytes, static_cast<std::uint32_t>(value));
  expect("mcount write accepted", true, simboard::BoardDebugger(board_).write_memory(address("mcount"), bytes));
  // The model takes the same value before the next pass runs; otherwise the mcount comparison
  // would fail from then on.
  model_.write_mcount(value);
  std::printf("debugger write after %llu passes: mcount = %d\n", static_cast<unsigned long long>(model_.passes()),
              value);
}

bool Soak::run(std::uint64_t passes, std::uint64_t check_every) {
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t rss_first = 0, rss_max = 0, rss_last = 0;
  while (model_.passes() < passes) {
    // The last stretch is cut to what remains: 12,000 passes checked every 5,000 run as 5,000,
    // 5,000 and 2,000. The loop ends through model_, which the observer advances inside this call.
    const auto result = board_.run_passes(std::min(check_every, passes - model_.passes()));
    // Reaching the pass limit is the only expected stop; any other ends the soak as failed,
    // without the closing summary.
    if (result.stop.kind != simboard::StopKind::Limit) {
      std::printf("FAIL: the board stopped after %llu passes: %s\n", static_cast<unsigned long long>(result.passes),
                  result.stop.detail.c_str());
      return false;
    }
    check_between_passes();
    for (const McountWrite& w : kMcountWrites)
      if (w.after_passes == model_.passes()) write_mcount(w.value);

    rss_last = soak::resident_kib();
    // resident_kib gives 0 when it finds no VmRSS line, so the first nonzero sample becomes the
    // baseline. Memory is only reported and never counts as a failure.
    if (rss_first == 0) rss_first = rss_last;
    rss_max = std::max(rss_max, rss_last);
    if (model_.passes() % kReportEvery == 0 || model_.passes() == passes) {
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      std::printf("%10llu passes  %7.0f s  %6.0f passes/s  mcount %11d  rss %llu KiB  failures %llu\n",
                  static_cast<unsigned long long>(model_.passes()), elapsed.count(), static_cast<double>(model_.passes()) / elapsed.count(),
                  model_.mcount(), static_cast<unsigned long long>(rss_last),
                  static_cast<unsigned long long>(failures_));
      // Shows progress at once when the output goes to a file or pipe, where stdout is normally
      // buffered in blocks.
      std::fflush(stdout);
    }
  }
  std::printf("passes %llu, passes with mcount negative %llu, failures %llu\n",
              static_cast<unsigned long long>(model_.passes()), static_cast<unsigned long long>(negative_passes_),
              static_cast<unsigned long long>(failures_));
  std::printf("resident memory: %llu KiB after the first check, %llu KiB at most, %llu KiB at the end\n",
              static_cast<unsigned long long>(rss_first), static_cast<unsigned long long>(rss_max),
              static_cast<unsigned long long>(rss_last));
  return failures_ == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 1, 3, kHelp)) return *status;
  const auto passes = argc > 2 ? simboard::parse_number(argv[2], 1ull << 40) : kDefaultPasses;
  const auto check_every = argc > 3 ? simboard::parse_number(argv[3], 1ull << 30) : kDefaultCheckEvery;
  if (!passes || !check_every || *passes == 0 || *check_every == 0) {
    std::fprintf(stderr, "simboard_soak: PASSES and CHECK_EVERY are positive numbers\n");
    return 2;
  }
  // The second core has to run, since check_between_passes expects its background counters to
  // move.
  auto board = simboard::open_showcase_board(argv[1], {.secondary = true});
  if (!board) {
    std::fprintf(stderr, "simboard_soak: %s\n", board.error().c_str());
    return 1;
  }
  auto addresses = variable_addresses(**board, argv[1]);
  if (!addresses) {
    std::fprintf(stderr, "simboard_soak: %s\n", addresses.error().c_str());
    return 1;
  }
  // The temporary Soak lives until run() returns and refers to the board, which main keeps alive
  // beyond it.
  return Soak(**board, std::move(*addresses)).run(*passes, *check_every) ? 0 : 1;
}
