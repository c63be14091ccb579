/*
 * Runs single routines of a loaded program on a Unicorn ARM core and reports their result
 * registers, instruction count and stack depth. create copies the segments into one flat memory
 * buffer, and openEngine maps that buffer and installs the counting hook. Each call then sets the
 * registers, resets the counters and runs until the routine jumps to the return address. The
 * buffer outlives the engines, so what a routine writes to memory is still there in later calls.
 */
#include "target_cpu.hpp"

#include <algorithm>

namespace bench {
namespace {

// The memory map: the return address at 0x1000, the program from 0x1004 up to 0x7F000 at most, and
// the stack growing down from 0x80000. At least 0x1000 bytes below the stack top are thus free of
// program data.
constexpr std::uint32_t kMemorySize = 0x100000;
constexpr std::uint32_t kReturnAddress = 0x1000;  // mapped, never executed: the stop
constexpr std::uint32_t kStackTop = 0x80000;
// The two values differ only in bit 9, the E bit: 0x2d3 = 0x200 + 0x0d3.
constexpr std::uint32_t kCpsrBigEndian = 0x2d3;  // SVC mode, interrupts masked, E set
constexpr std::uint32_t kCpsrLittleEndian = 0x0d3;
constexpr std::uint64_t kMaxInstructions = 100'000;  // a call that runs longer is stopped
constexpr int kCallsPerEngine = 100'000;

std::string unicornError(std::string_view what, uc_err err) {
  return std::string(what) + ": " + uc_strerror(err);
}

}  // namespace

std::expected<std::unique_ptr<TargetCpu>, std::string> TargetCpu::create(const ElfProgram& program,
                                                                        Measuring measuring) {
  auto cpu = std::make_unique<TargetCpu>(Passkey{}, program.byteOrder());
  cpu->measuring_ = measuring;
  cpu->memory_.assign(kMemorySize, 0);
  // Starts above every valid address, so that the first executable segment lowers it.
  cpu->codeBegin_ = kMemorySize;
  for (const Segment& segment : program.segments()) {
    if (segment.address < kReturnAddress + 4 || segment.address + segment.bytes.size() > kStackTop - 0x1000) {
      return std::unexpected("a segment lies outside the bench's code area");
    }
    std::ranges::copy(segment.bytes, cpu->memory_.begin() + segment.address);
    if (segment.executable) {
      cpu->codeBegin_ = std::min<std::uint64_t>(cpu->codeBegin_, segment.address);
      // Less 1 because the end of a Unicorn hook range is inclusive.
      cpu->codeEnd_ = std::max<std::uint64_t>(cpu->codeEnd_, segment.address + segment.bytes.size() - 1);
    }
  }
  if (auto opened = cpu->openEngine(); !opened) {
    return std::unexpected(opened.error());
  }
  return cpu;
}

std::expected<void, std::string> TargetCpu::openEngine() {
  // Makes the function usable for replacing a running engine as well as for the first one.
  closeEngine();
  const bool big = byteOrder_ == ByteOrder::kBig;
  const auto mode = static_cast<uc_mode>(UC_MODE_ARM | (big ? UC_MODE_BIG_ENDIAN : UC_MODE_LITTLE_ENDIAN));
  if (uc_err err = uc_open(UC_ARCH_ARM, mode, &uc_); err != UC_ERR_OK) {
    // Left null so that closeEngine does not close an engine that never opened.
    uc_ = nullptr;
    return std::unexpected(unicornError("uc_open", err));
  }
  uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_TI925T);
  // The engine works directly on this buffer, so memory_ must not be resized or freed while the
  // engine is open.
  if (uc_err err = uc_mem_map_ptr(uc_, 0, kMemorySize, UC_PROT_ALL, memory_.data()); err != UC_ERR_OK) {
    return std::unexpected(unicornError("uc_mem_map_ptr", err));
  }
  const std::uint32_t cpsr = big ? kCpsrBigEndian : kCpsrLittleEndian;
  uc_reg_write(uc_, UC_ARM_REG_CPSR, &cpsr);
  callsOnEngine_ = 0;
  // Without the hook the counters keep their starting values, so call reports 0 instructions and 0
  // stack bytes.
  if (measuring_ == Measuring::kOff) {
    return {};
  }
  // The hook keeps a raw pointer to this object, which must therefore stay at its address while
  // the engine lives.
  if (uc_err err = uc_hook_add(uc_, &hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&onInstruction), this,
                               codeBegin_, codeEnd_);
      err != UC_ERR_OK) {
    return std::unexpected(unicornError("uc_hook_add", err));
  }
  return {};
}

void TargetCpu::closeEngine() {
  if (uc_ != nullptr) {
    uc_close(uc_);
    uc_ = nullptr;
    hook_ = 0;
  }
}

TargetCpu::~TargetCpu() { closeEngine(); }

// Runs before each instruction in the code range, so the stack pointer read here shows the effect
// of the instructions before it.
void TargetCpu::onInstruction(uc_engine* uc, std::uint64_t, std::uint32_t, void* self) {
  auto* cpu = static_cast<TargetCpu*>(self);
  ++cpu->instructions_;
  std::uint32_t sp = 0;
  uc_reg_read(uc, UC_ARM_REG_SP, &sp);
  cpu->lowestSp_ = std::min(cpu->lowestSp_, sp);
  if (cpu->instructions_ > kMaxInstructions) {
    cpu->runaway_ = true;
    uc_emu_stop(uc);
  }
}

std::expected<CallResult, std::string> TargetCpu::call(std::uint32_t address, const std::array<std::uint32_t, 4>& args) {
  // Unicorn 2.0.1 keeps about a kilobyte for every uc_emu_start (seen here: 10
  // million calls grew the process past 10 GB); a fresh engine now and then gives
  // it back.
  if (++callsOnEngine_ > kCallsPerEngine) {
    if (auto opened = openEngine(); !opened) {
      return std::unexpected(opened.error());
    }
  }
  constexpr int kArgRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (std::size_t i = 0; i < args.size(); ++i) {
    uc_reg_write(uc_, kArgRegs[i], &args[i]);
  }
  // Set afresh for each call, so a routine that leaves the stack pointer wrong does not affect the
  // next one.
  const std::uint32_t sp = kStackTop;
  const std::uint32_t lr = kReturnAddress;
  uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
  uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
  instructions_ = 0;
  lowestSp_ = sp;
  runaway_ = false;
  // Without the hook, Unicorn's own count stops a call that runs away.
  const std::uint64_t count = hook_ == 0 ? kMaxInstructions : 0;
  if (uc_err err = uc_emu_start(uc_, address, kReturnAddress, 0, count); err != UC_ERR_OK) {
    return std::unexpected(unicornError("uc_emu_start", err));
  }
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  // A stop by the hook or by the instruction limit is not an error to Unicorn, so only the program
  // counter, or the runaway flag, tells it from a normal return.
  if (runaway_ || pc != kReturnAddress) {
    return std::unexpected("the routine did not return");
  }
  // The depth is the distance from the top: a lowest stack pointer of 0x7FFF0 gives 16 bytes.
  CallResult result{0, 0, instructions_, kStackTop - lowestSp_};
  uc_reg_read(uc_, UC_ARM_REG_R0, &result.r0);
  uc_reg_read(uc_, UC_ARM_REG_R1, &result.r1);
  return result;
}

}  // namespace bench
