/*
 * Checks a bytecode expression once, then interprets it on a stack of 64-bit words. parse() walks
 * the operations in order and refuses unknown ones, cut-off operands, unknown registers and jumps
 * into the middle of an operation. execute() relies on that and does not check operands, register
 * numbers or jump targets again, so it must only see code that parse() accepted. evaluate() and
 * run() read the same outcome: one wants the value, the other whether the code reached its end.
 * Registers and memory come from the CoreView, side effects go to the AgentEffects.
 */
#include "agent_expression.hpp"

#include <array>
#include <set>

#include "registers.hpp"

namespace simboard::gdb {

namespace {

// The operations known here, with GDB's opcodes (gdb/ax.def).
enum Op : std::uint8_t {
  kAdd = 0x02, kSub = 0x03, kMul = 0x04, kDivSigned = 0x05, kDivUnsigned = 0x06,
  kRemSigned = 0x07, kRemUnsigned = 0x08, kLsh = 0x09, kRshSigned = 0x0a, kRshUnsigned = 0x0b,
  kLogNot = 0x0e, kBitAnd = 0x0f, kBitOr = 0x10, kBitXor = 0x11, kBitNot = 0x12,
  kEqual = 0x13, kLessSigned = 0x14, kLessUnsigned = 0x15, kExt = 0x16,
  kRef8 = 0x17, kRef16 = 0x18, kRef32 = 0x19, kRef64 = 0x1a,
  kIfGoto = 0x20, kGoto = 0x21, kConst8 = 0x22, kConst16 = 0x23, kConst32 = 0x24, kConst64 = 0x25,
  kReg = 0x26, kEnd = 0x27, kDup = 0x28, kPop = 0x29, kZeroExt = 0x2a, kSwap = 0x2b,
  kPick = 0x32, kRot = 0x33,
  // Agent expressions only
  kTrace = 0x0c, kTraceQuick = 0x0d, kGetVariable = 0x2c, kSetVariable = 0x2d, kTraceVariable = 0x2e,
  kTraceUpToZero = 0x2f, kTrace16 = 0x30, kPrintf = 0x34,
};

// Bytes of immediate operand after each operation a condition may use; -1 for the
// rest.
constexpr std::array<int, 256> kImmediateBytes = [] {
  std::array<int, 256> bytes{};
  bytes.fill(-1);
  // The range runs over the two trace opcodes 0x0c and 0x0d as well, so the next line has to take
  // them out again.
  for (int op = kAdd; op <= kEqual; ++op) bytes[op] = 0;
  bytes[kTrace] = bytes[kTraceQuick] = -1;
  bytes[kLessSigned] = bytes[kLessUnsigned] = 0;
  bytes[kExt] = 1;
  bytes[kRef8] = bytes[kRef16] = bytes[kRef32] = bytes[kRef64] = 0;
  bytes[kIfGoto] = bytes[kGoto] = 2;
  bytes[kConst8] = 1;
  bytes[kConst16] = 2;
  bytes[kConst32] = 4;
  bytes[kConst64] = 8;
  bytes[kReg] = 2;
  bytes[kEnd] = bytes[kDup] = bytes[kPop] = bytes[kSwap] = bytes[kRot] = 0;
  bytes[kZeroExt] = bytes[kPick] = 1;
  return bytes;
}();

// The same for an agent expression; printf's operand has a length of its own
// (argument count, a 16-bit string length, the string).
constexpr std::array<int, 256> kAgentImmediateBytes = [] {
  // Starting from the condition table gives every operation a condition may use the same operand
  // size here, which lets operand_bytes() use this table for both kinds.
  std::array<int, 256> bytes = kImmediateBytes;
  bytes[kTrace] = bytes[kTraceUpToZero] = 0;
  bytes[kTraceQuick] = 1;
  bytes[kTrace16] = bytes[kGetVariable] = bytes[kSetVariable] = bytes[kTraceVariable] = 2;
  bytes[kPrintf] = 3;
  return bytes;
}();

// Tested before each operation, so an expression holding this many values fails even if the next
// operation would only remove some.
constexpr std::size_t kMaxStack = 256;
constexpr int kMaxSteps = 100000;  // a condition is a few operations; jumps could loop
constexpr int kInterruptCheckEvery = 256;  // a looping one gives up soon after an interrupt

// Big-endian: the bytes 0x12 0x34 give 0x1234. The caller vouches that the bytes are there and
// that they are at most 8, as more would shift the first ones out.
std::uint64_t immediate(std::span<const std::uint8_t> code, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | code[at + static_cast<std::size_t>(i)];
  return value;
}

// Flipping the sign bit and then subtracting it spreads it upwards: for 8 bits, 0xff becomes 0x7f,
// and minus 0x80 gives -1, while 0x7f becomes 0xff and ends as 0x7f again. A width of 0, or of 64
// and more, returns the value as it is, which also avoids an undefined shift.
std::int64_t sign_extend(std::uint64_t value, std::uint64_t bits) {
  if (bits == 0 || bits >= 64) return static_cast<std::int64_t>(value);
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  value &= (sign << 1) - 1;
  return static_cast<std::int64_t>((value ^ sign) - sign);
}

std::uint64_t zero_extend(std::uint64_t value, std::uint64_t bits) {
  return bits == 0 || bits >= 64 ? value : value & ((std::uint64_t{1} << bits) - 1);
}

// Bytes after the opcode at `at` (a parsed expression's, so they are there).
std::size_t operand_bytes(std::span<const std::uint8_t> code, std::size_t at) {
  // A count byte, two length bytes, then the string: for "%d" and its zero the length is 3 and the
  // operand 6 bytes.
  if (code[at] == kPrintf) return 3 + immediate(code, at + 2, 2);
  return static_cast<std::size_t>(kAgentImmediateBytes[code[at]]);
}

// A printf operation's format string without its closing zero.
std::string_view printf_format(std::span<const std::uint8_t> code, std::size_t at) {
  const std::size_t length = immediate(code, at + 2, 2);
  return {reinterpret_cast<const char*>(code.data() + at + 4), length == 0 ? 0 : length - 1};
}

}  // namespace

std::optional<AgentExpression> AgentExpression::parse(std::span<const std::uint8_t> bytecode, Use use) {
  const auto& immediates = use == Use::Agent ? kAgentImmediateBytes : kImmediateBytes;
  std::set<std::size_t> starts;
  std::vector<std::size_t> targets;
  for (std::size_t at = 0; at < bytecode.size();) {
    const std::uint8_t op = bytecode[at];
    const int fixed = immediates[op];
    // This bound has to come before operand_bytes(), which reads printf's length field; the second
    // bound then covers the string too.
    if (fixed < 0 || at + 1 + static_cast<std::size_t>(fixed) > bytecode.size()) return std::nullopt;
    const std::size_t bytes = operand_bytes(bytecode, at);
    if (at + 1 + bytes > bytecode.size()) return std::nullopt;
    // at + bytes is the operand's last byte, so the string has to end in a zero inside the code;
    // printf_format() drops that byte without looking.
    if (op == kPrintf && (bytes == 3 || bytecode[at + bytes] != 0)) return std::nullopt;  // the zero is counted
    if (op == kReg && !board_register(immediate(bytecode, at + 1, 2))) return std::nullopt;
    if (op == kGoto || op == kIfGoto) targets.push_back(immediate(bytecode, at + 1, 2));
    starts.insert(at);
    at += 1 + bytes;
  }
  // Checked after the walk, since a forward jump names an operation not yet reached. A target has
  // to be the first byte of an operation, so a jump can neither land in an operand nor leave the
  // code; one to just past the end is refused as well.
  for (std::size_t target : targets)
    if (!starts.contains(target)) return std::nullopt;
  return AgentExpression(std::vector<std::uint8_t>(bytecode.begin(), bytecode.end()));
}

// An expression that reaches its end with an empty stack gives nullopt here, though run() reports
// it as completed.
std::optional<std::int64_t> AgentExpression::evaluate(CoreView& core, AgentEffects* effects) const {
  return execute(core, effects).value;
}

bool AgentExpression::run(CoreView& core, AgentEffects& effects) const { return execute(core, &effects).completed; }

// Each turn of the loop decodes the operation at `at`, sets `next` to the one behind it, acts, and
// moves on; jumps only replace `next`. A failure returns at once, and effects already applied are
// not undone.
AgentExpression::Outcome AgentExpression::execute(CoreView& core, AgentEffects* effects) const {
  const Outcome failed;
  std::vector<std::uint64_t> stack;
  stack.reserve(16);
  auto pop = [&stack]() -> std::optional<std::uint64_t> {
    if (stack.empty()) return std::nullopt;
    const std::uint64_t top = stack.back();
    stack.pop_back();
    return top;
  };
  std::size_t at = 0;
  for (int step = 0; step < kMaxSteps && at < code_.size(); ++step) {
    if (step % kInterruptCheckEvery == kInterruptCheckEvery - 1 && core.interrupted()) return failed;
    const std::uint8_t op = code_[at];
    const std::size_t bytes = operand_bytes(code_, at);
    // printf's operand can be longer than the 8 bytes that fit here, so its case reads the fields
    // itself.
    const std::uint64_t operand = op == kPrintf ? 0 : immediate(code_, at + 1, static_cast<int>(bytes));
    std::size_t next = at + 1 + bytes;
    if (stack.size() >= kMaxStack) return failed;
    const bool agent_op = op == kTrace || op == kTraceQuick || op == kTrace16 || op == kTraceUpToZero ||
                          op == kGetVariable || op == kSetVariable || op == kTraceVariable || op == kPrintf;
    // evaluate() takes null effects by default; this stops such a call before a case below
    // dereferences them.
    if (agent_op && !effects) return failed;

    switch (op) {
      case kEnd: {
        if (stack.empty()) return {.completed = true};
        return {.completed = true, .value = static_cast<std::int64_t>(stack.back())};
      }
      case kTrace: case kTraceUpToZero: {
        // The length lies on top of the address. Anything beyond 32 bits is refused rather than
        // cut to size.
        auto length = pop();
        auto address = pop();
        if (!address || !length || *address > 0xffffffffu || *length > 0xffffffffu ||
            !effects->collect(static_cast<std::uint32_t>(*address), static_cast<std::uint32_t>(*length),
                              op == kTraceUpToZero))
          return failed;
        break;
      }
      case kTraceQuick: case kTrace16: {
        // Unlike the two operations above, these leave the address on the stack for what follows.
        const std::uint64_t length = op == kTraceQuick ? code_[at + 1] : operand;
        if (stack.empty() || stack.back() > 0xffffffffu ||
            !effects->collect(static_cast<std::uint32_t>(stack.back()), static_cast<std::uint32_t>(length), false))
          return failed;
        break;
      }
      case kGetVariable: {
        auto value = effects->variable(static_cast<std::uint16_t>(operand));
        if (!value) return failed;
        stack.push_back(static_cast<std::uint64_t>(*value));
        break;
      }
      case kSetVariable:
        // The value stays on the stack, so an assignment can itself be used as a value.
        if (stack.empty() ||
            !effects->set_variable(static_cast<std::uint16_t>(operand), static_cast<std::int64_t>(stack.back())))
          return failed;
        break;
      case kTraceVariable:
        if (!effects->collect_variable(static_cast<std::uint16_t>(operand))) return failed;
        break;
      case kPrintf: {
        // Above the arguments: the function and the channel, which mean nothing here.
        const std::size_t count = code_[at + 1];
        if (stack.size() < count + 2) return failed;
        stack.resize(stack.size() - 2);
        // The first argument is on top, so reading from the top down gives the format's order:
        // with 7 below 5, the list is 5, 7. The size test above keeps both resizes from wrapping
        // below zero.
        std::vector<std::uint64_t> arguments(stack.rbegin(), stack.rbegin() + static_cast<std::ptrdiff_t>(count));
        stack.resize(stack.size() - count);
        if (!effects->print(printf_format(code_, at), arguments)) return failed;
        break;
      }
      case kConst8: case kConst16: case kConst32: case kConst64: stack.push_back(operand); break;
      // The lookup cannot come back empty, as parse() made it with the same number.
      case kReg: stack.push_back(core.reg(*board_register(operand))); break;
      case kExt: case kZeroExt: {
        auto a = pop();
        if (!a) return failed;
        stack.push_back(op == kExt ? static_cast<std::uint64_t>(sign_extend(*a, operand)) : zero_extend(*a, operand));
        break;
      }
      case kRef8: case kRef16: case kRef32: case kRef64: {
        auto address = pop();
        const std::size_t size = std::size_t{1} << (op - kRef8);
        std::array<std::uint8_t, 8> raw{};
        if (!address || *address > 0xffffffffu ||
            !core.read_memory(static_cast<std::uint32_t>(*address), std::span(raw).first(size)))
          return failed;
        stack.push_back(immediate(raw, 0, static_cast<int>(size)));  // target order: big-endian
        break;
      }
      case kLogNot: case kBitNot: {
        auto a = pop();
        if (!a) return failed;
        stack.push_back(op == kLogNot ? std::uint64_t{*a == 0} : ~*a);
        break;
      }
      case kIfGoto: {
        auto a = pop();
        if (!a) return failed;
        if (*a != 0) next = operand;
        break;
      }
      case kGoto: next = operand; break;
      case kDup:
        if (stack.empty()) return failed;
        stack.push_back(stack.back());
        break;
      case kPop:
        if (!pop()) return failed;
        break;
      case kSwap:
        if (stack.size() < 2) return failed;
        std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
        break;
      case kPick:
        if (operand >= stack.size()) return failed;
        stack.push_back(stack[stack.size() - 1 - operand]);
        break;
      case kRot: {  // a b c -> c a b
        if (stack.size() < 3) return failed;
        const std::size_t n = stack.size();
        const std::uint64_t c = stack[n - 1];
        stack[n - 1] = stack[n - 2];
        stack[n - 2] = stack[n - 3];
        stack[n - 3] = c;
        break;
      }
      default: {  // two operands: a below b
        // b was pushed last, so it comes off first: 7, then 3, then kSub gives 4. Adding,
        // subtracting and multiplying stay unsigned, so that overflow wraps instead of being
        // undefined.
        auto b = pop();
        auto a = pop();
        if (!a || !b) return failed;
        const auto sa = static_cast<std::int64_t>(*a);
        const auto sb = static_cast<std::int64_t>(*b);
        std::uint64_t r = 0;
        switch (op) {
          case kAdd: r = *a + *b; break;
          case kSub: r = *a - *b; break;
          case kMul: r = *a * *b; break;
          case kDivSigned: case kRemSigned:
            // The smallest value divided by -1 does not fit in 64 bits and is undefined in C++, as
            // is division by zero, so both fail the evaluation.
            if (sb == 0 || (sa == INT64_MIN && sb == -1)) return failed;
            r = static_cast<std::uint64_t>(op == kDivSigned ? sa / sb : sa % sb);
            break;
          case kDivUnsigned: case kRemUnsigned:
            if (*b == 0) return failed;
            r = op == kDivUnsigned ? *a / *b : *a % *b;
            break;
          // C++ leaves shifts by 64 or more undefined, so this one gives 0, and the signed one
          // below stops at 63, which leaves 0 or -1.
          case kLsh: r = *b >= 64 ? 0 : *a << *b; break;
          case kRshSigned: r = static_cast<std::uint64_t>(sa >> std::min<std::uint64_t>(*b, 63)); break;
          case kRshUnsigned: r = *b >= 64 ? 0 : *a >> *b; break;
          case kBitAnd: r = *a & *b; break;
          case kBitOr: r = *a | *b; break;
          case kBitXor: r = *a ^ *b; break;
          case kEqual: r = *a == *b; break;
          case kLessSigned: r = sa < sb; break;
          case kLessUnsigned: r = *a < *b; break;
          default: return failed;
        }
        stack.push_back(r);
      }
    }
    at = next;
  }
  return failed;  // ran off the end or looped
}

}  // namespace simboard::gdb
