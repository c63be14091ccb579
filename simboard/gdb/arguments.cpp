/*
 * Turns the text of packet arguments into checked values. The split functions return views into
 * the caller's text, so that text must outlive the pieces; the parsers build on them and on the
 * hex parsers, and answer nullopt for text they cannot read in full. parse_vcont() does the most:
 * it cuts the list into items, gives each item's thread part to parse_thread(), and drops the
 * whole list if one item is bad.
 */
#include "arguments.hpp"

#include "hex.hpp"

namespace simboard::gdb {

namespace {

bool is_signal(std::string_view text) { return text.size() == 2 && parse_hex_u32(text).has_value(); }

std::optional<ResumeMode> parse_action(std::string_view text) {
  if (text == "c") return ResumeMode::Continue;
  if (text == "s") return ResumeMode::Step;
  if (text.starts_with('C') && is_signal(text.substr(1))) return ResumeMode::Continue;
  if (text.starts_with('S') && is_signal(text.substr(1))) return ResumeMode::Step;
  return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text, char sep) {
  auto at = text.find(sep);
  if (at == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, at), text.substr(at + 1)};
}

std::vector<std::string_view> split_fields(std::string_view text, char sep) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto at = text.find(sep);
    fields.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return fields;
    text.remove_prefix(at + 1);
  }
}

std::optional<MemoryRange> parse_range(std::string_view text) {
  auto parts = split_once(text, ',');
  if (!parts) return std::nullopt;
  auto address = parse_hex_u32(parts->first);
  auto length = parse_hex_u32(parts->second);
  if (!address || !length) return std::nullopt;
  return MemoryRange{*address, *length};
}

bool within_address_space(MemoryRange range) {
  // The sum is taken in 64 bits because 32 would wrap: 0xffffffff plus 1 gives 0x100000000, which
  // still fits, while a length of 2 there is refused.
  return std::uint64_t{range.address} + range.length <= std::uint64_t{1} << 32;
}

std::string thread_id_text(int core, bool multiprocess) {
  std::string thread = hex_number(static_cast<std::uint32_t>(thread_of(core)));
  return multiprocess ? "p" + hex_number(kProcessId) + "." + thread : thread;
}

std::optional<ThreadSelector> parse_thread(std::string_view text) {
  if (text.starts_with('p')) {
    auto parts = split_once(text.substr(1), '.');
    if (!parts) return std::nullopt;
    // A pid that is not hex parses to nullopt, which is unequal to both 0 and kProcessId, so it is
    // refused here along with foreign pids.
    if (parts->first != "-1" && parse_hex_u32(parts->first) != 0u && parse_hex_u32(parts->first) != kProcessId)
      return std::nullopt;
    text = parts->second;
  }
  if (text == "-1") return ThreadSelector{ThreadSelector::Kind::All};
  auto id = parse_hex_u32(text);
  if (!id || *id > 0xffff) return std::nullopt;
  if (*id == 0) return ThreadSelector{ThreadSelector::Kind::Any};
  return ThreadSelector{ThreadSelector::Kind::One, static_cast<int>(*id)};
}

std::optional<std::vector<ResumeAction>> parse_vcont(std::string_view text) {
  if (!text.starts_with(';')) return std::nullopt;
  std::vector<ResumeAction> actions;
  while (!text.empty()) {
    text.remove_prefix(1);  // the ';'
    auto end = text.find(';');
    std::string_view item = text.substr(0, end);
    // The rest keeps its leading ';', which the next pass removes: ";c:1;s" gives "c:1", then "s".
    // A trailing ';' leaves an empty item, which parse_action() refuses.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end);

    // An action without a thread id applies to all threads.
    ThreadSelector threads{ThreadSelector::Kind::All};
    if (auto parts = split_once(item, ':')) {
      auto selected = parse_thread(parts->second);
      if (!selected) return std::nullopt;
      threads = *selected;
      item = parts->first;
    }
    if (item == "t") {
      actions.push_back({ResumeMode::Stay, threads, true});
      continue;
    }
    auto mode = parse_action(item);
    if (!mode) return std::nullopt;
    actions.push_back({*mode, threads});
  }
  return actions;
}

}  // namespace simboard::gdb
