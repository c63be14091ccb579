#include "program_core.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "image_load.hpp"

namespace showcase_test {

namespace {

using simboard::StopEvent;
using simboard::StopKind;

constexpr std::size_t kMemorySize = 0x100000;
constexpr std::uint32_t kReturnAddress = 0x1000;  // a trap, never executed: the stop
constexpr std::uint32_t kStackTop = 0x80000;
constexpr std::uint32_t kStackArea = 0x1000;     // what a call may use of it
constexpr std::uint64_t kMaxInstructions = 100'000;  // a call that runs longer is stopped
// Unicorn 2.0.1 keeps about a kilobyte for every run it starts (seen here: 10
// million calls grew the process past 10 GB); a fresh core now and then gives it back.
constexpr int kCallsPerCore = 100'000;

}  // namespace

std::expected<std::unique_ptr<ProgramCore>, std::string> ProgramCore::open(const std::filesystem::path& path) {
  auto program = simboard::ElfImage::read(path, std::nullopt);
  if (!program) return std::unexpected(program.error());
  for (const simboard::Segment& s : program->segments())
    if (s.vaddr < kReturnAddress + 4 || std::uint64_t{s.vaddr} + s.memsz > kStackTop - kStackArea)
      return std::unexpected(fmt::format("{}: a segment lies outside the code area", path.string()));
  return std::make_unique<ProgramCore>(std::move(*program), simboard::Ram(kMemorySize));
}

ProgramCore::ProgramCore(simboard::ElfImage program, simboard::Ram ram)
    : program_(std::move(program)), ram_(std::move(ram)) {
  simboard::load_image(ram_, program_, 0);
  open_core();
}

void ProgramCore::open_core() {
  const simboard::MappedRegion all{0, ram_.data(), ram_.size(), UC_PROT_ALL};
  core_.reset();
  core_ = std::make_unique<simboard::Core>(0, std::span(&all, 1), program_.byte_order());
  core_->add_trap(kReturnAddress,
                  [](simboard::Core&, std::uint32_t) -> std::optional<StopEvent> { return StopEvent{.kind = StopKind::Limit}; });
  calls_on_core_ = 0;
}

std::optional<std::uint32_t> ProgramCore::address_of(std::string_view routine) const {
  const auto symbol = program_.symbol(routine);
  if (!symbol) return std::nullopt;
  return symbol->value;
}

// The stack below kStackTop holds the fill pattern before every call: the bytes a
// call wrote are those that lost it, and they get it back after.
std::expected<ProgramCore::Run, std::string> ProgramCore::call(std::uint32_t address,
                                                               std::span<const std::uint32_t> arguments) {
  if (++calls_on_core_ > kCallsPerCore) open_core();
  simboard::Core& core = *core_;
  const std::uint64_t start = core.instruction_time();
  core.set_time_limit(start + kMaxInstructions);
  const auto called = simboard::call_routine(core, {address, arguments, kStackTop, kReturnAddress},
                                             [&core] { return core.run(simboard::ResumeMode::Continue); });
  core.set_time_limit(std::nullopt);
  if (!called) {
    const StopEvent& stop = called.error();
    return std::unexpected(stop.kind == StopKind::Limit ? std::string("the routine did not return")
                                                        : fmt::format("the routine stopped: {}", stop.detail));
  }
  const auto stack = ram_.bytes(kStackTop - kStackArea, kStackArea);
  const auto used = std::find_if(stack.begin(), stack.end(), [](std::uint8_t b) { return b != simboard::kFillPattern; });
  std::fill(used, stack.end(), simboard::kFillPattern);
  return Run{*called, core.instruction_time() - start, static_cast<std::uint32_t>(stack.end() - used)};
}

}  // namespace showcase_test
