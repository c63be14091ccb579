#include "showcase_profile.hpp"

#include <fmt/format.h>

#include <utility>

#include "byte_order.hpp"
#include "monitor_commands.hpp"

namespace simboard {

namespace {

// ARM `bl` (always): condition 1110, 1011, signed word offset from pc + 8.
std::optional<std::uint32_t> bl_target(std::uint32_t insn, std::uint32_t at) {
  if ((insn & 0xff000000u) != 0xeb000000u) return std::nullopt;
  const auto offset = static_cast<std::int32_t>(insn << 8) >> 6;
  return at + 8 + static_cast<std::uint32_t>(offset);
}

const Segment* segment_holding(const ElfImage& image, std::uint32_t vaddr, std::uint32_t length) {
  for (const Segment& s : image.segments())
    if (vaddr >= s.vaddr && vaddr - s.vaddr + std::uint64_t{length} <= s.bytes.size()) return &s;
  return nullptr;
}

// The head of every loop pass: the instruction after main's call of func_sin.
std::uint32_t find_loop_head(const ElfImage& image) {
  const auto main = image.symbol("main");
  const auto sine = image.symbol("func_sin");
  if (!main || !sine) return 0;
  for (std::uint32_t at = main->value; at + 4 <= main->value + main->size; at += 4) {
    const Segment* s = segment_holding(image, at, 4);
    if (!s) return 0;
    const auto insn = static_cast<std::uint32_t>(load_be(std::span(s->bytes).subspan(at - s->vaddr, 4)));
    if (bl_target(insn, at) == sine->value) return at + 4;
  }
  return 0;
}

std::optional<std::uint32_t> address(const ElfImage& image, std::string_view symbol) {
  const auto s = image.symbol(symbol);
  if (!s) return std::nullopt;
  return s->value;
}

// The symbols without which the board cannot serve the image, with what each marks.
constexpr std::pair<std::string_view, std::string_view> kNeededSymbols[] = {
    {"main", "the main loop"},
    {"func_sin", "the call before the main loop"},
    {"__stack_start", "the primary stack's start"},
    {"__stack_end", "the primary stack's end"},
};

// Refuses an image the board would run but could not count passes of or measure
// the stack of: said before anything runs, not after.
std::expected<void, std::string> check_needed_symbols(const ElfImage& image, const ImageProfile& profile) {
  for (const auto& [name, marks] : kNeededSymbols)
    if (!image.symbol(name)) return std::unexpected(fmt::format("the image has no symbol '{}' ({})", name, marks));
  if (profile.loop_head == 0) return std::unexpected("main does not call func_sin: no loop pass can be counted");
  const std::uint32_t start = image.symbol("__stack_start")->value, end = image.symbol("__stack_end")->value;
  if (start >= end)
    return std::unexpected(
        fmt::format("the primary stack is empty: __stack_start (0x{:08x}) is not below __stack_end (0x{:08x})", start, end));
  if (end > image.end())
    return std::unexpected(
        fmt::format("__stack_end (0x{:08x}) lies past the image's end (0x{:08x})", end, image.end()));
  return {};
}

}  // namespace

ImageProfile showcase_profile(const ElfImage& image) {
  ImageProfile profile;
  profile.loop_head = find_loop_head(image);
  if (const auto halt = address(image, "_exit.crt0")) profile.halt_loop = HaltLoop{*halt, "_exit.crt0"};
  if (const auto entry = address(image, "_start_secondary")) profile.secondary_entry = *entry;
  profile.secondary_release = address(image, "main");
  const auto bss = address(image, "__bss_start");
  const auto stack_start = address(image, "__stack_start");
  const auto stack_end = address(image, "__stack_end");
  // The zero-initialised data lies right below the primary stack.
  if (bss && stack_start && *bss < *stack_start) profile.stack_guard = AddressRange{*bss, *stack_start};
  if (stack_start && stack_end) profile.primary_stack = AddressRange{*stack_start, *stack_end};
  // From the first address table on, the image holds data; the secondary's stack
  // lies right above it.
  if (const auto data = address(image, "__got_start"))
    profile.data_only = AddressRange{*data, image.end() + profile.secondary_stack_size};
  profile.watchdog_init_word = address(image, ".WDG_INIT");
  profile.watchdog_trigger_word = address(image, ".WDG_TRIGGER");
  profile.core_names = {"core 0, primary (main)", "core 1, secondary (background)"};
  profile.independent_cores = true;  // background uses only its own two counters
  profile.monitor = monitor_command;
  return profile;
}

std::expected<std::unique_ptr<Board>, std::string> open_showcase_board(const std::filesystem::path& image,
                                                                       BoardOptions options) {
  auto elf = ElfImage::read(image);
  if (!elf) return std::unexpected(elf.error());
  return create_showcase_board(std::move(*elf), options);
}

std::expected<std::unique_ptr<Board>, std::string> create_showcase_board(ElfImage image, BoardOptions options) {
  ImageProfile profile = showcase_profile(image);
  // What the board says of the image (where it cannot go) comes first.
  const auto checked = check_needed_symbols(image, profile);
  auto board = Board::create(std::move(image), std::move(profile), options);
  if (board && !checked) return std::unexpected(checked.error());
  return board;
}

}  // namespace simboard
