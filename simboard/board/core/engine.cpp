#include "engine.hpp"

#include <fmt/format.h>

#include <initializer_list>
#include <cstring>

namespace simboard {

namespace {

// Unicorn 2.0.1 takes one bit too many from the page size it is given (1024 makes
// 2 KiB pages); later releases do not. Reading the size back, which sets the
// engine up, tells which of the two this one is.
std::expected<uc_engine*, std::string> open_with_small_pages(ByteOrder order) {
  const uc_mode mode = order == ByteOrder::Big ? UC_MODE_BIG_ENDIAN : UC_MODE_LITTLE_ENDIAN;
  for (const std::uint32_t asked : {kPageSize, kPageSize / 2}) {
    uc_engine* uc = nullptr;
    if (const uc_err err = uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_ARM | mode), &uc))
      return std::unexpected(fmt::format("uc_open: {}", uc_strerror(err)));
    if (const uc_err err = uc_ctl_set_cpu_model(uc, UC_CPU_ARM_TI925T)) {
      uc_close(uc);
      return std::unexpected(fmt::format("select CPU model: {}", uc_strerror(err)));
    }
    std::uint32_t page = 0;
    if (uc_ctl_set_page_size(uc, asked) == UC_ERR_OK && uc_ctl_get_page_size(uc, &page) == UC_ERR_OK &&
        page == kPageSize)
      return uc;
    uc_close(uc);
  }
  return std::unexpected(fmt::format("the engine takes no {}-byte pages", kPageSize));
}

}  // namespace

// The engine hands these callbacks values in the host's order of the bytes in
// memory (seen here, for this big-endian core): copying them is the access. An
// aligned word is one host access, so the other core never sees half a store.
// They are the emulated cores' own loads and stores, which race with a debugger's
// reads by design, as on hardware; ThreadSanitizer is kept out of them as it is
// out of the engine's translated code, which makes the same accesses on code pages.
__attribute__((no_sanitize("thread"))) std::uint64_t Engine::read_data(uc_engine*, std::uint64_t offset, unsigned size,
                                                                    void* region) {
  const auto& r = *static_cast<const DataRegion*>(region);
  if (r.observer.before_access)
    r.observer.before_access(r.observer.context, r.base + static_cast<std::uint32_t>(offset), size, false);
  const std::uint8_t* at = r.bytes + offset;
  switch (size) {
    case 1: return *at;
    case 2: { std::uint16_t v; std::memcpy(&v, at, 2); return v; }
    case 4: { std::uint32_t v; std::memcpy(&v, at, 4); return v; }
    default: { std::uint64_t v; std::memcpy(&v, at, 8); return v; }  // the engine's accesses are 1, 2, 4 or 8 bytes
  }
}

__attribute__((no_sanitize("thread"))) void Engine::write_data(uc_engine*, std::uint64_t offset, unsigned size,
                                                            std::uint64_t value, void* region) {
  const auto& r = *static_cast<const DataRegion*>(region);
  if (r.observer.before_access)
    r.observer.before_access(r.observer.context, r.base + static_cast<std::uint32_t>(offset), size, true);
  std::uint8_t* at = r.bytes + offset;
  switch (size) {
    case 1: *at = static_cast<std::uint8_t>(value); break;
    case 2: { const auto v = static_cast<std::uint16_t>(value); std::memcpy(at, &v, 2); break; }
    case 4: { const auto v = static_cast<std::uint32_t>(value); std::memcpy(at, &v, 4); break; }
    default: std::memcpy(at, &value, 8);
  }
}

std::expected<void, std::string> Engine::map_data_region(const MappedRegion& r) {
  data_regions_.push_back(std::make_unique<DataRegion>(DataRegion{r.bytes, observer_, r.base}));
  void* context = data_regions_.back().get();
  if (const uc_err err = uc_mmio_map(uc_.get(), r.base, r.size, &Engine::read_data, context, &Engine::write_data, context))
    return std::unexpected(fmt::format("map 0x{:x} bytes at 0x{:08x} as data: {}", r.size, r.base, uc_strerror(err)));
  return {};
}

std::expected<Engine, std::string> open_engine(std::span<const MappedRegion> regions, AccessObserver observer,
                                               ByteOrder order) {
  auto uc = open_with_small_pages(order);
  if (!uc) return std::unexpected(uc.error());
  Engine engine;
  engine.uc_.reset(*uc);
  engine.observer_ = observer;
  for (const MappedRegion& r : regions) {
    if (r.data_only) {
      if (auto mapped = engine.map_data_region(r); !mapped) return std::unexpected(mapped.error());
    } else if (const uc_err err = uc_mem_map_ptr(*uc, r.base, r.size, r.permissions, r.bytes)) {
      return std::unexpected(fmt::format("map 0x{:x} bytes at 0x{:08x}: {}", r.size, r.base, uc_strerror(err)));
    }
  }
  return engine;
}

}  // namespace simboard
